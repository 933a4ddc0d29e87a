#pragma once
// What every driver fuzz target needs around it: a program side that stays silent, and a
// dongle transport that lists nothing, so no input can reach a real dongle.
#include <memory>
#include <string>
#include <vector>

#include "common/core/program_side.h"
#include "driver/link/dongle_transport.h"
#include "tests/fuzz/formats/fuzz_common.h"

namespace qlx::fuzz {

class QuietSide : public ProgramSide {
 public:
  int show_box(MsgLevel, const std::string&, const std::string&, Buttons) override {
    return ANSWER_OK;
  }
  void beep(Beep) override {}
  bool open_document(const std::string&) override { return false; }
  bool open_folder(const std::string&) override { return false; }
  void history_line(const std::string&) override {}
  [[noreturn]] void exit_process(int code) override { std::_Exit(code); }
};

class NoDongles : public DongleTransport {
 public:
  int list(std::vector<std::string>& d) override {
    d.clear();
    return 0;
  }
  std::unique_ptr<DonglePort> open(const std::string&) override { return nullptr; }
  std::string name() const override { return "none"; }
};

// Logs and data files into the scratch folder, the silent side installed.
inline void quiet_program() {
  static QuietSide side;
  scratch_dir();
  set_program_side(&side);
}

}  // namespace qlx::fuzz
