#pragma once
// The main window of the shell: interface and device selection, history, report pump.
#include <QMainWindow>
#include <QPixmap>
#include <string>
#include <vector>

#include "win/main/shell_windows.h"
#include "workflows/workflow_host.h"

class QLabel;
class QTimer;
class QFileDialog;
class QListWidgetItem;
namespace Ui {
class TFormShell;
}

namespace qlx {

// Where the terminal window opens and how big (frames given): right of the main window,
// made narrower down to `smallest` to fit on the screen there, else as near as it allows.
QRect terminal_place(const QRect& main, const QSize& terminal, const QSize& smallest,
                     const QRect& screen);

class TFormShell : public QMainWindow, public WorkflowHost {
  Q_OBJECT

 public:
  // args: the command line after the program path.
  TFormShell(ShellDriver& driver, const std::vector<std::string>& args, QWidget* parent = nullptr);
  ~TFormShell() override;

  // The windows created after this one; set once by the program entry.
  void attach(const ShellWindows& windows) { windows_ = windows; }
  const ShellWindows& windows() const { return windows_; }
  // Set when the shell must end (bad command line, a handled file argument).
  bool ended() const { return ended_; }
  int end_code() const { return end_code_; }

  // WorkflowHost
  ShellState& state() override { return st_; }
  ShellDriver& driver() override { return drv_; }
  void history_add(std::string text) override;
  void Enabler() override;
  int transfer_wait(const std::string& caption, int mode) override;
  int ask(const Question& q) override;
  int ask_upload_type(const std::string& text) override;
  void beep(Beep kind) override;
  void message(int level, const std::string& text) override;
  void pause_ms(int ms) override;
  void show_text(const std::string& path, bool modal) override;
  bool start_chart_viewer(const std::string& csv_path) override;
  bool open_document(const std::string& path) override;
  void show_picture(const std::string& path) override;
  int edit_parameters(DNode& node, RemoteFlags& rf) override;
  void follow_net(int net) override;

  void load_server_list();
  void rebuild_device_list();
  void select_device(int index);
  int cache_write_name(const std::string& name);
  int cache_read_name(int entry);
  int shown_count() const { return shown_count_; }
  int shown_link_status() const { return shown_link_status_; }

 public slots:
  void FormShow();
  void QuitClick();
  void InfoClick();
  void HelpClick();
  void SetupClick();
  void MainTimerTimer();
  void ShellStatusBarDrawPanel();
  void TCPButtonClick();
  void ServerComboChange(int index);
  void BroadcastCheckClick();
  void NetworkEditChange(const QString& text);
  void LoggerListClick(QListWidgetItem* item);
  void LoggerListClickCheck(QListWidgetItem* item);
  void ScanButClick();
  void IdentifyClick();
  void UploadClick();
  void MeasureClick();
  void SynchroniseClick();
  void NewMeasureClick();
  void CamBtnClick();
  void SavedDataClick();
  void TestButAClick();
  void TestButBClick();
  void TestButCClick();
  void ParametersClick();
  void CoefficientsClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  bool FormCloseQuery();
  void FormClose();
  void end_shell(int code);
  void connect_interface(const std::string& name, bool first);
  void set_radio_controls(bool dongles);
  void set_net_edit_readonly(bool ro);
  void clear_device_list();
  void connect_workflow_buttons();

  Ui::TFormShell* ui;
  ShellDriver& drv_;
  ShellState st_;
  ShellWindows windows_;
  QTimer* MainTimer;
  QLabel* lamp_panel_;
  QLabel* status_panel1_;
  QLabel* status_panel2_;
  QPixmap GreenLed, RedLed, YellowLed;
  QFileDialog* OpenData;
  // The devices as listed at the last rebuild, sorted by serial number: a click selects what
  // the user saw, even when the driver's table has moved on since.
  std::vector<ShellDevice> view_;
  int tick_count_ = 0;
  int shown_link_status_ = -99;
  int shown_count_ = 0;
  bool shown_once_ = false;
  bool connecting_ = false;
  bool close_pending_ = false;
  bool driver_started_ = false;
  bool ended_ = false;
  bool in_workflow_ = false;
  int end_code_ = 0;
};

}  // namespace qlx
