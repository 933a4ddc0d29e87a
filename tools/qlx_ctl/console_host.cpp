/*
 * Answers the device workflows from the command line's settings instead of from dialogs. The
 * waiting loop polls the driver, draws the bar and passes a stop request on; questions get a fixed
 * answer chosen by caption and buttons. The stop request also turns answers into cancel and
 * refuses further retries. select must come before work on another device, as it resets the
 * history, the last result and the retry count.
 */
#include "tools/qlx_ctl/console_host.h"

#include <cstdio>
#include <thread>

#include "tools/qlx_ctl/ctl_side.h"
#include "tools/qlx_ctl/progress_bar.h"
#include "tools/qlx_ctl/stop_request.h"

namespace qlx::ctl {
// Both are kept as references and must outlive the host.
ConsoleHost::ConsoleHost(const Ctl& ctl, ShellDriver& driver) : ctl_(ctl), drv_(driver) {}

ConsoleHost::~ConsoleHost() = default;

void ConsoleHost::select(int net, uint32_t serial) {
  st_.current_net = net;
  // Only the low 24 bits are kept, so the signed value is never negative.
  st_.current_serial = int32_t(serial & 0xFFFFFF);
  st_.device_state = 1;
  st_.last_error = 0;
  retries_used_ = 0;
  last_wait_result = 0;
  history.clear();
  drv_.set_selected_serial(st_.current_serial);
}

bool ConsoleHost::cancelled() const {
  return stop_requested();
}

void ConsoleHost::history_add(std::string text) {
  // Cuts at the last line feed, along with what follows it: "done\n" is kept as "done".
  auto lf = text.rfind('\n');
  if (lf != std::string::npos) text.resize(lf);
  // A failure is a message, not a result: it goes where messages go.
  bool failure = text.rfind("ERROR", 0) == 0 || text.rfind("Error", 0) == 0;
  if (history_to_stdout && !failure)
    std::printf("%s\n", text.c_str());
  else if (!ctl_.opt.quiet || failure)
    std::fprintf(stderr, "%s\n", text.c_str());
  history.push_back(std::move(text));
}

bool ConsoleHost::has_line(const std::string& part) const {
  for (const std::string& l : history)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

int ConsoleHost::transfer_wait(const std::string& caption, int mode) {
  bool total = mode & TRANSFER_SHOW_TOTAL;
  ProgressBar bar(!ctl_.opt.quiet && !(mode & TRANSFER_NO_PROGRESS), total ? expected_bytes : 100);
  (void)caption;  // the workflow's history line says what runs
  bool cancel_sent = false;
  while (drv_.link_status() == 1) {
    // The driver is told to cancel once, but the loop goes on until the link status leaves 1, so
    // the result below is that of an ended batch.
    if (cancelled() && !cancel_sent) {
      cancel_sent = true;
      bar.finish();
      std::fprintf(stderr, "qlx_ctl: stopping ...\n");
      drv_.cancel();
    }
    ShellStatus s = drv_.status();
    pump_reports(ctl_.opt.quiet, [&bar] { bar.finish(); });
    bar.update(total ? s.bytes_received : s.progress);
    if (on_bytes) on_bytes(s.bytes_received);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bar.finish();
  pump_reports(ctl_.opt.quiet);
  last_wait_result = drv_.status().last_result;
  return last_wait_result;
}

int ConsoleHost::ask(const Question& q) {
  // Cancel stands for any question that no branch below recognises, and for a retry question once
  // the retries are used up.
  int answer = ANSWER_CANCEL;
  if (cancelled()) {
    answer = ANSWER_CANCEL;
  } else if (q.caption.rfind("Clear Device", 0) == 0) {
    answer = clear_confirmed ? ANSWER_OK : ANSWER_CANCEL;
  } else if (q.caption == "Upload Stopped!" || q.caption == "Transfer Parameters") {
    // A radio failure is worth another attempt, a few times.
    if (take_retry()) answer = q.buttons == Buttons::RetryCancel ? ANSWER_RETRY : ANSWER_OK;
  } else if (q.buttons == Buttons::YesNo || q.buttons == Buttons::YesNoCancel) {
    answer = ANSWER_NO;
  }
  if (!ctl_.opt.quiet) {
    std::string t = q.text;
    for (char& c : t)
      if (c == '\n') c = ' ';
    const char* word = answer == ANSWER_OK      ? "OK"
                       : answer == ANSWER_RETRY ? "Retry"
                       : answer == ANSWER_NO    ? "No"
                                                : "Cancel";
    std::fprintf(stderr, "%s: %s -> %s\n", q.caption.c_str(), t.c_str(), word);
  }
  return answer;
}

// The count is shared by all callers until select clears it: with retries at 3, the fourth request
// is refused.
bool ConsoleHost::take_retry() {
  if (cancelled() || retries_used_ >= retries) return false;
  ++retries_used_;
  return true;
}

int ConsoleHost::ask_upload_type(const std::string& text) {
  (void)text;
  return cancelled() ? UPLOAD_CANCEL : upload_choice;
}

int ConsoleHost::edit_parameters(DNode& node, RemoteFlags&) {
  // 0 leaves the node as it was; 1 says it now holds a copy of the given set.
  if (!edited_set) return 0;
  node = *edited_set;
  return 1;
}

void ConsoleHost::message(int level, const std::string& text) {
  // Levels outside 1 to 3 are clamped before the cast: 0 becomes 1, 7 becomes 3.
  program_side().show_box(MsgLevel(level < 1 ? 1 : level > 3 ? 3 : level), "", text, Buttons::Ok);
}

}  // namespace qlx::ctl
