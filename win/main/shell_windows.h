#pragma once
// Every window of the shell, created once at program start and kept for the whole run.
class QWidget;

namespace qlx {

class TFormShell;
class TTerminalForm;
class TAboutBox;
class TRssiForm;
class TTransfer;
class TGSMSetup;
class TCali2Form;
class TParameterForm;
class TTaraForm;
class TUploadType;
class TViewForm;
class TSettingsForm;
class TEchoDlg;
class TPathSelForm;
class TCoefficientsForm;
class TCamForm;
class TW2Scan;
class TDsScan;

struct ShellWindows {
  TTerminalForm* TerminalForm = nullptr;
  TAboutBox* AboutBox = nullptr;
  TRssiForm* RssiForm = nullptr;
  TTransfer* Transfer = nullptr;
  TGSMSetup* GSMSetup = nullptr;
  TCali2Form* Cali2Form = nullptr;
  TParameterForm* ParameterForm = nullptr;
  TTaraForm* TaraForm = nullptr;
  TUploadType* UploadType = nullptr;
  TViewForm* ViewForm = nullptr;
  TSettingsForm* SettingsForm = nullptr;
  TEchoDlg* EchoDlg = nullptr;
  TPathSelForm* PathSelForm = nullptr;
  TCoefficientsForm* CoefficientsForm = nullptr;
  TCamForm* CamForm = nullptr;
  TW2Scan* W2Scan = nullptr;
  TDsScan* DsScan = nullptr;
};

// Creates the windows after the main window, in their fixed order, owned by it.
ShellWindows create_shell_windows(TFormShell* main);

}  // namespace qlx
