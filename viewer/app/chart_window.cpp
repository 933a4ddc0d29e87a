/*
 * Runs the main window: it loads a CSV file, shows it as chart, check list and text, and prints or
 * copies the chart. view_load takes a file in and calls csv_load, which reads it on a worker
 * thread, keeps the outcome in result_ and hands the points to the chart. Alarm display, channel
 * messages and report then work from result_. Events keep running during a load, so loading_
 * refuses a second one and holds back the autoprint question. Settings are read in the
 * constructor, changed by the handlers and written on close.
 */
#include "viewer/app/chart_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QStyle>
#include <cstdio>

#include "common/core/config.h"
#include "common/core/home_dir.h"
#include "common/core/log.h"
#include "common/core/program_side.h"
#include "qtside/file_text.h"
#include "ui_chart_window.h"
#include "viewer/app/about_box.h"
#include "viewer/app/autoprint_setup.h"
#include "viewer/app/background_load.h"
#include "viewer/app/chart_colors.h"
#include "viewer/app/chart_content.h"
#include "viewer/app/chart_export.h"
#include "viewer/app/report_page.h"
#include "viewer/app/trend_plot.h"

namespace qlx {
namespace {

constexpr int ITEM_PAPER = 0, ITEM_EVENTS = 1, FIRST_CHANNEL_ITEM = 2;
constexpr int CLIPBOARD_W = 1280, CLIPBOARD_H = 800;

QIcon alarm_icon() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::red);
  p.setPen(QPen(Qt::darkRed, 2));
  // The inset of 2 leaves room for the outline: a pen 2 wide reaches 1 pixel beyond the ellipse,
  // still inside the 32 x 32 picture.
  p.drawEllipse(QRectF(2, 2, 28, 28));
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(22);
  p.setFont(f);
  p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, "!");
  return QIcon(pm);
}

std::string text_of(const QString& s) {
  return s.toStdString();
}

}  // namespace

