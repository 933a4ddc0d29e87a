/*
 * Builds the shell's secondary windows as children of the main window and wires those that need
 * each other. The parameter dialog gets its sub-dialogs as callbacks, the settings dialog gets the
 * windows it opens, and the main window finally receives the complete set of pointers.
 */
#include "win/main/shell_windows.h"

#include "win/main/about_box.h"
#include "win/main/camera_picture_form.h"
#include "win/main/main_window.h"
#include "win/main/text_viewer_form.h"
#include "win/main/upload_type.h"
#include "win/parameters/calibration_form.h"
#include "win/parameters/network_form.h"
#include "win/parameters/parameter_form.h"
#include "win/parameters/tare_form.h"
#include "win/sensors/coefficients_form.h"
#include "win/sensors/one_wire_scan_form.h"
#include "win/sensors/two_wire_scan_form.h"
#include "win/service/band_scan_form.h"
#include "win/service/echo_test_form.h"
#include "win/service/folder_picker_form.h"
#include "win/service/settings_form.h"
#include "win/service/terminal_form.h"
#include "win/shared/progress_dialog.h"

namespace qlx {

ShellWindows create_shell_windows(TFormShell* main) {
  ShellWindows w;
  w.TerminalForm = new TTerminalForm(*main, main);
  // Registered before the other windows are built, so the terminal is already set while their
  // constructors run.
  set_terminal(w.TerminalForm);
  w.AboutBox = new TAboutBox(main);
  w.RssiForm = new TRssiForm(main->driver(), main);
  w.Transfer = new TTransfer(main->driver(), main);
  w.GSMSetup = new TGSMSetup(main);
  w.Cali2Form = new TCali2Form(main);
  w.ParameterForm = new TParameterForm(main);
  w.TaraForm = new TTaraForm(*main, main);
  w.UploadType = new TUploadType(main);
  w.ViewForm = new TViewForm(main);
  w.SettingsForm = new TSettingsForm(*main, main);
  w.EchoDlg = new TEchoDlg(main->driver(), main);
  w.PathSelForm = new TPathSelForm(main);
  w.CoefficientsForm = new TCoefficientsForm(main);
  w.CamForm = new TCamForm(main);
  w.W2Scan = new TW2Scan(*main, main);
  w.DsScan = new TDsScan(*main, main);
  // The sub-dialogs of the parameter dialog, each on the set being edited.
  w.ParameterForm->network_dialog = [gsm = w.GSMSetup](DNode& d) { return gsm->run(d) == 1; };
  // The lambdas copy the form pointers instead of referring to w, a local that is gone when they
  // are called. A run() result of 1 becomes true.
  w.ParameterForm->cali_dialog = [cali = w.Cali2Form](DNode& d, int ch) {
    return cali->run(d, ch) == 1;
  };
  w.ParameterForm->tare_dialog = [tara = w.TaraForm, main](DNode& d, int ch) {
    // The remote mode is read when the dialog opens, not when it is wired here.
    return tara->run(d, ch, main->state().remote.remote_mode) == 1;
  };
  w.ParameterForm->scan_dialog = [w2 = w.W2Scan, ds = w.DsScan](DNode& d, int, bool one_wire) {
    // The channel index is ignored: a scan works on the whole set.
    return (one_wire ? ds->run(d) : w2->run(d)) == 1;
  };

  w.SettingsForm->attach(w.TerminalForm, w.EchoDlg, w.PathSelForm,
                         [main] { main->TCPButtonClick(); });
  main->attach(w);
  return w;
}

}  // namespace qlx
