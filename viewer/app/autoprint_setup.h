#pragma once
// "Autoprint Setup": the printer for autoprint and whether to print on load.
#include <QDialog>
#include <functional>
#include <memory>

#include "viewer/app/viewer_settings.h"

namespace Ui {
class AutoprintSetup;
}

namespace qlx {

class AutoprintSetup : public QDialog {
  Q_OBJECT
 public:
  // `change_printer` runs the printer dialog and returns the chosen name (empty: cancelled).
  AutoprintSetup(ViewerSettings& settings, const QString& current_printer,
                 std::function<QString()> change_printer, QWidget* parent = nullptr);
  ~AutoprintSetup() override;

 private slots:
  void ChangePrinterClick();
  void OkClick();

 private:
  std::unique_ptr<Ui::AutoprintSetup> ui;
  ViewerSettings& settings_;
  std::function<QString()> change_printer_;
};

}  // namespace qlx