ChartWindow::ChartWindow(const std::string& exe_dir, const std::string& data_dir, QWidget* parent)
    : QMainWindow(parent),
      ui(new Ui::ChartWindow),
      exe_dir_(exe_dir),
      data_dir_(data_dir),
      work_(exe_dir),
      printer_(QPrinter::HighResolution) {
  ui->setupUi(this);
  setWindowTitle(VIEWER_TITLE);
  open_dir_ = QString::fromStdString(data_dir_);
  WorkFiles::remove_stale(exe_dir_);

  // The loop variable is a reference to the pointer, so panels_ itself is filled. Panel 0 holds
  // the load summary; panel 1 holds progress, cursor value and prompts.
  for (QLabel*& p : panels_) {
    p = new QLabel(this);
    statusBar()->addWidget(p, 1);
  }
  QStyle* st = style();
  ui->actionExit->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
  ui->actionOpen->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
  ui->actionAssoc->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
  ui->actionZoomReset->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
  ui->actionPrint->setIcon(
      QIcon::fromTheme("document-print", st->standardIcon(QStyle::SP_DriveFDIcon)));
  ui->actionPrinterSetup->setIcon(
      QIcon::fromTheme("printer", st->standardIcon(QStyle::SP_ComputerIcon)));
  ui->actionCopy->setIcon(QIcon::fromTheme("edit-copy", st->standardIcon(QStyle::SP_FileLinkIcon)));
  ui->actionSetup->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
  ui->actionManual->setIcon(st->standardIcon(QStyle::SP_DialogHelpButton));
  ui->actionAlarm->setIcon(alarm_icon());

  ui->TextList->setModel(&text_model_);
  // A view does not own its delegate; the list as parent deletes it.
  ui->TextList->setItemDelegate(new WorkFileDelegate(ui->TextList));
  // With stretch 0 the left part keeps its width and the right part takes what a larger window
  // adds.
  ui->mainSplitter->setStretchFactor(0, 0);
  ui->mainSplitter->setStretchFactor(1, 1);
  ui->mainSplitter->setSizes({200, 900});
  ui->chartSplitter->setStretchFactor(0, 3);
  ui->chartSplitter->setStretchFactor(1, 1);
  ui->chartSplitter->setSizes({520, 180});

  connect(ui->actionOpen, &QAction::triggered, this, &ChartWindow::OpenClick);
  connect(ui->actionExit, &QAction::triggered, this, &ChartWindow::ExitClick);
  connect(ui->actionAssoc, &QAction::triggered, this, &ChartWindow::AssocClick);
  connect(ui->actionZoomReset, &QAction::triggered, this, &ChartWindow::ZoomResetClick);
  connect(ui->actionPrint, &QAction::triggered, this, &ChartWindow::PrintClick);
  connect(ui->actionPrinterSetup, &QAction::triggered, this, &ChartWindow::PrinterSetupClick);
  connect(ui->actionCopy, &QAction::triggered, this, &ChartWindow::CopyClick);
  connect(ui->actionSetup, &QAction::triggered, this, &ChartWindow::SetupClick);
  connect(ui->actionAutoprintSetup, &QAction::triggered, this, &ChartWindow::SetupClick);
  connect(ui->actionManual, &QAction::triggered, this, &ChartWindow::ManualClick);
  connect(ui->actionAbout, &QAction::triggered, this, &ChartWindow::AboutClick);
  connect(ui->ChannelList, &QListWidget::itemChanged, this, &ChartWindow::ChannelListClickCheck);
  connect(ui->ChannelList, &QWidget::customContextMenuRequested, this,
          &ChartWindow::ChannelListRightClick);
  connect(ui->Chart, &TrendPlot::cursor_moved, this, &ChartWindow::ChartMouseMove);
  connect(ui->Chart, &TrendPlot::chart_clicked, this, &ChartWindow::ChartClick);
  connect(ui->Chart, &TrendPlot::series_clicked, this, &ChartWindow::ChartClickSeries);
  connect(ui->Chart, &QCustomPlot::beforeReplot, this, &ChartWindow::ChartBeforeDrawAxes);
  // The picture changes state at each tick, so one full blink takes a second.
  alarm_timer_.setInterval(500);
  connect(&alarm_timer_, &QTimer::timeout, this, &ChartWindow::AlarmTimerTimer);

  install_default_dialogs();

  // The two ways of reading a chart beyond the line-number axis, remembered in the settings.
  time_axis_action_ = ui->toolBar->addAction("Time Axis");
  time_axis_action_->setObjectName("actionTimeAxis");
  time_axis_action_->setCheckable(true);
  time_axis_action_->setToolTip("Place the points at their times (a pause shows as a pause)");
  time_axis_action_->setShortcut(QKeySequence("Ctrl+T"));
  unit_axes_action_ = ui->toolBar->addAction("Axes per Unit");
  unit_axes_action_->setObjectName("actionAxesPerUnit");
  unit_axes_action_->setCheckable(true);
  unit_axes_action_->setToolTip("One y axis for each unit (off: one axis for all)");
  unit_axes_action_->setShortcut(QKeySequence("Ctrl+U"));
  connect(time_axis_action_, &QAction::toggled, this, &ChartWindow::TimeAxisClick);
  connect(unit_axes_action_, &QAction::toggled, this, &ChartWindow::AxesPerUnitClick);

  settings_.read(viewer_ini_path(exe_dir_));
  // A stored printer that the system no longer knows puts autoprint into AUTOPRINT_NO_PRINTER.
  // FormActivate then reports it and printer_name() falls back to the system's default.
  // autoprint_stored is left alone, so the user's choice can return with a new printer.
  if (settings_.printer.size() > 2 && settings_.printer != PDF_PRINTER) {
    QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(settings_.printer));
    if (info.isNull()) {
      settings_.autoprint = AUTOPRINT_NO_PRINTER;
    } else {
      printer_.setPrinterName(info.printerName());
    }
  }
  {
    // Without the blockers, setChecked would run the toggle handlers and mark the settings as
    // changed before the user has done anything.
    QSignalBlocker a(time_axis_action_), b(unit_axes_action_);
    time_axis_action_->setChecked(settings_.time_axis);
    unit_axes_action_->setChecked(settings_.axes_per_unit);
  }
  // Comes after the settings are read, because it paints the background in the stored colour.
  reset_for_load();
  setWindowTitle(VIEWER_TITLE);
}

