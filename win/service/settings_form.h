#pragma once
// The setup and service dialog: the shell's own settings, the link policy of the connected
// interface, and the service actions on the current device or the connected dongle.
#include <QDialog>
#include <functional>
#include <string>

namespace Ui {
class TSettingsForm;
}

namespace qlx {

class WorkflowHost;
class TTerminalForm;
class TEchoDlg;
class TPathSelForm;
struct ServiceOutcome;

class TSettingsForm : public QDialog {
  Q_OBJECT

 public:
  explicit TSettingsForm(WorkflowHost& host, QWidget* parent = nullptr);
  ~TSettingsForm() override;

  // The windows the service actions bring up, and the main window's reconnect.
  void attach(TTerminalForm* terminal, TEchoDlg* echo, TPathSelForm* paths,
              std::function<void()> reconnect);
  // Asks for a firmware file; empty when cancelled. Tests answer it themselves.
  std::function<std::string()> choose_firmware_file;

  int result_flag() const { return result_; }
  bool live_link() const { return live_; }

 public slots:
  void FormActivate();
  void OptionChange();
  void BrowseBtnClick();
  void OKBtnClick();
  void CancelBtnClick();
  void TerminalBtnClick();
  void EchoBtnClick();
  void RadioOffBtnClick();
  void RadioOnBtnClick();
  void ResetBtnClick();
  void ServerConBtnClick();
  void DongleFwBtnClick();
  void LoggerFwBtnClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void update_link_boxes();
  void apply_enabling();
  void show_terminal();
  void after_service(const ServiceOutcome& o);
  std::string ask_firmware_file();

  Ui::TSettingsForm* ui;
  WorkflowHost& host_;
  TTerminalForm* terminal_ = nullptr;
  TEchoDlg* echo_ = nullptr;
  TPathSelForm* paths_ = nullptr;
  std::function<void()> reconnect_;
  int result_ = 0;
  bool live_ = false;
  bool filling_ = false, changed_while_filling_ = false;
};

}  // namespace qlx
