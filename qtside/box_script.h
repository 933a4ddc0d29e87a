#pragma once
// Boxes answered in advance, for GUI tests: each expected box names a piece of its text and
// the answer to give. A box nobody expected is answered with its safe answer and recorded,
// so the test can fail on it instead of hanging on a modal dialog.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/core/program_side.h"

namespace qlx {

class BoxScript {
 public:
  struct Shown {
    MsgLevel level;
    std::string caption, text;
    Buttons buttons;
    int answer;
    bool expected;
  };

  // The next box must contain `text_part` (empty matches any text) and gets `answer`.
  void expect(const std::string& text_part, int answer = ANSWER_OK);
  // The same, and `then` runs when that box has been answered (outside the script's lock),
  // e.g. to change the simulated world between two attempts.
  void expect(const std::string& text_part, int answer, std::function<void()> then);
  // Called by the side instead of showing a box.
  int answer(MsgLevel level, const std::string& caption, const std::string& text, Buttons buttons);

  void record_beep(Beep kind);
  // True as if the document opened, unless documents_fail is set.
  bool record_document(const std::string& path);
  bool documents_fail = false;
  void record_folder(const std::string& path);

  std::vector<Shown> shown() const;
  std::vector<Beep> beeps() const;
  std::vector<std::string> documents() const;
  std::vector<std::string> folders() const;
  // Empty when every box was expected and every expectation was met; else what went wrong.
  std::string problems() const;
  void clear();

  // The answer a box gets when nobody is there to press a button.
  static int safe_answer(Buttons buttons);

  // Called (outside the script's lock) with the description of an unexpected box, e.g. to
  // fail the test at once; problems() still lists it.
  std::function<void(const std::string&)> on_problem;

 private:
  struct Expected {
    std::string text_part;
    int answer;
    std::function<void()> then;
  };
  int answer_locked(MsgLevel level, const std::string& caption, const std::string& text,
                    Buttons buttons, std::function<void()>& then);
  mutable std::mutex lock_;
  std::deque<Expected> expected_;
  std::vector<Shown> shown_;
  std::vector<std::string> problems_;
  std::vector<Beep> beeps_;
  std::vector<std::string> documents_, folders_;
};

}  // namespace qlx