void ChartWindow::TimeAxisClick(bool on) {
  // The wish is stored even if this file cannot follow it; show_loaded applies it to the next one.
  settings_.time_axis = on;
  settings_.changed = true;
  if (!ui->Chart->set_time_axis(on) && !path_.isEmpty())
    set_panel(1, "No times in this file: the points stay at their line numbers");
  ui->Chart->zoom_reset();
  ui->Chart->replot();
}

void ChartWindow::AxesPerUnitClick(bool on) {
  settings_.axes_per_unit = on;
  settings_.changed = true;
  std::vector<std::string> units;
  for (const ChannelStats& c : result_.channels) units.push_back(c.stated_unit());
  ui->Chart->set_axes_per_unit(on, units);
  // A band carries the value axis of its series, so the bands are made anew once the axes have
  // been rearranged and before the replot.
  ui->Chart->update_bands(result_.channels);
  ui->Chart->zoom_reset();
  ui->Chart->replot();
}

ChartWindow::~ChartWindow() = default;

// The handlers reach the platform's dialogs only through these functions and go by what comes
// back: an invalid colour, an empty path or false from the printer dialog means cancelled, and the
// handler then stops.
void ChartWindow::install_default_dialogs() {
  dialogs_.pick_color = [this](const QColor& initial, const QString& title) {
    return QColorDialog::getColor(initial, this, title);
  };
  dialogs_.open_file = [this](const QString& dir) {
    return QFileDialog::getOpenFileName(this, "Open Data File", dir, "CSV Data (Text) (*.csv)");
  };
  dialogs_.printer_setup = [this](QPrinter& printer) {
    QPrintDialog dlg(&printer, this);
    return dlg.exec() == QDialog::Accepted;
  };
  dialogs_.pdf_path = [this](const QString& suggested) {
    return QFileDialog::getSaveFileName(this, "Print to PDF File", suggested, "PDF (*.pdf)");
  };
  dialogs_.run_form = [](QDialog& d) { d.exec(); };
}

TrendPlot* ChartWindow::chart() const {
  return ui->Chart;
}
QListWidget* ChartWindow::channel_list() const {
  return ui->ChannelList;
}
QListView* ChartWindow::text_list() const {
  return ui->TextList;
}
QString ChartWindow::panel_text(int panel) const {
  return panels_[panel]->text();
}
bool ChartWindow::assoc_enabled() const {
  return ui->actionAssoc->isEnabled();
}
bool ChartWindow::alarm_picture_visible() const {
  return ui->actionAlarm->isVisible();
}

void ChartWindow::set_panel(int panel, const QString& text) {
  panels_[panel]->setText(text);
}

// Reads the logger from result_, so a load has to store its result first. The serial is padded to
// six hex digits: 0x1A2B shows as #001A2B.
void ChartWindow::set_caption(const QString& path) {
  if (result_.has_logger) {
    setWindowTitle(QString::asprintf("%s - Logger: #%06X - File: '", VIEWER_TITLE, result_.serial) +
                   path + "'");
  } else {
    // Both texts go into one arg() call, so a "%1" within the path is not taken for a place
    // marker.
    setWindowTitle(QString("%1 - File: '%2'").arg(VIEWER_TITLE, path));
  }
}

