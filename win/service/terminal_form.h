#pragma once
// The service terminal: report lines the history does not take, a log file of them, and
// command lines typed by the operator.
#include <QWidget>
#include <cstdio>
#include <string>

namespace Ui {
class TTerminalForm;
}

namespace qlx {

class WorkflowHost;

constexpr int TERMINAL_MAX_LINES = 300;

class TTerminalForm : public QWidget {
  Q_OBJECT

 public:
  explicit TTerminalForm(WorkflowHost& host, QWidget* parent = nullptr);
  ~TTerminalForm() override;

  void terminal_add(std::string text);
  void terminal_printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  int line_count() const { return lines_; }
  bool is_open() const { return open_; }
  const std::string& log_file_path() const { return log_path_; }

 public slots:
  void SendClick();
  void ClearButtonClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void interface_command(const std::string& text);
  void system_command(const std::string& text);
  void device_text(const std::string& text);
  void open_log();

  Ui::TTerminalForm* ui;
  WorkflowHost& host_;
  FILE* log_ = nullptr;
  std::string log_path_;
  int lines_ = 0;
  bool open_ = false;
};

// The terminal of the running shell (lines are dropped while there is none).
void terminal_add(const std::string& text);
void terminal_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void set_terminal(TTerminalForm* t);

// Applies a ">e FRAMES BYTES" setting; false when the text is not an echo setting.
bool echo_setting_apply(const std::string& text);

}  // namespace qlx
