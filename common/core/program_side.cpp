/*
 * Routes the core's requests through one atomic pointer to a replaceable side, with a static
 * console side standing in while the pointer is null. The recording side appends requests to its
 * vectors under a lock shared by all its instances.
 */
#include "common/core/program_side.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "common/core/log.h"

namespace qlx {
namespace {
ConsoleSide g_console;
std::atomic<ProgramSide*> g_side{nullptr};
std::mutex g_record_lock;
}  // namespace

ProgramSide& program_side() {
  ProgramSide* s = g_side.load();
  return s ? *s : g_console;
}

ProgramSide* set_program_side(ProgramSide* side) {
  // The side must outlive its use by every thread. A null result means the console side was in
  // force, and passing it back restores that.
  return g_side.exchange(side);
}

int ConsoleSide::show_box(MsgLevel, const std::string& caption, const std::string& text,
                          Buttons buttons) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  // Nobody can answer here. A YesNo box has no Cancel button, so it gets No.
  switch (buttons) {
    case Buttons::Ok:
      return ANSWER_OK;
    case Buttons::YesNo:
      return ANSWER_NO;
    default:
      return ANSWER_CANCEL;
  }
}
void ConsoleSide::beep(Beep) {}
bool ConsoleSide::open_document(const std::string& path) {
  std::fprintf(stderr, "(open %s)\n", path.c_str());
  return false;
}
bool ConsoleSide::open_folder(const std::string& path) {
  return open_document(path);
}
void ConsoleSide::history_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}
void ConsoleSide::exit_process(int code) {
  // _Exit runs no exit handlers or static destructors and need not flush streams, so that is done
  // first. The mask turns -1 into status 255.
  std::fflush(nullptr);
  std::_Exit(code & 0xFF);
}

int RecordingSide::show_box(MsgLevel level, const std::string& caption, const std::string& text,
                            Buttons buttons) {
  std::lock_guard<std::mutex> g(g_record_lock);
  boxes.push_back({level, caption, text, buttons});
  // Returned whatever the buttons are, so a test sets a fitting answer beforehand.
  return next_answer;
}
void RecordingSide::beep(Beep kind) {
  std::lock_guard<std::mutex> g(g_record_lock);
  beeps.push_back(kind);
}
bool RecordingSide::open_document(const std::string& path) {
  std::lock_guard<std::mutex> g(g_record_lock);
  documents.push_back(path);
  return true;
}
bool RecordingSide::open_folder(const std::string& path) {
  std::lock_guard<std::mutex> g(g_record_lock);
  folders.push_back(path);
  return true;
}
void RecordingSide::history_line(const std::string& line) {
  std::lock_guard<std::mutex> g(g_record_lock);
  history.push_back(line);
}
void RecordingSide::exit_process(int code) {
  // Throwing keeps the promise not to return while letting the test go on.
  throw ProcessExit{code};
}

bool open_manual(const std::string& path) {
  if (program_side().open_document(path)) return true;
  message_box(2, "No program to show PDF files was found. The manual is '%s'.", path.c_str());
  return false;
}

}  // namespace qlx
