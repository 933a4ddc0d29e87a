/*
 * Fills the setup dialog from the shared configuration, writes the choices back on OK, and starts
 * the service workflows from its buttons. Opening queues FormActivate, which fills the controls;
 * later toggles and edits reach OptionChange, which stores the link policy and calls the driver
 * straight away. Two flags steer that path: live_ lets OptionChange act at all, and filling_ makes
 * it only note that something changed. The OK button is disabled at the end of each filling and
 * enabled again by a change or by a service outcome that asks for it.
 */
#include "win/service/settings_form.h"

#include <QFileDialog>
#include <QTimer>
#include <cstdio>

#include "common/core/config.h"
#include "common/formats/d_node.h"
#include "ui_settings_form.h"
#include "win/service/echo_settings.h"
#include "win/service/echo_test_form.h"
#include "win/service/folder_picker_form.h"
#include "win/service/link_policy.h"
#include "win/service/terminal_form.h"
#include "workflows/firmware_update.h"
#include "workflows/radio_service.h"
#include "workflows/workflow_host.h"

namespace qlx {
namespace {

// Ties a check box to its bit in conv_bits. The box is a pointer to member, so one constant table
// serves the connecting, filling and collecting loops, and a new row is picked up by all three.
struct ConvBox {
  QCheckBox* Ui::TSettingsForm::*box;
  uint32_t bit;
};
constexpr ConvBox CONV_BOXES[] = {
    {&Ui::TSettingsForm::ViewerCheck, 1},  {&Ui::TSettingsForm::TrendixCheck, 2},
    {&Ui::TSettingsForm::CsvCheck, 4},     {&Ui::TSettingsForm::CommaCheck, 8},
    {&Ui::TSettingsForm::SimpleCheck, 32},
};

// A null colour removes the style sheet, which gives the box its normal look back.
void set_cue(QWidget* w, const char* colour) {
  w->setStyleSheet(colour ? QString("QCheckBox { background-color: %1; }").arg(colour) : QString());
}

}  // namespace

TSettingsForm::TSettingsForm(WorkflowHost& host, QWidget* parent)
    : QDialog(parent), ui(new Ui::TSettingsForm), host_(host) {
  ui->setupUi(this);
  setModal(true);
  for (const ConvBox& c : CONV_BOXES)
    connect(ui->*c.box, &QCheckBox::toggled, this, &TSettingsForm::OptionChange);
  for (QCheckBox* b : {ui->LinkActiveCheck, ui->FastLinkCheck, ui->VisibleLinkCheck})
    connect(b, &QCheckBox::toggled, this, &TSettingsForm::OptionChange);
  connect(ui->QualityEdit, &QLineEdit::textChanged, this, &TSettingsForm::OptionChange);
  connect(ui->BrowseBtn, &QPushButton::clicked, this, &TSettingsForm::BrowseBtnClick);
  connect(ui->OKBtn, &QPushButton::clicked, this, &TSettingsForm::OKBtnClick);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &TSettingsForm::CancelBtnClick);
  connect(ui->TerminalBtn, &QPushButton::clicked, this, &TSettingsForm::TerminalBtnClick);
  connect(ui->EchoBtn, &QPushButton::clicked, this, &TSettingsForm::EchoBtnClick);
  connect(ui->RadioOffBtn, &QPushButton::clicked, this, &TSettingsForm::RadioOffBtnClick);
  connect(ui->RadioOnBtn, &QPushButton::clicked, this, &TSettingsForm::RadioOnBtnClick);
  connect(ui->ResetBtn, &QPushButton::clicked, this, &TSettingsForm::ResetBtnClick);
  connect(ui->ServerConBtn, &QPushButton::clicked, this, &TSettingsForm::ServerConBtnClick);
  connect(ui->DongleFwBtn, &QPushButton::clicked, this, &TSettingsForm::DongleFwBtnClick);
  connect(ui->LoggerFwBtn, &QPushButton::clicked, this, &TSettingsForm::LoggerFwBtnClick);
}

TSettingsForm::~TSettingsForm() {
  delete ui;
}

// The dialog does not own these windows; its destructor frees only the form. Each pointer may stay
// null, and the handlers then skip the step that needs the window.
void TSettingsForm::attach(TTerminalForm* terminal, TEchoDlg* echo, TPathSelForm* paths,
                           std::function<void()> reconnect) {
  terminal_ = terminal;
  echo_ = echo;
  paths_ = paths;
  reconnect_ = std::move(reconnect);
}

