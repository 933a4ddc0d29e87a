#pragma once
// Where a tool writes its table: standard output for "-", else a file of that name.
#include <cstdio>
#include <string>

namespace qlx::tools {

// Standard output for "-", else the file made anew for writing; nullptr after a message
// that says why it could not be made.
FILE* open_output(const std::string& path);
// Flushes standard output or closes the file: false when not everything written arrived.
bool close_output(FILE* out);

}  // namespace qlx::tools
