/*
 * Builds the form's controls, and frees the Ui object explicitly because it is no child widget.
 */
#include "win/settings_form.h"

#include "ui_settings_form.h"

namespace qlx {

TSettingsForm::TSettingsForm(QWidget* parent) : QDialog(parent), ui(new Ui::TSettingsForm) {
  ui->setupUi(this);
}

TSettingsForm::~TSettingsForm() {
  delete ui;
}

}  // namespace qlx
