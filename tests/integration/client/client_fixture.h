#pragma once
// Shared pieces of the client's integration tests: a program side that threads may call at
// once, waiting for a condition in real time, and the history lines the client wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/core/program_side.h"
#include "driver/client/client_api.h"
#include "driver/client/tcp_func.h"

namespace qlx::test {

class SharedSide : public ProgramSide {
 public:
  int show_box(MsgLevel, const std::string&, const std::string& text, Buttons) override {
    std::lock_guard<std::mutex> g(m);
    boxes.push_back(text);
    return ANSWER_OK;
  }
  void beep(Beep b) override {
    std::lock_guard<std::mutex> g(m);
    beeps.push_back(b);
  }
  bool open_document(const std::string&) override { return true; }
  bool open_folder(const std::string&) override { return true; }
  void history_line(const std::string& line) override {
    std::lock_guard<std::mutex> g(m);
    history.push_back(line);
  }
  [[noreturn]] void exit_process(int code) override { throw ProcessExit{code}; }

  std::vector<std::string> take_boxes() {
    std::lock_guard<std::mutex> g(m);
    auto b = boxes;
    boxes.clear();
    return b;
  }
  std::vector<std::string> take_history() {
    std::lock_guard<std::mutex> g(m);
    auto h = history;
    history.clear();
    return h;
  }

  std::mutex m;
  std::vector<std::string> boxes, history;
  std::vector<Beep> beeps;
};

inline bool wait_until(const std::function<bool()>& pred, int real_ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(real_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Everything the client has put into the history line queue so far.
inline std::vector<std::string> client_lines() {
  std::vector<std::string> out;
  char buf[300];
  int n;
  while ((n = drv_next_report(buf)) > 0) out.emplace_back(buf);
  return out;
}

inline bool contains(const std::vector<std::string>& lines, const std::string& s) {
  for (const auto& l : lines)
    if (l.find(s) != std::string::npos) return true;
  return false;
}

inline bool wait_idle(int real_ms = 20000) {
  return wait_until([] { return client().link.link_status != 1; }, real_ms);
}

}  // namespace qlx::test
