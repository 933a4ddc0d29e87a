#pragma once
// What a device workflow may use of the program that runs it: the window state, the driver,
// the history, questions, the wait for a batch, beeps, message boxes and the viewers. The
// shell's main window is one host, the console of qlx_ctl another, tests script a third.
#include <string>

#include "common/core/program_side.h"
#include "common/formats/d_node.h"
#include "common/formats/remote_flags.h"
#include "workflows/shell_driver.h"
#include "workflows/shell_state.h"

namespace qlx {

// Modes of transfer_wait: the running total of bytes; no progress bar.
constexpr int TRANSFER_SHOW_TOTAL = 1;
constexpr int TRANSFER_NO_PROGRESS = 2;

// A question with a fixed set of buttons; the answer is an Answer code of program_side.h.
struct Question {
  std::string caption;
  std::string text;
  Buttons buttons = Buttons::OkCancel;
  MsgLevel icon = MsgLevel::Question;
};

// Answers of ask_upload_type.
constexpr int UPLOAD_FULL = 0;
constexpr int UPLOAD_INCREMENTAL = 1;
constexpr int UPLOAD_CANCEL = 2;

class WorkflowHost {
 public:
  virtual ~WorkflowHost() = default;

  virtual ShellState& state() = 0;
  virtual ShellDriver& driver() = 0;

  // One line of the running record (cut at its last line feed).
  virtual void history_add(std::string text) = 0;
  // Sets the device buttons from state().device_state.
  virtual void Enabler() = 0;

  // Waits until the batch queued before has ended, showing progress; the batch's result code
  // (1 success). The person can ask the driver to stop meanwhile.
  virtual int transfer_wait(const std::string& caption, int mode) = 0;

  // A question and its Answer code; a host without a person answers Cancel (or No).
  virtual int ask(const Question& q) = 0;
  // "Full", "Incremental" or "Cancel" for a read-out, with the text the workflow made.
  virtual int ask_upload_type(const std::string& text) = 0;

  virtual void beep(Beep kind) = 0;
  // A box to acknowledge, level as message_box (1 Info, 2 Warning, 3 Error).
  virtual void message(int level, const std::string& text) = 0;
  // A pause the person sees (between two questions, after starting a viewer); the host keeps
  // its window alive meanwhile.
  virtual void pause_ms(int ms) = 0;

  // The viewers of a converted read-out and a picture. false: could not be started.
  // The built-in text viewer with the file; modal: wait until it is closed.
  virtual void show_text(const std::string& path, bool modal) = 0;
  // The chart viewer as its own program with the CSV path.
  virtual bool start_chart_viewer(const std::string& csv_path) = 0;
  // The desktop's application for the file's type.
  virtual bool open_document(const std::string& path) = 0;
  // The picture window with a fetched picture.
  virtual void show_picture(const std::string& path) = 0;

  // The parameter dialog on `node` (edited in place) with the remote-mode flags; 1 when it
  // was left with Transfer or Save, else 0 and the set is as before. A host without a
  // person leaves it unchanged.
  virtual int edit_parameters(DNode& node, RemoteFlags& rf) {
    (void)node;
    (void)rf;
    return 0;
  }
  // The current device moved to radio net `net`: the net field shows it, "All Nets" is off
  // and the device list follows.
  virtual void follow_net(int net) { (void)net; }
};

// printf-style history line (at most 203 characters).
void history_printf(WorkflowHost& host, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// printf-style message box through the host.
void host_message(WorkflowHost& host, int level, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace qlx
