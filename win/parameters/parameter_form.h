#pragma once
// The parameter dialog: edits a parameter set in place, area by area, from the field tables.
// Opening takes a copy of the whole set; leaving it other than by Transfer (or Save) puts
// that copy back, whatever the sub-dialogs changed meanwhile.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "common/formats/d_node.h"
#include "common/formats/form_fields.h"
#include "common/formats/remote_flags.h"

class QLabel;
class QLineEdit;
class QComboBox;
class QCheckBox;
class QGridLayout;
class QBoxLayout;
namespace Ui {
class TParameterForm;
}

namespace qlx {

class RuleAsk;

class TParameterForm : public QDialog {
  Q_OBJECT

 public:
  explicit TParameterForm(QWidget* parent = nullptr);
  ~TParameterForm() override;

  // Fills the dialog from `node` and shows it modally; `node` and `rf` are edited in place.
  // Returns `transferred`.
  int run(DNode& node, RemoteFlags& rf);
  // Fills without showing (run does this first); for tests and benchmarks with open().
  void fill(DNode& node, RemoteFlags& rf);
  int transferred = 0;
  int error_count() const { return errors_; }
  int current_channel() const { return current_; }

  // The sub-dialogs, each on the set being edited; true when it ended with OK. Unset: the
  // button does nothing.
  std::function<bool(DNode&)> network_dialog;
  std::function<bool(DNode&, int channel)> cali_dialog, tare_dialog;
  // The sensor scan; ds: the 1-wire temperature scan (type 155), else the 2-wire scan. True
  // when it changed the set.
  std::function<bool(DNode&, int channel, bool ds)> scan_dialog;
  // The text file of "Write Par..." (save) and "Read Par..."; empty when cancelled.
  std::function<std::string(bool save)> choose_text_file;
  // Questions and messages of the rules; program_side's boxes unless set.
  RuleAsk* rule_ask = nullptr;

 public slots:
  void TransferClick();
  void WriteParClick();
  void ReadParClick();
  void NetworkClick();
  void ReplaceClick();
  void ChannelSpinChange(int value);
  void TypeListChange(int index);
  void CachedCheckClick();
  void ScaleEditChange();
  void CaliClick();
  void TareClick();
  void ScanClick();
  void done(int r) override;

 private:
  struct Control {
    const FormField* f = nullptr;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QComboBox* combo = nullptr;  // unit list, item list or type list
    QCheckBox* check = nullptr;
    QWidget* widget() const;
    void set_visible(bool v) const;
  };

  void build_controls(const FormField* rows, size_t n, std::vector<Control>& out);
  void place(Control& c, QGridLayout* grid, QBoxLayout* checks);
  FieldValue value_of(const Control& c) const;
  void put(const Control& c, const FieldValue& v);
  void fill_globals();
  void store_globals();
  void show_channel(int n);
  void store_channel();
  void show_float_edits();
  void changed();
  // A shown field whose text cannot be stored: told in a box and the status line, the field
  // gets the focus; true when one was found.
  bool refused(const std::vector<Control>& controls);
  // The user's note of a store's correction: status line and the field's tool tip.
  void note_correction(const Control& c, const std::string& typed, const std::string& now);
  void show_notes();
  int validate();
  bool store_all();
  RuleAsk& ask();
  Control* control(const char* name);

  Ui::TParameterForm* ui;
  std::vector<Control> globals_, channels_;
  DNode* node_ = nullptr;
  RemoteFlags* rf_ = nullptr;
  DNode snapshot_;
  RemoteFlags rf_snapshot_;
  int errors_ = 0;
  int current_ = -1;
  std::vector<uint32_t> types_;
  uint32_t caps_ = 0;       // of the type selected
  uint32_t fill_caps_ = 0;  // of the type the channel area was filled for
  bool battery_editable_ = false;
  bool filling_ = false;
  QLabel* status_ = nullptr;  // what the last store corrected or refused
  std::vector<std::string> notes_;
};

}  // namespace qlx