// Filling may wait for the link (the policy is sent); that wait must run inside the dialog's
// own event loop, or a Cancel pressed meanwhile would hide a dialog whose loop has not begun.
void TSettingsForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  QTimer::singleShot(0, this, &TSettingsForm::FormActivate);
}

void TSettingsForm::FormActivate() {
  // Cleared before the link boxes are set, because each setChecked may emit toggled at once and
  // OptionChange would then store a policy read from half-filled boxes. It becomes true again only
  // with a link, so without one OptionChange returns immediately for as long as the dialog is
  // open.
  live_ = false;
  result_ = 0;
  const Config& c = config();
  bool connected = (host_.driver().link_kind() & SHELL_LINK_ANY) != 0;
  if (connected) {
    LinkBoxes b = link_boxes_from_policy(c.wakepolicy);
    ui->LinkActiveCheck->setChecked(b.active);
    ui->FastLinkCheck->setChecked(b.fast);
    ui->VisibleLinkCheck->setChecked(b.visible);
    live_ = true;
  }
  // The boxes act like clicks while they are filled, as the person's would; the policy they
  // give is sent once for all of them.
  filling_ = true;
  changed_while_filling_ = false;
  ui->DataPathEdit->setText(QString::fromStdString(config().data_dir));
  uint32_t bits = config().conv_bits;
  for (const ConvBox& cb : CONV_BOXES) (ui->*cb.box)->setChecked(bits & cb.bit);
  // Only the low seven bits are shown: a stored 178 (128 + 50) appears as 50.
  ui->QualityEdit->setText(QString::number(config().camqual & 0x7F));
  filling_ = false;
  // toggled and textChanged are emitted only for a real change, so a reopened dialog whose
  // controls already hold the configured values sends nothing here.
  if (changed_while_filling_) OptionChange();
  apply_enabling();
  host_.beep(Beep::Default);
  // This comes last because the OptionChange call above may have enabled the button, and filling
  // alone must not count as an edit.
  ui->OKBtn->setEnabled(false);
}

// Two separate conditions decide what can be used: a link to the interface, and a current device,
// where serial -1 means none. FormActivate calls this once per opening, so the button states
// follow what was true at that time.
void TSettingsForm::apply_enabling() {
  bool connected = (host_.driver().link_kind() & SHELL_LINK_ANY) != 0;
  const ShellState& st = host_.state();
  bool device = st.current_serial != -1;
  const DNode& d = par_state().d_node;
  for (QWidget* w : {ui->RadioOnBtn, ui->DongleFwBtn}) w->setEnabled(connected);
  for (QWidget* w : {ui->EchoBtn, ui->LoggerFwBtn, ui->RadioOffBtn, ui->ResetBtn})
    w->setEnabled(device);
  // Both type bounds are exclusive, so 102 to 199 pass, and only with a nonzero gsm_typ.
  ui->ServerConBtn->setEnabled(device && d.os.gsm_typ != 0 && d.os.device_typ > 101 &&
                               d.os.device_typ < 200);
  if (connected) {
    ui->LinkActiveCheck->setEnabled(true);
    update_link_boxes();
  } else {
    for (QWidget* w : {ui->LinkActiveCheck, ui->FastLinkCheck, ui->VisibleLinkCheck})
      w->setEnabled(false);
  }
}

// At most one box is coloured, in the same precedence as link_policy_from_boxes: aqua stands for
// policy 3, yellow for policy 2, and no colour for 0 or 1. With visible and fast both ticked, only
// visible is marked.
void TSettingsForm::update_link_boxes() {
  bool active = ui->LinkActiveCheck->isChecked();
  ui->FastLinkCheck->setEnabled(active);
  ui->VisibleLinkCheck->setEnabled(active);
  set_cue(ui->VisibleLinkCheck, active && ui->VisibleLinkCheck->isChecked() ? "aqua" : nullptr);
  set_cue(ui->FastLinkCheck,
          active && !ui->VisibleLinkCheck->isChecked() && ui->FastLinkCheck->isChecked() ? "yellow"
                                                                                         : nullptr);
}

void TSettingsForm::OptionChange() {
  if (!live_) return;
  if (filling_) {
    changed_while_filling_ = true;
    return;
  }
  ui->OKBtn->setEnabled(true);
  update_link_boxes();
  // The braces fill LinkBoxes in its declaration order: active, fast, visible. Reordering that
  // struct would silently swap the meanings here and in OKBtnClick.
  config().wakepolicy =
      link_policy_from_boxes({ui->LinkActiveCheck->isChecked(), ui->FastLinkCheck->isChecked(),
                              ui->VisibleLinkCheck->isChecked()});
  ShellState& st = host_.state();
  // The flag has to span the whole driver call, as it keeps the list poll of the main window away
  // from the driver meanwhile.
  st.workflow_busy = true;
  host_.driver().list_mode(false);
  st.workflow_busy = false;
}

