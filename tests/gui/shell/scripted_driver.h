/*
 * Plays the driver for window tests without hardware. What the window asks for is noted as
 * prefixed strings such as "cmd:h", and the answers come from what the test put in beforehand.
 * Connecting sets the link values and empties the device table; the command "h" copies the
 * prepared devices into that table, from which device() then serves them. A mutex guards the
 * strings and lists, while the link values and counters are atomics, so window and test can use
 * them from different threads.
 */
#pragma once
// A driver for the shell's window tests: records what the window asks for and answers from a
// script the test sets up (links, dongles, devices, report lines, batch results).
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "driver/link/local_driver.h"
#include "driver/radio/signal_bar.h"
#include "win/shell_driver.h"

namespace qlx::test {

// Devices set with set_devices() outlast a connect, which empties only the shown table, so they
// can be prepared before or after it.
class ScriptedDriver : public ShellDriver {
 public:
  // What a connect to "(PC local)" finds.
  int local_dongles = 2;
  // Batches end at once with this result; with false they run until finish().
  bool auto_finish = true;
  // Stored as last_result by command() while auto_finish is on; otherwise finish() supplies the
  // result.
  int auto_result = 1;

  // Returns a copy, so the test can go through it while more calls are being recorded.
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> g(m_);
    return calls_;
  }
  std::vector<std::string> commands() {
    std::vector<std::string> out;
    // Goes through calls() rather than locking here: m_ is not recursive, and taking it twice
    // would hang.
    for (const std::string& c : calls()) {
      if (c.rfind("cmd:", 0) == 0) out.push_back(c.substr(4));
    }
    return out;
  }
  void clear_calls() {
    std::lock_guard<std::mutex> g(m_);
    calls_.clear();
  }
  // The devices the next "h" reports.
  void set_devices(std::vector<ShellDevice> d) {
    std::lock_guard<std::mutex> g(m_);
    heard_ = std::move(d);
  }
  void add_report(const std::string& line) {
    std::lock_guard<std::mutex> g(m_);
    reports_.push_back(line);
  }
  void finish(int result) {
    // Set before the link returns to 0, so whoever sees the batch ended finds its result.
    status_.last_result = result;
    link_ = 0;
  }
  void set_link(int status, int dongles, int kind) {
    link_ = status;
    dongles_ = dongles;
    kind_ = kind;
  }
  void set_status(const ShellStatus& s) { status_ = s; }

  void start(const std::string& iface) override {
    record("start:" + iface);
    do_connect(iface);
  }
  int connect(const std::string& iface) override {
    record("connect:" + iface);
    return do_connect(iface);
  }
  void stop() override {
    record("stop");
    set_link(-1, 0, 0);
  }
  int command(const std::string& text) override {
    record("cmd:" + text);
    // The command is already recorded at this point, so a test can also see those refused for lack
    // of a link.
    if (link_ == -1) return -1;
    status_.last_result = 0;
    if (text == "h") report_list();
    // An automatic batch leaves link_ as it is and has its result ready on return. Otherwise link_
    // goes to 1 and last_result stays 0 until finish().
    if (auto_finish) {
      status_.last_result = auto_result;
      return 1;
    }
    link_ = 1;
    return 1;
  }
  void cancel() override { record("cancel"); }
  int select(int net, int serial) override {
    char buf[48];
    std::snprintf(buf, sizeof buf, "select:%02X:%06X", net, serial);
    record(buf);
    return link_;
  }
  int list_mode(bool clear) override {
    record(clear ? "list:clear" : "list:keep");
    if (clear) {
      std::lock_guard<std::mutex> g(m_);
      table_.clear();
    }
    return link_;
  }
  bool next_report(std::string& line) override {
    std::lock_guard<std::mutex> g(m_);
    // Lines come out in the order they were added; with none left, `line` is not touched.
    if (reports_.empty()) return false;
    line = reports_.front();
    reports_.pop_front();
    return true;
  }

