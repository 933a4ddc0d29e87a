#pragma once
// What the subcommands of qlx_conv share: the home folder, serial numbers from file names,
// standard input and output for "-", exit statuses, and the registration of each subcommand.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "common/formats/file_names.h"
#include "tools/common/tool_messages.h"

namespace qlx::conv {

// Exit statuses (the README lists them).
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;       // a file could not be read, written or converted
constexpr int EXIT_USAGE = 2;        // the command line was wrong (as every tool)
constexpr int EXIT_DATA_ERRORS = 3;  // written, but the readout had errors or ended early

struct Tool {
  CLI::App& app;
  std::string home;  // --home, empty: QLX_HOME or the usual home folder
  int exit_code = 0;
};

// Applies --home and reads the configuration (as the shell does), once.
void tool_init(Tool& tool);
// The serial number at the start of a file name ("%06X_..."); false when there is none.
// Loads a parameter file into the program-wide set: the serial of its name when it has one,
// else its own. Returns par_file_load's result and reports a failure.
int load_par_file(const std::string& path);
// Why a file cannot be read ("No such file or directory"), or empty when it can.
std::string open_problem(const std::string& path);
// "-" as an input: standard input copied into a temporary file with the extension `ext`
// (the formats need a named, seekable file). Removed with the object.
class InputFile {
 public:
  InputFile(const std::string& arg, const char* ext);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  const std::string& path() const { return path_; }
  bool is_stdin() const { return !dir_.empty(); }
  // False when standard input could not be copied (the reason was reported).
  bool ok() const { return ok_; }

 private:
  std::string path_, dir_;
  bool ok_ = true;
};
// "qlx_conv: ..." on stderr, and the write failure with the system's reason.
using tools::fail;
using tools::fail_write;
// {"error":"the last failure's text","status":N} on one line of standard output, for --json.
inline void print_json_failure(int status) {
  tools::print_json_failure(status, -1);
}

// One function per subcommand (cmd_NAME.cpp).
void register_convert(Tool& tool);
void register_par2txt(Tool& tool);
void register_txt2par(Tool& tool);
void register_info(Tool& tool);
void register_upload(Tool& tool);
void register_export(Tool& tool);

}  // namespace qlx::conv
