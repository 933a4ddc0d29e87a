// The main window: construction, first showing, closing and the small buttons.
#include "win/main/main_window.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "common/core/config.h"
#include "common/core/home_dir.h"
#include "common/core/log.h"
#include "common/core/program_side.h"
#include "ui_main_window.h"
#include "win/main/about_box.h"
#include "win/main/command_line.h"
#include "win/main/file_argument.h"
#include "win/main/run_behind.h"
#include "win/service/settings_form.h"
#include "win/service/terminal_form.h"
#include "win/shared/history.h"
#include "win/shared/led_pixmap.h"
#include "win/shared/progress_dialog.h"

namespace qlx {

// The width gives way first and the position second. With a main window 800 pixels wide at the
// screen's left edge, the terminal starts at x = 803; on a 1280 pixel screen a 600 wide terminal
// with a smallest width of 300 is cut to 477 and still fits there. With a smallest width of 500 it
// moves left to 780 and covers the main window's last 20 pixels.
QRect terminal_place(const QRect& main, const QSize& terminal, const QSize& smallest,
                     const QRect& screen) {
  // Narrower rather than over the main window, whose buttons it would hide (it stays on top
  // of it); over it rather than off the screen, where its own edit line would be lost.
  QPoint at = main.topRight() + QPoint(4, 0);
  QSize size(std::min(terminal.width(), std::max(smallest.width(), screen.right() + 1 - at.x())),
             std::min(terminal.height(), std::max(smallest.height(), screen.height())));
  // The left and top limits are applied last, so a window larger than the screen keeps its top
  // left corner visible and runs out at the right or bottom.
  at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())));
  at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - size.height())));
  return QRect(at, size);
}

TFormShell::TFormShell(ShellDriver& driver, const std::vector<std::string>& args, QWidget* parent)
    : QMainWindow(parent),
      ui(new Ui::TFormShell),
      drv_(driver),
      MainTimer(new QTimer(this)),
      lamp_panel_(new QLabel(this)),
      status_panel1_(new QLabel(this)),
      status_panel2_(new QLabel(this)),
      OpenData(new QFileDialog(this)) {
  ui->setupUi(this);
  ui->MainLayout->setColumnStretch(1, 1);
  ui->MainLayout->setColumnStretch(2, 1);
  ui->HistoryMemo->setMaximumBlockCount(HISTORY_MAX_LINES);
  GreenLed = led_pixmap(QColor(0, 200, 0), 14);
  RedLed = led_pixmap(QColor(220, 0, 0), 14);
  YellowLed = led_pixmap(QColor(230, 200, 0), 14);
  ui->LiveImage->setPixmap(led_pixmap(QColor(0, 160, 255), 12));
  // The dot blinks by hiding; its place stays, or the panel below would jump every tick.
  QSizePolicy live = ui->LiveImage->sizePolicy();
  live.setRetainSizeWhenHidden(true);
  ui->LiveImage->setSizePolicy(live);
  lamp_panel_->setObjectName("ShellStatusBarPanel0");
  lamp_panel_->setFixedWidth(25);
  lamp_panel_->setContentsMargins(3, 3, 0, 0);
  lamp_panel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  status_panel1_->setObjectName("ShellStatusBarPanel1");
  status_panel1_->setFixedWidth(150);
  status_panel2_->setObjectName("ShellStatusBarPanel2");
  status_panel2_->setMinimumWidth(100);
  ui->ShellStatusBar->addWidget(lamp_panel_);
  ui->ShellStatusBar->addWidget(status_panel1_);
  ui->ShellStatusBar->addWidget(status_panel2_);
  // Needs the three LED pixmaps set above; shown_link_status_ is still -99 here, so the lamp
  // starts yellow.
  ShellStatusBarDrawPanel();

  OpenData->setObjectName("OpenData");
  OpenData->setNameFilter("QLX-Binary-Data-Files (*.qlb)");
  OpenData->setFileMode(QFileDialog::ExistingFile);
  OpenData->setSizeGripEnabled(true);

  MainTimer->setObjectName("MainTimer");
  MainTimer->setInterval(500);
  connect(MainTimer, &QTimer::timeout, this, &TFormShell::MainTimerTimer);
  connect(ui->Quit, &QPushButton::clicked, this, &TFormShell::QuitClick);
  connect(ui->Info, &QPushButton::clicked, this, &TFormShell::InfoClick);
  connect(ui->Help, &QPushButton::clicked, this, &TFormShell::HelpClick);
  connect(ui->Setup, &QPushButton::clicked, this, &TFormShell::SetupClick);
  connect(ui->TCPButton, &QPushButton::clicked, this, &TFormShell::TCPButtonClick);
  connect(ui->ServerCombo, &QComboBox::activated, this, &TFormShell::ServerComboChange);
  connect(ui->BroadcastCheck, &QCheckBox::clicked, this, &TFormShell::BroadcastCheckClick);
  connect(ui->NetworkEdit, &QLineEdit::textChanged, this, &TFormShell::NetworkEditChange);
  connect(ui->LoggerList, &QListWidget::itemClicked, this, &TFormShell::LoggerListClick);
  connect(ui->LoggerList, &QListWidget::itemChanged, this, &TFormShell::LoggerListClickCheck);
  connect(ui->ScanBut, &QPushButton::clicked, this, &TFormShell::ScanButClick);
  connect_workflow_buttons();

  st_.history_count = 0;
  set_history_target([this](std::string t) { history_add(std::move(t)); });
  ShellArgs a = parse_shell_args(args);
  core_init_home(SHELL_TITLE, SHELL_APP_NAME, SHELL_PROGRAM);
  // The installed example, so that a first start offers the interfaces instead of an error.
  seed_settings_file(config().exe_dir, "serverlist.ini");
  if (!a.ok) {
    message_box(3, "%s", SHELL_USAGE);
    end_shell(2);  // the status of a wrong command line, as in every program
    return;
  }
  st_.has_file = a.has_file;
  st_.file_arg = a.file;
  st_.flags_arg = a.flags;
  for (const std::string& d : {config().cache_folder(), config().log_folder()})
    if (!dir_usable(d)) make_dirs(d);
  st_.current_serial = -1;
}

