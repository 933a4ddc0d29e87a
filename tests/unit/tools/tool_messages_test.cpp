// The messages every tool prints: what scripts read on stderr and in the --json error object.
#include "tools/common/tool_messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <functional>
#include <string>

namespace {

using namespace qlx::tools;

void note_for(bool quiet, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vnote(quiet, fmt, ap);
  va_end(ap);
}

TEST(ToolMessages, StderrLinesCarryTheProgramNameAndTheWholeText) {
  set_program_name("qlx_test");
  std::string long_name(3000, 'x');
  struct Case {
    std::function<void()> say;
    std::string expected;
  } cases[] = {
      {[] { fail("Can't open '%s'", "a.qlb"); }, "qlx_test: Can't open 'a.qlb'\n"},
      {[&] { fail("'%s' is not a file", long_name.c_str()); },
       "qlx_test: '" + long_name + "' is not a file\n"},
      {[] { fail_write("-", ENOSPC); },
       "qlx_test: Can't write '(stdout)': No space left on device\n"},
      {[] { fail_write("", EPIPE); }, "qlx_test: Can't write '(stdout)': Broken pipe\n"},
      {[] {
         errno = EACCES;
         fail_write("/x/out.csv");
       },
       "qlx_test: Can't write '/x/out.csv': Permission denied\n"},
      {[] { note_for(false, "%d of %d files", 2, 3); }, "2 of 3 files\n"},
      {[] { note_for(true, "%d of %d files", 2, 3); }, ""},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    c.say();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
  }
}

TEST(ToolMessages, JsonFailureReportsTheLastFailureNotWarningsAndNotAfterAResult) {
  set_program_name("qlx_test");
  testing::internal::CaptureStderr();
  fail("interface 'x' not reached");
  fail("Warning: the clock of the PC is off");
  testing::internal::GetCapturedStderr();

  testing::internal::CaptureStdout();
  print_json_failure(3, -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "{\"error\":\"interface 'x' not reached\",\"status\":3}\n");

  // A device's name in its own code page: the stray byte is replaced, the result survives.
  testing::internal::CaptureStdout();
  print_json({{"name", std::string("T\xE4st")}});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "{\n  \"name\": \"T\xEF\xBF\xBDst\"\n}\n");

  // One document on stdout: the result printed, no error object follows.
  testing::internal::CaptureStdout();
  print_json_failure(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