// Brings window and chart to the state without a file; the constructor uses it as well as each
// load. The list's signals are blocked because every new item and check mark would otherwise run
// ChannelListClickCheck on a half-built list.
void ChartWindow::reset_for_load() {
  QSignalBlocker block(ui->ChannelList);
  ui->ChannelList->clear();
  auto* paper = new QListWidgetItem("Paper", ui->ChannelList);
  paper->setFlags(paper->flags() | Qt::ItemIsUserCheckable);
  paper->setCheckState(Qt::Checked);
  auto* events = new QListWidgetItem("Events", ui->ChannelList);
  events->setFlags(events->flags() | Qt::ItemIsUserCheckable);
  // Agrees with show_loaded, which hides the events unless told otherwise.
  events->setCheckState(Qt::Unchecked);
  ui->Chart->reset();
  ui->Chart->set_grid_visible(true);
  result_ = CsvResult();
  // The caption names a file only once it is shown.
  setWindowTitle(VIEWER_TITLE);
  apply_chart_color(*ui->Chart, settings_);
  alarm_timer_.stop();
  ui->actionAlarm->setVisible(false);
}

void ChartWindow::add_channel_items() {
  QSignalBlocker block(ui->ChannelList);
  for (size_t i = 0; i < result_.channels.size(); ++i) {
    const ChannelStats& c = result_.channels[i];
    if (!c.present) continue;
    auto* item = new QListWidgetItem(file_text(c.name), ui->ChannelList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(c.visible ? Qt::Checked : Qt::Unchecked);
    QPixmap swatch(12, 12);
    // The same lookup that show_loaded uses for the chart, so swatch and curve have the same
    // colour.
    swatch.fill(series_color(settings_, int(i)));
    item->setIcon(QIcon(swatch));
  }
}

// The event loop goes on running during a load, so the controls are switched off to keep handlers
// away from a chart that is being refilled.
void ChartWindow::set_busy(bool busy) {
  loading_ = busy;
  menuBar()->setEnabled(!busy);
  ui->toolBar->setEnabled(!busy);
  ui->ChannelList->setEnabled(!busy);
  ui->Chart->setEnabled(!busy);
}

// Returns the reader's code. With any code but CSV_OK, chart and channel list stay empty, result_
// stays reset and view_load decides what the text list shows.
int ChartWindow::csv_load(const QString& path) {
  text_model_.clear();
  reset_for_load();
  // A load that fails must not leave the previous file's figures standing.
  set_panel(0, QString());
  // A fresh file: the fixed work file and the last list may still use the old one.
  std::remove(work_.own().c_str());
  set_busy(true);
  // closeEvent sets this flag and nothing else clears it; left standing, it would stop the next
  // load at its first progress call.
  cancel_ = false;
  LoadOutcome out = load_in_background(text_of(path), work_.own(), cancel_, [this](int percent) {
    set_panel(1, QString("Loading... %1 %").arg(percent));
  });
  set_busy(false);
  set_panel(1, QString());
  CsvResult& r = out.result;
  // The summary is shown only when the file was read to its end, which includes a file without
  // data.
  bool reached_end = r.code == CSV_OK || r.code == CSV_EMPTY;
  if (reached_end) set_panel(0, QString::fromStdString(r.summary()));
  // The text goes in as an argument, not as the format, so a percent sign from the file does no
  // harm.
  for (const CsvMessage& m : r.shown_messages()) message_box(m.level, "%s", m.text.c_str());
  if (r.code != CSV_OK) return r.code;

  // r refers to out.result and is spent after this move; out.data is a separate member and is
  // moved on below.
  result_ = std::move(r);
  // Has to come before show_loaded and add_channel_items, which both take the visible flags from
  // the channels.
  if (settings_.axes_per_unit) hide_housekeeping(result_.channels);
  set_caption(path);
  show_loaded(*ui->Chart, std::move(out.data), result_, settings_);
  add_channel_items();
  work_.publish();
  // The list reads the work file that was handed to the loader as its work_path, not the CSV file
  // itself.
  text_model_.open(QString::fromStdString(work_.own()));
  return CSV_OK;
}

// Returns 0 when the file is in the chart, else -1. A call during a running load is refused before
// anything is changed.
int ChartWindow::view_load(const QString& path) {
  if (loading_) return -1;
  path_ = path;
  open_dir_ = path;  // the open dialog starts with this file selected
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ui->actionAssoc->setEnabled(false);
  if (path.endsWith(".csv", Qt::CaseInsensitive)) ui->actionAssoc->setEnabled(true);
  int r = csv_load(path);
  ui->Chart->zoom_reset();
  if (r != CSV_OK) {
    if (QFileInfo::exists(path)) {
      // After a failed load the list shows the raw file, so the user can still look at what could
      // not be charted.
      text_model_.open(path);
    } else {
      text_model_.clear();
    }
  }
  ui->Chart->replot();
  QApplication::restoreOverrideCursor();
  if (activate_pending_) {
    // Cleared before the call, so the question that was put off during the load is asked once.
    activate_pending_ = false;
    FormActivate();
  }
  return r == CSV_OK ? 0 : -1;
}

void ChartWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_once_) {
    shown_once_ = true;
    // The zero timer puts the first call off until control is back in the event loop, so a message
    // box does not open from within the show event. Later show events, such as after minimising,
    // do not ask again.
    QTimer::singleShot(0, this, &ChartWindow::FormActivate);
  }
}

