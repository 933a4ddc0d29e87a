#pragma once
// What the core asks of the program around it: message boxes, beeps, documents, history
// lines and ending the process. The Qt programs install a side that shows real dialogs; the
// tools print to stderr; tests record what was asked.
#include <string>
#include <vector>

namespace qlx {

// Question only marks the icon of a question box; message_box never uses it.
enum class MsgLevel { Info = 1, Warning = 2, Error = 3, Fatal = 4, Question = 5 };
enum class Beep { Info, Warning, Stop, Question, Default };
// Buttons of a question box, and the answers (the platform's codes).
enum class Buttons { Ok, OkCancel, RetryCancel, YesNo, YesNoCancel };
enum Answer { ANSWER_OK = 1, ANSWER_CANCEL = 2, ANSWER_RETRY = 4, ANSWER_YES = 6, ANSWER_NO = 7 };

class ProgramSide {
 public:
  virtual ~ProgramSide() = default;
  // Shows a box and waits for it; may be called from any thread. Returns the Answer pressed.
  virtual int show_box(MsgLevel level, const std::string& caption, const std::string& text,
                       Buttons buttons) = 0;
  virtual void beep(Beep kind) = 0;
  // Opens a document with its application, or a folder in the file manager.
  virtual bool open_document(const std::string& path) = 0;
  virtual bool open_folder(const std::string& path) = 0;
  // A line for the history of the main window (tools print it).
  virtual void history_line(const std::string& line) = 0;
  // Ends the process; must not return (a test side throws ProcessExit instead).
  [[noreturn]] virtual void exit_process(int code) = 0;
};

// Thrown by RecordingSide::exit_process so tests can observe a FATAL ending.
struct ProcessExit {
  int code;
};

// Prints to stderr; questions take their safe answer (Cancel or No).
class ConsoleSide : public ProgramSide {
 public:
  int show_box(MsgLevel level, const std::string& caption, const std::string& text,
               Buttons buttons) override;
  void beep(Beep kind) override;
  bool open_document(const std::string& path) override;
  bool open_folder(const std::string& path) override;
  void history_line(const std::string& line) override;
  [[noreturn]] void exit_process(int code) override;
};

// Records everything for tests; answers boxes with `next_answer` (OK by default).
class RecordingSide : public ProgramSide {
 public:
  struct Box {
    MsgLevel level;
    std::string caption, text;
    Buttons buttons;
  };
  std::vector<Box> boxes;
  std::vector<Beep> beeps;
  std::vector<std::string> documents, folders, history;
  int next_answer = ANSWER_OK;

  int show_box(MsgLevel level, const std::string& caption, const std::string& text,
               Buttons buttons) override;
  void beep(Beep kind) override;
  bool open_document(const std::string& path) override;
  bool open_folder(const std::string& path) override;
  void history_line(const std::string& line) override;
  [[noreturn]] void exit_process(int code) override;
};

// Opens the manual (a PDF file) with the desktop's viewer; when none opens it, a box says so
// and names the file, so that it can be opened by hand. False then.
bool open_manual(const std::string& path);

// The installed side (a ConsoleSide until a program installs its own).
ProgramSide& program_side();
// Installs a side (not owned); nullptr goes back to the console side. Returns the previous.
ProgramSide* set_program_side(ProgramSide* side);

}  // namespace qlx
