#pragma once
// Messages of the command-line tools: "PROGRAM: text" on stderr, so that standard output
// carries results alone; the last failure is kept for the --json error object a script reads.
#include <cstdarg>
#include <nlohmann/json.hpp>
#include <string>

namespace qlx::tools {

// The name before every message ("qlx_conv"); until set, the name the program was started by.
void set_program_name(const char* name);
const char* program_name();

// "PROGRAM: text" on stderr (always, also with -q). A text starting "Warning:" is no failure:
// it is not what the --json error object reports.
void fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// "Can't write 'NAME': reason" for a failed write of a file ("-" or empty: standard output),
// with the system's reason from `err` (an errno; 0 takes errno).
void fail_write(const std::string& name, int err = 0);
// A line for the person watching (stderr, no prefix), left out when `quiet`.
void vnote(bool quiet, const char* fmt, va_list ap) __attribute__((format(printf, 2, 0)));

// The document on stdout, `indent` as nlohmann's dump (-1: one line). Names and texts come
// from devices in their own code page: a stray byte must not lose the whole result.
void print_json(const nlohmann::json& doc, int indent = 2);
// {"error":"the last failure's text","status":N}, unless print_json printed a result already.
void print_json_failure(int status, int indent = 2);

}  // namespace qlx::tools