void TSettingsForm::BrowseBtnClick() {
  if (!paths_) return;
  paths_->set_directory(config().data_dir);
  paths_->exec();
  // A result other than 1 leaves the configured folder as it was. An accepted folder is stored
  // here, since OKBtnClick does not read the path field.
  if (paths_->result_flag() != 1) return;
  config().data_dir = paths_->directory();
  ui->DataPathEdit->setText(QString::fromStdString(config().data_dir));
  config().config_dirty = true;
  ui->OKBtn->setEnabled(true);
}

void TSettingsForm::OKBtnClick() {
  Config& c = config();
  c.wakepolicy =
      link_policy_from_boxes({ui->LinkActiveCheck->isChecked(), ui->FastLinkCheck->isChecked(),
                              ui->VisibleLinkCheck->isChecked()});
  // The value is built from zero, so an unticked box clears its bit: Viewer and Csv alone give 1 |
  // 4 = 5.
  uint32_t bits = 0;
  for (const ConvBox& cb : CONV_BOXES)
    if ((ui->*cb.box)->isChecked()) bits |= cb.bit;
  c.conv_bits = bits;
  c.camqual = picture_quality_from_text(ui->QualityEdit->text().toStdString());
  c.config_dirty = true;
  result_ = 1;
  accept();
}

void TSettingsForm::CancelBtnClick() {
  result_ = 0;
  reject();
}

void TSettingsForm::show_terminal() {
  if (!terminal_) return;
  // show() does not bring forward a window that is already open, so it is raised and activated as
  // well.
  terminal_->show();
  terminal_->raise();
  terminal_->activateWindow();
}

void TSettingsForm::TerminalBtnClick() {
  show_terminal();
  ui->OKBtn->setEnabled(true);
}

// The handler does not check for a device itself; it relies on apply_enabling, which disables the
// button while the serial is -1. The device is selected before the command goes out, and the busy
// flag stays set until the echo window's run has returned and list_mode has been called.
void TSettingsForm::EchoBtnClick() {
  ShellState& st = host_.state();
  ShellDriver& drv = host_.driver();
  const EchoSettings& e = echo_settings();
  // Enough for any two ints: the letter, two numbers of at most 11 characters, the space and the
  // terminator make 25.
  char text[32];
  std::snprintf(text, sizeof text, "e%d %d", e.frames, e.bytes);
  st.workflow_busy = true;
  drv.select(st.current_net & 0xFF, st.current_serial);
  drv.command(text);
  if (echo_) echo_->run(st.current_net & 0xFF, st.current_serial, e.frames, e.bytes);
  drv.list_mode(false);
  st.workflow_busy = false;
}

// It only ever enables OK. An outcome without enable_ok leaves the button alone, so earlier edits
// can still be confirmed.
void TSettingsForm::after_service(const ServiceOutcome& o) {
  if (o.enable_ok) ui->OKBtn->setEnabled(true);
}

void TSettingsForm::RadioOffBtnClick() {
  after_service(radio_off_workflow(host_));
}

void TSettingsForm::RadioOnBtnClick() {
  after_service(all_radio_on_workflow(host_));
}

void TSettingsForm::ResetBtnClick() {
  after_service(reset_workflow(host_));
}

void TSettingsForm::ServerConBtnClick() {
  // The workflow gets a callback instead of the window, so it decides when the terminal appears
  // and needs no knowledge of the form.
  after_service(server_connection_workflow(host_, [this] { show_terminal(); }));
}

std::string TSettingsForm::ask_firmware_file() {
  // An installed chooser replaces the file dialog entirely, so no modal window opens in that case.
  if (choose_firmware_file) return choose_firmware_file();
  return QFileDialog::getOpenFileName(this, "Firmware", QString::fromStdString(config().exe_dir),
                                      "BIN (*.BIN *.bin)")
      .toStdString();
}

void TSettingsForm::DongleFwBtnClick() {
  FirmwareHooks hooks{[this] { return ask_firmware_file(); }, reconnect_};
  after_service(dongle_firmware_workflow(host_, hooks));
}

void TSettingsForm::LoggerFwBtnClick() {
  // No reconnect is passed for the logger, whereas the dongle's update hands on the one given to
  // attach.
  FirmwareHooks hooks{[this] { return ask_firmware_file(); }, nullptr};
  after_service(device_firmware_workflow(host_, hooks));
}

}  // namespace qlx
