#pragma once
// Window-wide state of the shell, shared by the main window, its workflows and the terminal.
#include <cstdint>
#include <string>

#include "common/formats/remote_flags.h"

namespace qlx {

constexpr const char* SHELL_TITLE = "QLX-SHELL V3.99";
constexpr const char* SHELL_APP_TITLE = "QLX-Shell V3";
constexpr const char* SHELL_APP_NAME = "qlx_v3";
constexpr const char* SHELL_PROGRAM = "qlx_v3shell";

struct ShellState {
  bool has_file = false;
  std::string file_arg;
  int32_t flags_arg = 0;
  int32_t current_serial = -1;
  int32_t current_net = 0;
  int32_t device_state = 0;  // 0 none, 1 selected, 2 identified
  bool workflow_busy = false;
  int32_t history_count = 0;
  int32_t last_error = 0;
  // The offline edit of a parameter file given on the command line (travels with d_node).
  RemoteFlags remote;
};

// last_error codes: what failed last. A workflow sets its code on failure only.
constexpr int LAST_ERROR_IDENTIFY = 3;
constexpr int LAST_ERROR_SYNCHRONISE = 10;
constexpr int LAST_ERROR_MEASURE = 20;
constexpr int LAST_ERROR_UPLOAD_WRAPPED_CANCEL = 30;
constexpr int LAST_ERROR_UPLOAD_CANCEL = 31;
constexpr int LAST_ERROR_UPLOAD_FILE = 32;
constexpr int LAST_ERROR_UPLOAD_NOTHING = 33;
constexpr int LAST_ERROR_UPLOAD_STOPPED = 35;

}  // namespace qlx
