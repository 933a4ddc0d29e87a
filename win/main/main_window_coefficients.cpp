// The main window around the coefficients dialog: "Coefficients..." and the serial number
// that follows.
#include <cstdio>

#include "common/formats/readout_decoder.h"
#include "ui_main_window.h"
#include "win/main/main_window.h"
#include "win/sensors/coefficients_form.h"
#include "workflows/coefficients.h"

namespace qlx {

void TFormShell::CoefficientsClick() {
  if (!windows_.CoefficientsForm) return;
  const uint32_t serial0 = uint32_t(st_.current_serial) & 0xFFFFFFu;
  // The correction of coefficient 1 starts from the last value of slot 0, as a number: its
  // text may carry a decimal comma.
  const Decoder& dec = decoder();
  double actual = 0;
  bool has_actual = dec.slot[0].reading(actual);
  QString actual_text;
  if (has_actual) {
    char text[64];
    text[dec.format_value(0, text)] = 0;
    actual_text = QString::fromLatin1(text);
  }
  if (windows_.CoefficientsForm->run(par_state().d_node, has_actual, actual, actual_text) != 1)
    return;
  coefficients_write(*this, serial0);
  if (uint32_t(st_.current_serial) != serial0) {
    char title[48];
    std::snprintf(title, sizeof title, "Current Device: %02X:#%06X", st_.current_net & 0xFF,
                  unsigned(st_.current_serial) & 0xFFFFFFu);
    ui->HistoryFrame->setTitle(title);
  }
  Enabler();
}

}  // namespace qlx
