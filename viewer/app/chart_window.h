#pragma once
// The viewer's window: the channel list, the chart, the list of the work file, printing,
// the clipboard and the settings.
#include <QMainWindow>
#include <QPrinter>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

#include "viewer/app/viewer_settings.h"
#include "viewer/app/work_file_model.h"
#include "viewer/app/work_files.h"
#include "viewer/csv/csv_types.h"

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QListView;

namespace Ui {
class ChartWindow;
}

namespace qlx {

class TrendPlot;

// The platform dialogs the window uses; tests replace them to answer in advance.
struct ViewerDialogs {
  // An invalid colour means cancelled.
  std::function<QColor(const QColor& initial, const QString& title)> pick_color;
  // Empty means cancelled.
  std::function<QString(const QString& dir)> open_file;
  // True when a printer was chosen.
  std::function<bool(QPrinter& printer)> printer_setup;
  // Where a PDF print goes; empty means cancelled.
  std::function<QString(const QString& suggested)> pdf_path;
  // Runs one of the window's own forms (setup, about) modally.
  std::function<void(QDialog& dialog)> run_form;
};

// Printing into a PDF file counts as a printer of this name.
inline constexpr const char* PDF_PRINTER = "PDF file";

class ChartWindow : public QMainWindow {
  Q_OBJECT
 public:
  // `exe_dir` holds the settings file, the work files, the manual and the about files.
  ChartWindow(const std::string& exe_dir, const std::string& data_dir, QWidget* parent = nullptr);
  ~ChartWindow() override;

  // Loads a file into the window: 0, or -1 when loading failed.
  int view_load(const QString& path);

  ViewerDialogs& dialogs() { return dialogs_; }
  ViewerSettings& settings() { return settings_; }
  TrendPlot* chart() const;
  QListWidget* channel_list() const;
  QListView* text_list() const;
  WorkFileModel& text_model() { return text_model_; }
  const CsvResult& loaded() const { return result_; }
  QString panel_text(int panel) const;
  bool alarm_picture_visible() const;
  bool assoc_enabled() const;
  bool alarm_timer_running() const { return alarm_timer_.isActive(); }
  const WorkFiles& work_files() const { return work_; }
  // The printer that prints now: the stored one, else the system's default, else PDF.
  QString printer_name() const;
  // Prints the report page; `ask` asks for confirmation first. False when nothing printed.
  bool print_graphics(bool ask);

 public slots:
  void FormActivate();
  void OpenClick();
  void ExitClick();
  void AssocClick();
  void ZoomResetClick();
  void PrintClick();
  void PrinterSetupClick();
  void CopyClick();
  void SetupClick();
  void ManualClick();
  void AboutClick();
  void ChannelListClickCheck(QListWidgetItem* item);
  void ChannelListRightClick(const QPoint& pos);
  void ChartMouseMove(double x, double y);
  void ChartClick(double x);
  void ChartClickSeries(int column);
  void ChartBeforeDrawAxes();
  void AlarmTimerTimer();
  void TimeAxisClick(bool on);
  void AxesPerUnitClick(bool on);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QAction* time_axis_action_ = nullptr;
  QAction* unit_axes_action_ = nullptr;
  int csv_load(const QString& path);
  void reset_for_load();
  void add_channel_items();
  void set_caption(const QString& path);
  void set_panel(int panel, const QString& text);
  void set_busy(bool busy);
  QString choose_printer();
  void install_default_dialogs();

  std::unique_ptr<Ui::ChartWindow> ui;
  QLabel* panels_[2];
  std::string exe_dir_, data_dir_;
  ViewerSettings settings_;
  ViewerDialogs dialogs_;
  WorkFiles work_;
  WorkFileModel text_model_;
  QPrinter printer_;
  QString pdf_file_;  // last PDF chosen in the printer dialog
  QTimer alarm_timer_;
  QString path_;
  QString open_dir_;
  CsvResult result_;
  double cursor_x_ = 0;
  bool shown_once_ = false;
  bool loading_ = false;
  bool activate_pending_ = false;  // asked for while a file was loading
  std::atomic<bool> cancel_{false};
};

}  // namespace qlx
