/*
 * Covers message boxes, the fatal exit, assertions and the log file with its console echo. Boxes
 * are caught by the recording side of the fixture, and console output is captured, so nothing
 * needs a user. The owner flag and the console stream are not reset by the fixture, so the tests
 * that change them set them back at the end.
 */
#include <filesystem>

#include "core_fixture.h"

namespace qlx::test {
namespace {

using LogTest = CoreTest;

TEST_F(LogTest, LevelWordsCaptionsAndAnswers) {
  struct {
    int level;
    MsgLevel shown;
    const char* word;
  } cases[] = {{1, MsgLevel::Info, "Info"},   {2, MsgLevel::Warning, "Warning"},
               {3, MsgLevel::Error, "Error"}, {0, MsgLevel::Info, "Info"},
               {7, MsgLevel::Info, "Info"},   {-2, MsgLevel::Info, "Info"}};
  // The caption takes at most the first 100 characters of the program's path.
  const std::string exe = executable_path().substr(0, 100);
  side.next_answer = ANSWER_RETRY;
  for (const auto& c : cases) {
    side.boxes.clear();
    // Without an owner window the caption names the program before the level word; with one it is
    // the word alone. Levels outside the known range, such as 0, 7 and -2, are shown as Info.
    message_set_has_owner(false);
    EXPECT_EQ(message_box(c.level, "n=%d", c.level), ANSWER_RETRY);
    message_set_has_owner(true);
    message_box(c.level, "again");
    ASSERT_EQ(side.boxes.size(), 2u);
    EXPECT_EQ(side.boxes[0].level, c.shown);
    EXPECT_EQ(side.boxes[0].text, "n=" + std::to_string(c.level));
    EXPECT_EQ(side.boxes[0].caption, exe + " - " + c.word);
    EXPECT_EQ(side.boxes[0].buttons, Buttons::Ok);
    EXPECT_EQ(side.boxes[1].caption, c.word);
  }
  message_set_has_owner(false);
}

TEST_F(LogTest, LongTextsAreCut) {
  message_box(1, "%s", std::string(400, 'x').c_str());
  // The first 351 characters fill the limit exactly, so "tail" is lost completely.
  message_ask(2, Buttons::RetryCancel, "%s%s", std::string(351, 'y').c_str(), "tail");
  ASSERT_EQ(side.boxes.size(), 2u);
  EXPECT_EQ(side.boxes[0].text, std::string(351, 'x'));
  EXPECT_EQ(side.boxes[1].text, std::string(351, 'y'));
  EXPECT_EQ(side.boxes[1].buttons, Buttons::RetryCancel);
}

TEST_F(LogTest, FatalEndsTheProcessAfterTheBox) {
  uint64_t t0 = tick_ms();
  try {
    message_box(4, "disk %s", "gone");
    // Reached only if the call returns, which a fatal message must not do.
    FAIL() << "FATAL returned";
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, -1);
  }
  EXPECT_GE(tick_ms() - t0, 1000u);  // about a second after the box was closed
  ASSERT_EQ(side.boxes.size(), 1u);
  EXPECT_EQ(side.boxes[0].level, MsgLevel::Fatal);
  EXPECT_EQ(side.boxes[0].text, "disk gone");
  EXPECT_NE(side.boxes[0].caption.find(" - FATAL"), std::string::npos);
}

TEST_F(LogTest, AssertionNamesExpressionLineAndUnit) {
  int two = 2;
  // The assertion has to stay on the very next line, because its message is compared with this
  // number.
  int line = __LINE__ + 1;
  EXPECT_THROW(QLX_ASSERT(two == 3), ProcessExit);
  ASSERT_EQ(side.boxes.size(), 1u);
  EXPECT_EQ(side.boxes[0].level, MsgLevel::Fatal);
  EXPECT_EQ(side.boxes[0].text, "ASSERTION FAILED: 'two == 3' Line: " + std::to_string(line) +
                                    ", File: 'log_test.cpp'!");
  QLX_ASSERT(two == 2);
  EXPECT_EQ(side.boxes.size(), 1u);
}

TEST_F(LogTest, ConsoleAlwaysFileOnlyWhenSet) {
  const std::string path = dir + "/qlx_v3_log.txt";
  testing::internal::CaptureStdout();
  log_printf("no file %d\n", 1);
  log_set_path(path);
  log_printf("to file %s\n", "two");
  // The folder is missing, so the next print reports the failed open on the console before its own
  // text, and the text still appears there.
  log_set_path(dir + "/missing/log.txt");
  log_printf("lost %d\n", 3);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "no file 1\nto file two\nError, Can't open '" + dir + "/missing/log.txt'\nlost 3\n");
  EXPECT_EQ(read_file(path), "to file two\n");
  EXPECT_FALSE(exists(dir + "/missing"));
}

TEST_F(LogTest, ConsoleEchoCanMoveToStandardError) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  log_set_console(stderr);
  log_printf("report %d\n", 1);
  // A null stream turns the echo off; with no log path set, the next text goes nowhere.
  log_set_console(nullptr);
  log_printf("silent\n");
  log_set_console(stdout);
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "report 1\n");
}

TEST_F(LogTest, RotatesPast50000Bytes) {
  const std::string path = dir + "/log.txt";
  const std::string backup = path + "_";
  write_file(backup, "very old");
  log_set_path(path);
  const std::string line(99, 'l');
  testing::internal::CaptureStdout();
  // 99 letters and a line end make 100 bytes, times 500. Reaching the limit exactly does not
  // rotate yet.
  for (int i = 0; i < 500; ++i) log_printf("%s\n", line.c_str());  // exactly 50000 bytes
  EXPECT_EQ(std::filesystem::file_size(path), 50000u);
  EXPECT_EQ(read_file(backup), "very old");
  log_printf("crossing\n");  // still written to the file, which then moves aside
  EXPECT_FALSE(exists(path));
  // 50000 bytes plus the 9 of "crossing" and its line end. The old backup is replaced, not added
  // to.
  EXPECT_EQ(std::filesystem::file_size(backup), 50009u);
  EXPECT_EQ(read_file(backup).substr(50000), "crossing\n");
  log_printf("fresh\n");
  // Ends the capture and drops the text, which keeps 500 long lines out of the test output.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(read_file(path), "fresh\n");
}

}  // namespace
}  // namespace qlx::test
