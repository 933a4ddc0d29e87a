#pragma once
// What the subcommands of qlx_conv share: the home folder, serial numbers from file names,
// and the registration of each subcommand.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

namespace qlx::conv {

struct Tool {
  CLI::App& app;
  std::string home;  // --home, empty: QLX_HOME or the usual home folder
  int exit_code = 0;
};

// Applies --home and reads the configuration (as the shell does), once.
void tool_init(Tool& tool);
// The serial number at the start of a file name ("%06X_..."); false when there is none.
bool serial_from_name(const std::string& path, uint32_t* sno);
std::string file_name(const std::string& path);
// Loads a parameter file into the program-wide set: the serial of its name when it has one,
// else its own. Returns par_file_load's result and reports a failure.
int load_par_file(const std::string& path);
// Prints "qlx_conv: ..." to stderr.
void fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// One function per subcommand (cmd_NAME.cpp).
void register_convert(Tool& tool);
void register_par2txt(Tool& tool);
void register_txt2par(Tool& tool);
void register_info(Tool& tool);
void register_upload(Tool& tool);

}  // namespace qlx::conv
