/*
 * Base fixture for tests that push report lines or binary frames into interpret_report and then
 * look at the resulting state. A test feeds a line, or a frame built by frame, and reads the
 * output through shown, which drains the queue, so a second call returns only what came since.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/core/program_side.h"
#include "driver/client/report_interpreter.h"

// A fresh client state with a recording program side; collects what the interpreter shows.
class InterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cs = std::make_unique<qlx::ClientState>();
    cs->cancel = [this] { cancels++; };
    cs->hooks.selected_serial = [this] { return selected; };
    prev = qlx::set_program_side(&side);
  }
  void TearDown() override { qlx::set_program_side(prev); }

  void feed(const std::string& line) { qlx::interpret_report(*cs, line.data(), int(line.size())); }
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    char buf[300];
    int n;
    while ((n = qlx::drv_next_report(*cs, buf)) > 0) out.emplace_back(buf, size_t(n));
    return out;
  }
  // The length byte counts the address as well: three data bytes with an address give 7. A
  // negative address leaves the four address bytes out.
  static std::string frame(char type, std::vector<uint8_t> data, long address = -1) {
    std::string f = "$*";
    f += type;
    size_t n = data.size() + (address >= 0 ? 4 : 0);
    f += char(n);
    if (address >= 0)
      for (int s = 24; s >= 0; s -= 8) f += char((address >> s) & 0xFF);
    f.append(data.begin(), data.end());
    return f;
  }

  std::unique_ptr<qlx::ClientState> cs;
  qlx::RecordingSide side;
  qlx::ProgramSide* prev = nullptr;
  int cancels = 0;
  long selected = 0xABCD;
};