  int link_status() const override { return link_; }
  int dongle_count() const override { return dongles_; }
  int link_kind() const override { return kind_; }
  int camera_interface() const override { return camera_; }
  void clear_camera_interface() override { camera_ = 0; }
  bool list_complete() const override { return complete_; }
  void set_list_complete(bool v) override { complete_ = v; }
  int list_changed() const override { return changed_; }
  void set_list_changed(int v) override { changed_ = v; }
  int interfaces_shown() const override { return shown_; }
  void set_interfaces_shown(int v) override { shown_ = v; }
  int poll_countdown() const override { return poll_; }
  void set_poll_countdown(int v) override { poll_ = v; }
  ShellStatus status() const override { return status_; }
  void set_selected_serial(int serial) override { selected_ = serial; }
  int selected_serial() const { return selected_; }

  int listed_count() const override { return listed_; }
  void set_listed_count(int n) override { listed_ = n; }
  ShellDevice device(int i) const override {
    std::lock_guard<std::mutex> g(m_);
    // An index outside the table yields a blank device, so a row that has just gone does no harm.
    return i >= 0 && i < int(table_.size()) ? table_[size_t(i)] : ShellDevice{};
  }
  void set_device_name(int i, const std::string& name) override {
    std::lock_guard<std::mutex> g(m_);
    if (i < 0 || i >= int(table_.size())) return;
    table_[size_t(i)].name_loaded = true;
    table_[size_t(i)].name = name;
  }

  std::string signal_bar(int value) const override { return qlx::signal_bar(value); }
  std::string result_name(int code) const override { return qlx::result_name(code); }

 private:
  void record(const std::string& c) {
    std::lock_guard<std::mutex> g(m_);
    calls_.push_back(c);
  }
  int do_connect(const std::string& iface) {
    {
      std::lock_guard<std::mutex> g(m_);
      table_.clear();
    }
    listed_ = 0;
    shown_ = shown_ - 99;
    // A name with a colon, such as host:port, counts as one dongle on link kind 2. Anything else
    // leaves the link at -1; the return value is 0 either way, so a failure shows only in
    // link_status().
    if (iface == "(PC local)")
      set_link(0, local_dongles, 1);
    else if (iface.find(':') != std::string::npos)
      set_link(0, 1, 2);
    else
      set_link(-1, 0, 0);
    return 0;
  }
  // What the report interpreter makes of a device-list report.
  void report_list() {
    // Takes m_ itself, so the caller must not hold it.
    std::lock_guard<std::mutex> g(m_);
    int n = int(heard_.size());
    // At most 249 rows are listed: of 300 prepared devices, the last 51 are dropped.
    if (n > 249) n = 249;
    if (n != listed_) {
      listed_ = n;
      changed_ = 3;
    }
    // Noted before the resize, so that rows just added cannot pass for known ones.
    size_t old = table_.size();
    table_.resize(size_t(n));
    for (size_t i = 0; i < size_t(n); ++i) {
      ShellDevice& e = table_[i];
      bool same = i < old && e.serial == heard_[i].serial;
      // Saved before the row is overwritten. A loaded name survives only if the same serial is
      // still in the same row; a device that moved has to have its name loaded again.
      std::string name = same ? e.name : "";
      bool mark = same && e.name_loaded;
      if (!same) changed_ = changed_ | 2;
      e = heard_[i];
      e.name = name;
      e.name_loaded = mark;
    }
    complete_ = true;
  }

  // Mutable because device() is const and locks it too.
  mutable std::mutex m_;
  std::vector<std::string> calls_;
  std::deque<std::string> reports_;
  std::vector<ShellDevice> heard_, table_;
  // link_ starts at -1, so commands are refused until a connect succeeds.
  std::atomic<int> link_{-1}, dongles_{0}, kind_{0}, camera_{0}, shown_{-1}, poll_{4};
  std::atomic<int> changed_{0}, listed_{0}, selected_{-1};
  std::atomic<bool> complete_{false};
  ShellStatus status_;
};

}  // namespace qlx::test
