/*
 * Answers message boxes from a queue of expectations, in the order they were added, and records
 * the boxes, beeps, documents and folders it is given. answer() takes the front expectation
 * through answer_locked() and runs callbacks afterwards. One mutex guards the queue and the
 * records, and the getters return copies.
 */
#include "qtside/box_script.h"

namespace qlx {

void BoxScript::expect(const std::string& text_part, int answer) {
  std::lock_guard<std::mutex> g(lock_);
  expected_.push_back({text_part, answer, nullptr});
}

int BoxScript::safe_answer(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
      return ANSWER_OK;
    case Buttons::YesNo:
      return ANSWER_NO;
    default:
      return ANSWER_CANCEL;
  }
}

void BoxScript::expect(const std::string& text_part, int answer, std::function<void()> then) {
  std::lock_guard<std::mutex> g(lock_);
  expected_.push_back({text_part, answer, std::move(then)});
}

int BoxScript::answer(MsgLevel level, const std::string& caption, const std::string& text,
                      Buttons buttons) {
  std::string problem;
  std::function<void()> then;
  int result;
  {
    // The scope ends the lock before the callbacks run. The mutex is not recursive, so a callback
    // that calls expect() or problems() would otherwise deadlock.
    std::lock_guard<std::mutex> g(lock_);
    size_t before = problems_.size();
    result = answer_locked(level, caption, text, buttons, then);
    // Only a problem added by this very call is passed on, not an older one.
    if (problems_.size() > before) problem = problems_.back();
  }
  if (!problem.empty() && on_problem) on_problem(problem);
  if (then) then();
  return result;
}

int BoxScript::answer_locked(MsgLevel level, const std::string& caption, const std::string& text,
                             Buttons buttons, std::function<void()>& then) {
  Shown s{level, caption, text, buttons, safe_answer(buttons), false};
  if (!expected_.empty()) {
    const Expected& e = expected_.front();
    if (e.text_part.empty() || text.find(e.text_part) != std::string::npos) {
      s.answer = e.answer;
      s.expected = true;
      // Taken out before pop_front destroys the element; e must not be used after that.
      then = std::move(expected_.front().then);
      expected_.pop_front();
    } else {
      // The expectation stays at the front for a later box, while this box gets the safe answer.
      problems_.push_back("box \"" + text + "\" while expecting one with \"" + e.text_part + "\"");
    }
  } else {
    problems_.push_back("unexpected box \"" + text + "\"");
  }
  shown_.push_back(s);
  return s.answer;
}

void BoxScript::record_beep(Beep kind) {
  std::lock_guard<std::mutex> g(lock_);
  beeps_.push_back(kind);
}
bool BoxScript::record_document(const std::string& path) {
  std::lock_guard<std::mutex> g(lock_);
  documents_.push_back(path);
  return !documents_fail;
}
void BoxScript::record_folder(const std::string& path) {
  std::lock_guard<std::mutex> g(lock_);
  folders_.push_back(path);
}

std::vector<BoxScript::Shown> BoxScript::shown() const {
  std::lock_guard<std::mutex> g(lock_);
  return shown_;
}
std::vector<Beep> BoxScript::beeps() const {
  std::lock_guard<std::mutex> g(lock_);
  return beeps_;
}
std::vector<std::string> BoxScript::documents() const {
  std::lock_guard<std::mutex> g(lock_);
  return documents_;
}
std::vector<std::string> BoxScript::folders() const {
  std::lock_guard<std::mutex> g(lock_);
  return folders_;
}

std::string BoxScript::problems() const {
  std::lock_guard<std::mutex> g(lock_);
  std::string out;
  for (const auto& p : problems_) out += p + "\n";
  // Expectations still queued count as problems, so ask only after the last box is due.
  for (const auto& e : expected_) out += "expected box with \"" + e.text_part + "\" never came\n";
  return out;
}

// Empties the queue and records; documents_fail and on_problem keep their settings.
void BoxScript::clear() {
  std::lock_guard<std::mutex> g(lock_);
  expected_.clear();
  shown_.clear();
  problems_.clear();
  beeps_.clear();
  documents_.clear();
  folders_.clear();
}

}  // namespace qlx
