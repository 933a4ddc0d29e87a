#pragma once
// The program side of the Qt programs. Boxes asked for from any thread are shown on the GUI
// thread while the asking thread waits; history lines go to a callback the program sets, on
// the GUI thread. A test installs a BoxScript to answer boxes in advance.
#include <QObject>
#include <functional>
#include <string>

#include "common/core/program_side.h"
#include "qtside/box_script.h"

namespace qlx {

class QtProgramSide : public QObject, public ProgramSide {
  Q_OBJECT
 public:
  using HistorySink = std::function<void(const std::string&)>;

  // Needs the QApplication to exist; installs itself as the program side until destroyed.
  explicit QtProgramSide(QObject* parent = nullptr);
  ~QtProgramSide() override;

  int show_box(MsgLevel level, const std::string& caption, const std::string& text,
               Buttons buttons) override;
  void beep(Beep kind) override;
  bool open_document(const std::string& path) override;
  bool open_folder(const std::string& path) override;
  void history_line(const std::string& line) override;
  [[noreturn]] void exit_process(int code) override;

  // Lines arrive on the GUI thread in the order they were written; without a sink they go to
  // stderr.
  void set_history_sink(HistorySink sink);
  // With a script, no box is shown, no sound played and no document opened: the script
  // answers and records. exit_process then throws ProcessExit. nullptr ends that.
  void set_script(BoxScript* script);

 private:
  int show_box_here(MsgLevel level, const std::string& caption, const std::string& text,
                    Buttons buttons);
  bool open_url_here(const std::string& path);
  bool open_on_gui_thread(const std::string& path);
  void deliver_history(const std::string& line);
  bool on_gui_thread() const;

  ProgramSide* previous_;
  HistorySink sink_;
  BoxScript* script_ = nullptr;
};

}  // namespace qlx
