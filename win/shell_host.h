#pragma once
// What a workflow or a tool window may use of the main window.
#include <string>

#include "win/shell_driver.h"
#include "win/shell_state.h"

namespace qlx {

class ShellHost {
 public:
  virtual ~ShellHost() = default;
  virtual ShellState& state() = 0;
  virtual ShellDriver& driver() = 0;
  virtual void history_add(std::string text) = 0;
  virtual void Enabler() = 0;
  // Shows the progress dialog until the running batch has ended; its result code.
  virtual int transfer_wait(const std::string& caption, int mode) = 0;
};

// Modes of transfer_wait
constexpr int TRANSFER_SHOW_TOTAL = 1;
constexpr int TRANSFER_NO_PROGRESS = 2;

}  // namespace qlx
