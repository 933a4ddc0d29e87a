#pragma once
// The host of the device workflows in qlx_ctl: the history goes to stderr, waits draw the
// progress bar, questions get their safe answer unless the command line allowed more, and
// there are no viewers (the paths are printed instead).
#include <functional>
#include <string>
#include <vector>

#include "tools/qlx_ctl/ctl.h"
#include "workflows/workflow_host.h"

namespace qlx::ctl {

class ConsoleHost : public WorkflowHost {
 public:
  ConsoleHost(const Ctl& ctl, ShellDriver& driver);
  ~ConsoleHost() override;

  // What the command line allows the workflows.
  int upload_choice = UPLOAD_CANCEL;  // the answer to the upload-type question
  int retries = 3;                    // continuing a stopped read-out, retrying a transfer
  bool clear_confirmed = false;       // clear --yes
  // The history is the result of the command (stdout), or messages beside it (stderr, left
  // out with -q).
  bool history_to_stdout = false;
  // The expected size of the next read-out, for the bar's time left (0 unknown).
  long expected_bytes = 0;
  // Told the bytes received while a transfer runs (a collection reports its progress).
  std::function<void(long bytes)> on_bytes;

  // Everything the workflows wrote into the history, for the caller to look through.
  std::vector<std::string> history;
  int last_wait_result = 0;  // of the last batch waited for
  bool cancelled() const;
  // Makes the device current (after an identify it is identified) and forgets the answers
  // given for the one before.
  void select(int net, uint32_t serial);

  ShellState& state() override { return st_; }
  ShellDriver& driver() override { return drv_; }
  void history_add(std::string text) override;
  void Enabler() override {}
  int transfer_wait(const std::string& caption, int mode) override;
  int ask(const Question& q) override;
  int ask_upload_type(const std::string& text) override;
  void beep(Beep) override {}
  void message(int level, const std::string& text) override;
  void pause_ms(int) override {}
  void show_text(const std::string&, bool) override {}
  bool start_chart_viewer(const std::string&) override { return true; }
  bool open_document(const std::string&) override { return true; }
  void show_picture(const std::string&) override {}
  // The "dialog" of a parameter edit: the set read from a text file, when one is given.
  DNode* edited_set = nullptr;
  int edit_parameters(DNode& node, RemoteFlags& rf) override;

  bool has_line(const std::string& part) const;
  // One more attempt after a radio failure, while the command line's retries last.
  bool take_retry();

 private:
  const Ctl& ctl_;
  ShellDriver& drv_;
  ShellState st_;
  int retries_used_ = 0;
};

}  // namespace qlx::ctl