// Asked when the window first comes up and again whenever one of its own forms (setup,
// about) closes; not after message boxes or the platform's dialogs, which would ask again
// and again.
void ChartWindow::FormActivate() {
  // Autoprint prints the file, so it waits until the file is in the chart.
  if (loading_) {
    activate_pending_ = true;
    return;
  }
  if (settings_.autoprint == AUTOPRINT_NO_PRINTER) {
    message_box(3, "Can't find default Printer:\n'%s'", settings_.printer.c_str());
  } else if (settings_.autoprint == AUTOPRINT_ON) {
    std::string text = "Autoprint Graphics on Printer '" + text_of(printer_name()) + "'?";
    if (program_side().show_box(MsgLevel::Question, "Autoprint", text, Buttons::YesNo) ==
        ANSWER_YES)
      print_graphics(false);
  }
}

void ChartWindow::closeEvent(QCloseEvent* event) {
  // A load still running sees the flag at its next progress call, where the callback returns false
  // to the reader.
  cancel_ = true;
  if (settings_.changed) settings_.write(viewer_ini_path(exe_dir_));
  // Closing a second time without further changes then writes nothing.
  settings_.changed = false;
  event->accept();
}

void ChartWindow::OpenClick() {
  QString file = dialogs_.open_file(open_dir_);
  if (file.isEmpty()) return;
  view_load(file);
}

void ChartWindow::ExitClick() {
  close();
}

void ChartWindow::AssocClick() {
  if (path_.isEmpty()) return;
  QString target = path_;
  // The desktop picks the program by extension, so a file such as "run.dat" is copied to
  // "run.dat.csv" and the copy is opened.
  if (!path_.endsWith(".csv", Qt::CaseInsensitive)) {
    // Added, not replaced: a file of the same base name beside it stays untouched.
    target = path_ + ".csv";
    if (file_copy(text_of(path_), text_of(target)) < 0) {
      message_box(3, "Can't write File '%s'", text_of(target).c_str());
      return;
    }
  }
  // The desktop's handler needs the whole path; a relative one reaches it as a bad URL.
  std::string full = text_of(QFileInfo(target).absoluteFilePath());
  if (!program_side().open_document(full))
    message_box(3, "Can't start the program associated with '%s'", full.c_str());
}

void ChartWindow::ZoomResetClick() {
  ui->Chart->zoom_reset();
  ui->Chart->replot();
}

