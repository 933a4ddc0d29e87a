#pragma once
// A text named on the command line: a regular file, or "-" for standard input. Devices,
// FIFOs and directories are refused before anything is read (nothing would end such a
// read), and so is an input larger than the limit.
#include <cstddef>
#include <string>

namespace qlx::ctl {

// The whole input in out; false with the reason in why. Standard input is read until its
// end, the limit or a stop request.
bool read_text_input(const std::string& path, size_t max_bytes, std::string& out, std::string& why);

// A new folder only this user can enter (under TMPDIR, else /tmp); empty when none could be
// made. The caller removes it.
std::string private_temp_dir();

}  // namespace qlx::ctl