// The history target calls history_add, which writes to a widget of ui, so it is taken back before
// ui is deleted.
TFormShell::~TFormShell() {
  set_history_target(nullptr);
  delete ui;
}

// The flag and code are set at once for the program entry to read, while the close waits for the
// event loop, because callers are still inside the constructor or the show event. After a wrong
// command line main returns before the loop starts, and the posted close never runs.
void TFormShell::end_shell(int code) {
  ended_ = true;
  end_code_ = code;
  QTimer::singleShot(0, this, [this] { close(); });
}

// Show events come again whenever a hidden window is shown again; shown_once_ lets the start-up
// run for the first one alone, and ended_ stops it once the shell is ending.
void TFormShell::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (shown_once_ || ended_) return;
  shown_once_ = true;
  FormShow();
}

void TFormShell::FormShow() {
  setWindowTitle(SHELL_TITLE);
  status_panel1_->clear();
  status_panel2_->setText(SHELL_TITLE);
  load_server_list();
  int idx = config().serverindex;
  // A saved index that does not fit the list selects nothing, which leaves the text empty and
  // makes the name "(none)" further down.
  ui->ServerCombo->setCurrentIndex(idx >= 0 && idx < ui->ServerCombo->count() ? idx : -1);
  for (QWidget* w : {ui->TestButA, ui->TestButB, ui->TestButC, ui->Coefficients})
    w->setVisible(true);
  if (st_.has_file) {
    // Any result but 0 ends the shell with code 0, even the -1 of an unknown file. With 0 the
    // window stays, but neither the driver nor the timer is started.
    if (convert_file_argument(*this, st_.file_arg, st_.flags_arg) != 0) end_shell(0);
    return;
  }
  if (windows_.TerminalForm) {
    // The terminal's frame is not known before it is shown; it gets one like this window's.
    QWidget* terminal = windows_.TerminalForm;
    // size() leaves out the frame, so the difference is the frame's share, say 16 x 39. It is
    // added for the placing and taken off again for resize(), while move() takes the outer corner.
    const QSize frame = frameGeometry().size() - size();
    QRect place =
        terminal_place(frameGeometry(), terminal->size() + frame,
                       terminal->minimumSizeHint() + frame, screen()->availableGeometry());
    terminal->resize(place.size() - frame);
    terminal->move(place.topLeft());
    windows_.TerminalForm->show();
  }
  char net[8];
  std::snprintf(net, sizeof net, "%02X", config().rf_netz & 0xFF);
  // A changed text runs NetworkEditChange, which writes the net back to the settings; setChecked
  // below emits no clicked signal, so BroadcastCheckClick does not run.
  ui->NetworkEdit->setText(net);
  ui->BroadcastCheck->setChecked(config().broadcast_flag != 0);
  std::string name = ui->ServerCombo->currentText().toStdString();
  if (name.empty()) name = "(none)";
  connect_interface(name, true);
  MainTimer->start();
}

bool TFormShell::FormCloseQuery() {
  return true;
}

void TFormShell::closeEvent(QCloseEvent* e) {
  // A close while the interface is being connected waits for the connect to finish.
  if (connecting_) {
    // connect_interface looks at this when it is done and calls close() again.
    close_pending_ = true;
    e->ignore();
    return;
  }
  if (!FormCloseQuery()) {
    e->ignore();
    return;
  }
  FormClose();
  e->accept();
}

// The timer stops first so that no tick asks the driver while it is being stopped. driver_started_
// is cleared before the stop, so a further close does not stop the driver twice.
void TFormShell::FormClose() {
  MainTimer->stop();
  if (driver_started_) {
    driver_started_ = false;
    run_behind([this] { drv_.stop(); });
  }
  ini_write();
  for (QWidget* w : findChildren<QWidget*>()) {
    if (w->isWindow() && w->isVisible()) w->close();
  }
}

void TFormShell::QuitClick() {
  close();
}

void TFormShell::InfoClick() {
  if (windows_.AboutBox) windows_.AboutBox->show();
}

void TFormShell::HelpClick() {
  std::string path = shared_file(config().exe_dir, "QLX_Shell.pdf");
  if (!QFile::exists(QString::fromStdString(path))) {
    message_box(3, "Help File not found '%s'", path.c_str());
    return;
  }
  open_manual(path);
}

void TFormShell::SetupClick() {
  // The dialog may change the settings in place, so after a cancel, or without a dialog, the whole
  // copy is put back.
  Config saved = config();
  bool ok = windows_.SettingsForm && windows_.SettingsForm->exec() == QDialog::Accepted;
  if (!ok) {
    program_side().beep(Beep::Default);
    config() = saved;
  }
  // While this is set the tick sends no poll and does not rebuild the device list.
  st_.workflow_busy = true;
  if (drv_.link_kind() & SHELL_LINK_ANY) drv_.list_mode(false);
  st_.workflow_busy = false;
  Enabler();
}

void TFormShell::history_add(std::string text) {
  text = history_line_text(std::move(text));
  if (st_.history_count < HISTORY_MAX_LINES) ++st_.history_count;
  // The memo drops its oldest line itself once it holds the maximum.
  ui->HistoryMemo->appendPlainText(QString::fromStdString(text));
}

}  // namespace qlx