// The stored printer comes first unless it was found missing, then the system's default, and
// PDF_PRINTER when the system has none. The result is therefore never empty.
QString ChartWindow::printer_name() const {
  if (!settings_.printer.empty() && settings_.autoprint != AUTOPRINT_NO_PRINTER)
    return QString::fromStdString(settings_.printer);
  QString def = QPrinterInfo::defaultPrinterName();
  return def.isEmpty() ? QString(PDF_PRINTER) : def;
}

// With ask set the user confirms first and may choose the PDF path; autoprint calls it without,
// having put its own question. False means declined, cancelled or failed, and only a failure
// brings a message.
bool ChartWindow::print_graphics(bool ask) {
  QString name = printer_name();
  if (ask) {
    if (settings_.printer.empty()) settings_.printer = text_of(name);
    std::string text = "OK to print Graphics?\n(Printer: '" + text_of(name) + "')";
    if (program_side().show_box(MsgLevel::Question, "Print", text, Buttons::OkCancel) != ANSWER_OK)
      return false;
  }
  if (name == PDF_PRINTER) {
    QString suggested = pdf_file_;
    if (suggested.isEmpty()) {
      // For "/data/run.7.csv" the suggestion is "/data/run.7.pdf", since only the last extension
      // is dropped. With no file loaded it is "Trendix.pdf" in the data directory.
      QFileInfo fi(path_.isEmpty() ? QString::fromStdString(data_dir_) + "/Trendix" : path_);
      suggested = fi.absolutePath() + "/" + fi.completeBaseName() + ".pdf";
    }
    // Autoprint writes beside the data without asking; the button asks where.
    QString file = ask ? dialogs_.pdf_path(suggested) : suggested;
    if (file.isEmpty()) return false;
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(file);
  } else {
    // printer_ is kept between prints, so the format is set each time; after a PDF print it would
    // otherwise still write to a file.
    printer_.setOutputFormat(QPrinter::NativeFormat);
    printer_.setPrinterName(name);
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  printer_.setPageOrientation(QPageLayout::Portrait);
  printer_.setDocName("Trendix");
  ReportInput in;
  in.printer_name = name;
  in.file_path = path_;
  in.local_time = classic_time_text();
  in.channels = result_.channels;
  in.channels_in_alarm = result_.channels_in_alarm;
  bool ok = paint_report(printer_, *ui->Chart, in);
  // Discards the job where the platform can, so that a half-painted report is not printed.
  if (!ok) printer_.abort();
  QApplication::restoreOverrideCursor();
  if (!ok) message_box(3, "Can't print on '%s'", text_of(name).c_str());
  return ok;
}

void ChartWindow::PrintClick() {
  print_graphics(true);
}

// Empty means cancelled. Printing to a file, or a printer without a name, is reported as
// PDF_PRINTER, and the file name from the dialog becomes the suggestion in print_graphics.
QString ChartWindow::choose_printer() {
  if (!dialogs_.printer_setup(printer_)) return {};
  if (printer_.outputFormat() == QPrinter::PdfFormat || printer_.printerName().isEmpty()) {
    pdf_file_ = printer_.outputFileName();
    return PDF_PRINTER;
  }
  return printer_.printerName();
}

void ChartWindow::PrinterSetupClick() {
  QString name = choose_printer();
  if (name.isEmpty()) return;
  settings_.printer = text_of(name).substr(0, PRINTER_NAME_MAX);
  // The printer is there again: autoprint goes back to what the user had set, not on.
  if (settings_.autoprint == AUTOPRINT_NO_PRINTER) settings_.autoprint = settings_.autoprint_stored;
  settings_.changed = true;
}

void ChartWindow::CopyClick() {
  // The clipboard takes ownership of the object in setMimeData, so it is not deleted here.
  auto* mime = new QMimeData;
  // Both forms are offered at once and the pasting program takes the one it can use.
  mime->setData("image/svg+xml", chart_svg(*ui->Chart, CLIPBOARD_W, CLIPBOARD_H));
  mime->setImageData(ui->Chart->toPixmap(CLIPBOARD_W, CLIPBOARD_H).toImage());
  QGuiApplication::clipboard()->setMimeData(mime);
  program_side().show_box(MsgLevel::Info, "Clipboard",
                          "Graphics copied to the Clipboard as SVG and PNG image.", Buttons::Ok);
}

void ChartWindow::SetupClick() {
  AutoprintSetup dlg(
      settings_, printer_name(), [this] { return choose_printer(); }, this);
  // Noted before the dialog runs, to compare afterwards. OK sets autoprint to on or off itself, so
  // the missing-printer state can outlast the dialog only when it was cancelled.
  bool had_no_printer = settings_.autoprint == AUTOPRINT_NO_PRINTER;
  std::string printer_before = settings_.printer;
  dialogs_.run_form(dlg);
  // A newly chosen printer ends the missing-printer state even when the dialog is cancelled.
  if (had_no_printer && settings_.autoprint == AUTOPRINT_NO_PRINTER &&
      settings_.printer != printer_before)
    settings_.autoprint = settings_.autoprint_stored;
  FormActivate();
}

void ChartWindow::ManualClick() {
  std::string manual = shared_file(exe_dir_, "QLX_Shell.pdf");
  if (!QFileInfo::exists(QString::fromStdString(manual))) {
    message_box(3, "Help File '%s' not found", manual.c_str());
    return;
  }
  open_manual(manual);
}

void ChartWindow::AboutClick() {
  // The link from the settings serves only when the directory has no link file.
  AboutBox box(QString::fromStdString(exe_dir_), QString::fromStdString(settings_.about_link),
               this);
  dialogs_.run_form(box);
  FormActivate();
}

void ChartWindow::ChannelListClickCheck(QListWidgetItem* item) {
  int row = ui->ChannelList->row(item);
  bool on = item->checkState() == Qt::Checked;
  if (row == ITEM_PAPER) {
    ui->Chart->set_grid_visible(on);
  } else if (row == ITEM_EVENTS) {
    ui->Chart->set_events_visible(on);
  } else {
    int column = row - FIRST_CHANNEL_ITEM;
    if (column < 0 || column >= ui->Chart->series_count()) return;
    ui->Chart->set_series_visible(column, on);
    // Kept in step with the chart because ChartBeforeDrawAxes hands these channels to update_bands
    // before the next drawing.
    if (size_t(column) < result_.channels.size()) result_.channels[size_t(column)].visible = on;
  }
  // The Paper item only switches the grid and leaves the value ranges alone; the other items may
  // change what the axes must cover. A range the user has zoomed to is kept.
  if (row != ITEM_PAPER) ui->Chart->rescale_unless_zoomed();
  ui->Chart->replot();
}

void ChartWindow::ChannelListRightClick(const QPoint& pos) {
  QListWidgetItem* item = ui->ChannelList->itemAt(pos);
  int row = item ? ui->ChannelList->row(item) : -1;
  // A click beside the items gives row -1. Events have no single colour to choose, as event_color
  // picks one by kind.
  if (row < 0 || row == ITEM_EVENTS) {
    program_side().beep(Beep::Default);
    return;
  }
  QColor chosen;
  if (row == ITEM_PAPER) {
    set_panel(1, "Select Background Color");
    chosen = dialogs_.pick_color(ui->Chart->chart_color(), "Select Background Color");
    if (!chosen.isValid()) return;
    ui->Chart->set_chart_color(chosen);
  } else {
    int column = row - FIRST_CHANNEL_ITEM;
    if (column >= ui->Chart->series_count()) return;
    QString name = item->text();
    QString prompt = QString("Select Color for '%1'").arg(name);
    set_panel(1, prompt);
    chosen = dialogs_.pick_color(ui->Chart->series(column)->pen().color(), prompt);
    // A cancelled dialog returns before chart, list or settings are touched.
    if (!chosen.isValid()) return;
    ui->Chart->set_series_color(column, chosen);
    ui->Chart->set_series_visible(column, true);
    if (size_t(column) < result_.channels.size()) result_.channels[size_t(column)].visible = true;
    // A series switched on again needs the axes that its values lie in.
    ui->Chart->rescale_unless_zoomed();
    QPixmap swatch(12, 12);
    swatch.fill(chosen);
    // A new icon is an item change too; read as a check it would hide the series again.
    QSignalBlocker block(ui->ChannelList);
    item->setIcon(QIcon(swatch));
  }
  if (row < int(settings_.colors.size())) settings_.colors[size_t(row)] = color_to_stored(chosen);
  {
    // The check mark is set without running ChannelListClickCheck. Its work is done by hand
    // instead: above for a series, below for the grid.
    QSignalBlocker block(ui->ChannelList);
    item->setCheckState(Qt::Checked);
  }
  if (row == ITEM_PAPER) ui->Chart->set_grid_visible(true);
  settings_.changed = true;
  ui->Chart->replot();
}

void ChartWindow::ChartMouseMove(double x, double y) {
  cursor_x_ = x;
  set_panel(1, QString::asprintf("Value = %g", y));
}

void ChartWindow::ChartClick(double x) {
  // Line n is centred on x = n and belongs to row n - 1: x = 3.2 gives long(2.7) = 2, the third
  // row. The test for a negative difference is needed because the cast cuts toward zero and would
  // turn -0.3 into row 0.
  long item = long(x - 0.5);
  if (x - 0.5 < 0 || item >= result_.lines || item >= text_model_.rowCount()) {
    program_side().beep(Beep::Default);
    return;
  }
  QModelIndex idx = text_model_.index(int(item));
  ui->TextList->setCurrentIndex(idx);
  ui->TextList->scrollTo(idx, QAbstractItemView::PositionAtCenter);
}

void ChartWindow::ChartClickSeries(int column) {
  if (column < 0 || size_t(column) >= result_.channels.size()) return;
  const ChannelStats& c = result_.channels[size_t(column)];
  const char* name = c.name.c_str();
  // u keeps the text alive for the unit pointer, which is used in all three messages.
  std::string u = c.unit();
  const char* unit = u.c_str();
  // The limits are printed only where alarm_defined is set; an alarm raises the message level from
  // 1 to 2.
  if (c.alarm_defined && c.in_alarm()) {
    message_box(2,
                "Channel %s: ***ALARM***\n\nMinimum: %g %s (Alarm Low: %g)\nMaximum: %g %s (Alarm "
                "High: %g)",
                name, c.min, unit, c.alarm_low, c.max, unit, c.alarm_high);
  } else if (c.alarm_defined) {
    message_box(1, "Channel %s:\n\nMinimum: %g %s (Alarm Low: %g)\nMaximum: %g %s (Alarm High: %g)",
                name, c.min, unit, c.alarm_low, c.max, unit, c.alarm_high);
  } else {
    message_box(1, "Channel %s:\n\nMinimum: %g %s\nMaximum: %g %s", name, c.min, unit, c.max, unit);
  }
}

// Runs before every replot, so the bands follow changed channels and axes, and the blinking starts
// or ends with the first drawing of a new result.
void ChartWindow::ChartBeforeDrawAxes() {
  ui->Chart->update_bands(result_.channels);
  if (result_.channels_in_alarm > 0) {
    // start() on a running QTimer begins its interval again, so frequent replots would keep the
    // picture from ever blinking.
    if (!alarm_timer_.isActive()) alarm_timer_.start();
  } else {
    alarm_timer_.stop();
    // The timer may have stopped while the picture was showing, so it is hidden explicitly.
    ui->actionAlarm->setVisible(false);
  }
}

void ChartWindow::AlarmTimerTimer() {
  ui->actionAlarm->setVisible(!ui->actionAlarm->isVisible());
}

}  // namespace qlx
