/*
 * Sends messages to stderr and JSON to stdout, joined by file-wide state: fail() keeps its latest
 * text for the JSON error object, and printing any document sets a flag that suppresses that
 * object. A failure after a printed result therefore adds nothing to stdout.
 */
#include "tools/common/tool_messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qlx::tools {
namespace {

const char* g_program = nullptr;
std::string g_last_failure;
bool g_json_printed = false;

std::string formatted(const char* fmt, va_list ap) {
  va_list again;
  // The first vsnprintf uses up `ap`, so a text of 512 bytes or more needs this copy for its
  // second pass.
  va_copy(again, ap);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  std::string text;
  if (n < 0) {
    text = fmt;
  } else if (size_t(n) < sizeof small) {
    text.assign(small, size_t(n));
  } else {
    text.resize(size_t(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, again);
    text.resize(size_t(n));
  }
  va_end(again);
  return text;
}

}  // namespace

void set_program_name(const char* name) {
  g_program = name;
}

const char* program_name() {
  return g_program ? g_program : program_invocation_short_name;
}

void fail(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = formatted(fmt, ap);
  va_end(ap);
  if (text.rfind("Warning:", 0) != 0) g_last_failure = text;
  std::fprintf(stderr, "%s: %s\n", program_name(), text.c_str());
}

void fail_write(const std::string& name, int err) {
  // EIO stands in when neither the argument nor errno holds a reason, so the message never ends in
  // "Success".
  if (!err) err = errno ? errno : EIO;
  fail("Can't write '%s': %s", name.empty() || name == "-" ? "(stdout)" : name.c_str(),
       std::strerror(err));
}

void vnote(bool quiet, const char* fmt, va_list ap) {
  if (quiet) return;
  std::vfprintf(stderr, fmt, ap);
  std::fputc('\n', stderr);
}

void print_json(const nlohmann::json& doc, int indent) {
  std::string s = doc.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
  s += '\n';
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
  g_json_printed = true;
}

void print_json_failure(int status, int indent) {
  if (g_json_printed) return;
  print_json({{"error", g_last_failure.empty() ? "failed" : g_last_failure}, {"status", status}},
             indent);
}

}  // namespace qlx::tools
