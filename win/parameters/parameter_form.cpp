/*
 * Edits a whole parameter set: global fields, one channel at a time and, through callbacks, the
 * network, calibration, tare and scan dialogs. Two field tables drive it: build_controls makes a
 * control per row, form_fill and put show a value, value_of and form_store bring it back. Edits go
 * straight into the caller's set, so fill() takes a snapshot that done() restores unless the
 * dialog was accepted. Changing the channel stores the one being left, and Transfer stores and
 * validates everything before closing.
 */
#include "win/parameters/parameter_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "common/core/log.h"
#include "common/core/time98.h"
#include "common/formats/battery_bits.h"
#include "common/formats/field_convert.h"
#include "common/formats/number_text.h"
#include "common/formats/par_text.h"
#include "common/formats/param_rules.h"
#include "common/formats/vp_help.h"
#include "ui_parameter_form.h"
#include "win/shared/history.h"
#include "workflows/shell_state.h"

namespace qlx {
namespace {

// The first two are tested against visbits, the last against hk_bitmask. The bus group appears
// when at least one of its four bits is set.
constexpr uint32_t VIS_TEXT_FILES = 0x0080;
constexpr uint32_t VIS_BUS_GROUP = 0x1860;
constexpr uint32_t HK_BATTERY = 0x20;

// A list is one string with bars between the entries: "a|b|c" gives three. A null pointer gives a
// single empty entry.
QStringList items_of(const char* items) {
  return QString::fromLatin1(items ? items : "").split('|');
}

// The colour of a box whose state deserves a second look, whoever set it.
void set_cue(QCheckBox* box, FormCue cue) {
  const char* colour = nullptr;
  bool on = box->isChecked();
  switch (cue) {
    case CUE_RED_UNCHECKED:
      colour = on ? nullptr : "red";
      break;
    case CUE_YELLOW_UNCHECKED:
      colour = on ? nullptr : "yellow";
      break;
    case CUE_AQUA_CHECKED:
      colour = on ? "aqua" : nullptr;
      break;
    default:
      return;
  }
  // An empty style sheet takes an earlier colour away again.
  box->setStyleSheet(colour ? QString("QCheckBox { background-color: %1; }").arg(colour)
                            : QString());
}

void set_base_colour(QLineEdit* e, QPalette::ColorRole role) {
  QPalette p = e->palette();
  // The colour comes from the application's palette, not from the edit's own, which an earlier
  // call may have changed.
  p.setColor(QPalette::Base, QApplication::palette(e).color(role));
  e->setPalette(p);
}

}  // namespace

QWidget* TParameterForm::Control::widget() const {
  // A period has an edit and a unit box inside a common parent. Returning that parent lets both be
  // placed, hidden and disabled together, so this test must come first.
  if (f->kind == FK_PERIOD) return edit->parentWidget();
  if (check) return check;
  if (combo && !edit) return combo;
  return edit;
}

void TParameterForm::Control::set_visible(bool v) const {
  // Check boxes carry their own caption and have no separate label.
  if (label) label->setVisible(v);
  widget()->setVisible(v);
}

TParameterForm::TParameterForm(QWidget* parent) : QDialog(parent), ui(new Ui::TParameterForm) {
  ui->setupUi(this);
  size_t n = 0;
  const FormField* rows = global_fields(&n);
  // The controls must exist before the lookups by name further down. Each keeps a pointer to its
  // table row, so the tables have to outlive the dialog.
  build_controls(rows, n, globals_);
  rows = channel_fields(&n);
  build_controls(rows, n, channels_);
  ui->AlarmPicture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16));
  ui->ACButton->hide();
  ui->ExtrasButton->hide();
  ui->ChannelHead->addStretch(1);
  ui->BatPercentEdit->setObjectName("BatPercentEdit");
  status_ = new QLabel(this);
  status_->setObjectName("StatusLabel");
  status_->setWordWrap(true);
  ui->FormLayout->addWidget(status_);

  connect(ui->TransferButton, &QPushButton::clicked, this, &TParameterForm::TransferClick);
  connect(ui->CancelButton, &QPushButton::clicked, this, &TParameterForm::reject);
  connect(ui->WriteParButton, &QPushButton::clicked, this, &TParameterForm::WriteParClick);
  connect(ui->ReadParButton, &QPushButton::clicked, this, &TParameterForm::ReadParClick);
  connect(ui->NetworkButton, &QPushButton::clicked, this, &TParameterForm::NetworkClick);
  connect(ui->ReplaceButton, &QPushButton::clicked, this, &TParameterForm::ReplaceClick);
  connect(ui->ChannelSpin, &QSpinBox::valueChanged, this, &TParameterForm::ChannelSpinChange);
  connect(ui->CaliButton, &QPushButton::clicked, this, &TParameterForm::CaliClick);
  connect(ui->TareButton, &QPushButton::clicked, this, &TParameterForm::TareClick);
  connect(ui->ScanButton, &QPushButton::clicked, this, &TParameterForm::ScanClick);
  // textEdited, like clicked and activated below, reacts to the user only, so filling the controls
  // does not enable Transfer.
  connect(ui->BatPercentEdit, &QLineEdit::textEdited, this, [this] { changed(); });
  for (QCheckBox* b : {ui->ClearLoggerCheck, ui->ClearPendingCheck})
    connect(b, &QCheckBox::clicked, this, [this] { changed(); });
  // Types get their own handler, because a new type changes which channel fields are shown.
  if (Control* t = control("TypeList"))
    connect(t->combo, &QComboBox::activated, this, &TParameterForm::TypeListChange);
  if (Control* c = control("CachedCheck"))
    connect(c->check, &QCheckBox::clicked, this, &TParameterForm::CachedCheckClick);
  for (const char* name : {"ScaleOffsetEdit", "MultiEdit"}) {
    if (Control* c = control(name))
      connect(c->edit, &QLineEdit::textEdited, this, &TParameterForm::ScaleEditChange);
  }
}

TParameterForm::~TParameterForm() {
  delete ui;
}

void TParameterForm::build_controls(const FormField* rows, size_t n, std::vector<Control>& out) {
  for (size_t i = 0; i < n; ++i) {
    const FormField& f = rows[i];
    Control c;
    c.f = &f;
    QString name = QString::fromLatin1(f.name);
    QString tip = QString::fromLatin1(f.hint ? f.hint : "");
    switch (f.kind) {
      case FK_CHECK:
        c.check = new QCheckBox(QString::fromLatin1(f.caption), this);
        c.check->setObjectName(name);
        c.check->setToolTip(tip);
        connect(c.check, &QCheckBox::clicked, this, [this] { changed(); });
        if (f.cue != CUE_NONE) {
          QCheckBox* box = c.check;
          // toggled also follows changes made by the program, so the colour is right whoever set
          // the box.
          connect(box, &QCheckBox::toggled, this, [box, cue = f.cue] { set_cue(box, cue); });
        }
        break;
      case FK_LIST:
      case FK_TYPE:
        c.combo = new QComboBox(this);
        c.combo->setObjectName(name);
        c.combo->setToolTip(tip);
        // A type list stays empty here; show_channel fills it for the channel being shown.
        if (f.kind == FK_LIST) {
          c.combo->addItems(items_of(f.items));
          connect(c.combo, &QComboBox::activated, this, [this] { changed(); });
        }
        break;
      default: {
        c.edit = new QLineEdit(this);
        c.edit->setObjectName(name);
        c.edit->setToolTip(tip);
        if (f.kind == FK_TEXT || f.kind == FK_CHAR) c.edit->setMaxLength(int(f.max));
        // Typing again takes back the note of a correction from the field's tool tip.
        connect(c.edit, &QLineEdit::textEdited, this, [this, e = c.edit, tip] {
          e->setToolTip(tip);
          changed();
        });
        if (f.kind == FK_PERIOD) {
          auto* box = new QWidget(this);
          auto* h = new QHBoxLayout(box);
          h->setContentsMargins(0, 0, 0, 0);
          c.combo = new QComboBox(box);
          // replace() changes name itself, which is fine because the edit already has its object
          // name and name is not used again.
          c.combo->setObjectName(name.replace("Edit", "Unit"));
          for (const char* u : PERIOD_UNITS) c.combo->addItem(u);
          c.combo->setToolTip(tip);
          c.edit->setParent(box);
          h->addWidget(c.edit, 1);
          h->addWidget(c.combo);
          connect(c.combo, &QComboBox::activated, this, [this] { changed(); });
        }
      }
    }
    if (f.kind != FK_CHECK) {
      c.label = new QLabel(QString::fromLatin1(f.caption), this);
      // The buddy is the edit where there is one, otherwise the list.
      c.label->setBuddy(c.edit ? static_cast<QWidget*>(c.edit) : c.combo);
    }
    QGridLayout* grid = f.area == FA_BUS       ? ui->BusGrid
                        : f.area == FA_CHANNEL ? ui->ChannelGrid
                                               : ui->GlobalGrid;
    QBoxLayout* checks = f.area == FA_CHANNEL ? ui->ChannelChecks : ui->GlobalChecks;
    place(c, grid, checks);
    out.push_back(c);
  }
  // Told apart by address, so the parameter set line is added once, with the global fields.
  if (&out == &globals_) {
    auto* caption = new QLabel("Parameter Set:", this);
    auto* value = new QLabel(this);
    value->setObjectName("ParSetLabel");
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui->GlobalGrid->addWidget(caption, 4, 2);
    ui->GlobalGrid->addWidget(value, 4, 3);
  }
}

void TParameterForm::place(Control& c, QGridLayout* grid, QBoxLayout* checks) {
  const FormField& f = *c.f;
  if (f.kind == FK_CHECK) {
    // Rows of boxes below the grid, one layout per row, in the table's order.
    QString row_name = QString("%1Row%2").arg(checks->objectName()).arg(f.row);
    // Looked up by name, such as the checks layout's name followed by "Row11", so later boxes of
    // the same row join the layout made for the first.
    auto* row = checks->findChild<QHBoxLayout*>(row_name);
    if (!row) {
      row = new QHBoxLayout;
      row->setObjectName(row_name);
      if (f.row == 11) row->addWidget(new QLabel("Log HK:", this));
      checks->addLayout(row);
      row->addStretch(1);
    }
    // The last item of a row is its stretch. Inserting just before it keeps the boxes to the left
    // and in table order, after the caption if there is one.
    row->insertWidget(row->count() - 1, c.check);
    return;
  }
  int span = f.kind == FK_TYPE || f.kind == FK_XBYTES ? 3 : 1;
  // Each table column takes two grid columns, label and field: column 1 uses grid columns 2 and 3.
  // A span of 3 lets a wide field in column 0 reach the right edge.
  grid->addWidget(c.label, f.row, f.col * 2);
  grid->addWidget(c.widget(), f.row, f.col * 2 + 1, 1, span);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
}

// Searches the global fields first, then the channel fields, and returns null for an unknown name.
// The pointer stays good because the lists no longer grow after construction.
TParameterForm::Control* TParameterForm::control(const char* name) {
  for (auto* list : {&globals_, &channels_}) {
    for (Control& c : *list) {
      if (std::strcmp(c.f->name, name) == 0) return &c;
    }
  }
  return nullptr;
}

FieldValue TParameterForm::value_of(const Control& c) const {
  FieldValue v;
  if (c.edit) v.text = c.edit->text().toStdString();
  if (c.combo) v.index = c.combo->currentIndex();
  if (c.check) v.checked = c.check->isChecked();
  // isHidden() reports the widget's own state, so a field counts as shown even while the dialog is
  // not on the screen.
  v.shown = !c.widget()->isHidden();
  v.enabled = c.widget()->isEnabled();
  return v;
}

void TParameterForm::put(const Control& c, const FieldValue& v) {
  if (c.edit) c.edit->setText(QString::fromStdString(v.text));
  if (c.combo && c.f->kind == FK_LIST) {
    // A stored value the list does not offer is shown as an entry of its own and kept.
    c.combo->clear();
    c.combo->addItems(items_of(c.f->items));
    // With three entries and a stored 7, a fourth entry is added and selected. A negative value is
    // handled the same way.
    if (v.index < 0 || v.index >= c.combo->count())
      c.combo->addItem(QString::fromStdString(unlisted_text(uint32_t(v.index))));
    c.combo->setCurrentIndex(v.index >= 0 && v.index < c.combo->count() ? v.index
                                                                        : c.combo->count() - 1);
  } else if (c.combo && c.f->kind != FK_TYPE) {
    // This is the unit of a period. Types are left out because show_channel selects them itself.
    c.combo->setCurrentIndex(v.index);
  }
  if (c.check) {
    c.check->setChecked(v.checked);
    // setChecked emits toggled only when the state changes, so the colour is also set directly.
    set_cue(c.check, c.f->cue);
  }
}

RuleAsk& TParameterForm::ask() {
  // The default asker is made once and used while rule_ask is not set.
  static SideRuleAsk side;
  return rule_ask ? *rule_ask : side;
}

bool TParameterForm::refused(const std::vector<Control>& controls) {
  // The channel area holds nothing to store while no channel is shown.
  if (&controls == &channels_ && (node_->os.anz_lkan == 0 || current_ < 0)) return false;
  for (const Control& c : controls) {
    // The first field with a reason against it ends the search: the reason goes to the status line
    // and a message box, the field gets the focus, and nothing has been stored by this method.
    std::string why = form_refusal(*c.f, value_of(c));
    if (why.empty()) continue;
    status_->setText(QString::fromStdString(why));
    message_box(3, "%s", why.c_str());
    c.edit->setFocus();
    c.edit->selectAll();
    return true;
  }
  // The battery percentage is not in the field table, so it needs its own check, and only while
  // the user may edit it.
  if (&controls == &globals_ && battery_editable_ &&
      !int_text_has_number(ui->BatPercentEdit->text().toStdString(), 10)) {
    std::string why = not_a_number_text("%", ui->BatPercentEdit->text().toStdString());
    status_->setText(QString::fromStdString(why));
    message_box(3, "%s", why.c_str());
    ui->BatPercentEdit->setFocus();
    return true;
  }
  return false;
}

void TParameterForm::note_correction(const Control& c, const std::string& typed,
                                     const std::string& now) {
  std::string note = form_correction_text(*c.f, typed, now);
  // The note is kept twice: at the field, and in notes_ for the status line.
  c.edit->setToolTip(QString::fromStdString(note));
  notes_.push_back(note);
}

void TParameterForm::show_notes() {
  std::string text;
  // Two notes give "Corrected: first; second". Without notes the status line is cleared.
  for (const std::string& n : notes_) text += (text.empty() ? "Corrected: " : "; ") + n;
  status_->setText(QString::fromStdString(text));
}

void TParameterForm::changed() {
  // Filling must not look like an edit, or Transfer would be enabled in an untouched dialog.
  if (!filling_) ui->TransferButton->setEnabled(true);
}

int TParameterForm::run(DNode& node, RemoteFlags& rf) {
  fill(node, rf);
  // The keyboard starts in the first edit the user can change, not in a read-only field.
  for (Control& c : globals_) {
    if (c.edit && !c.widget()->isHidden()) {
      c.edit->setFocus();
      break;
    }
  }
  exec();
  // transferred is 1 only after TransferClick has accepted the dialog.
  return transferred;
}

void TParameterForm::fill(DNode& node, RemoteFlags& rf) {
  notes_.clear();
  status_->clear();
  for (auto* list : {&globals_, &channels_})
    for (Control& c : *list)
      if (c.edit) c.edit->setToolTip(QString::fromLatin1(c.f->hint ? c.f->hint : ""));
  node_ = &node;
  rf_ = &rf;
  // Taken before any control can write to the set; validation also compares against it.
  snapshot_ = node;
  rf_snapshot_ = rf;
  fill_globals();
  // With no current channel, show_channel does not store the controls first; they still hold the
  // previous set's values.
  current_ = -1;
  show_channel(0);
  ui->TransferButton->setEnabled(false);
  transferred = 0;
}

void TParameterForm::fill_globals() {
  filling_ = true;
  const DNode& d = *node_;
  char title[128];
  if (rf_->remote_mode) {
    std::snprintf(title, sizeof title, "Global Parameters for: #%06X (*** REMOTE - %s ***)",
                  d.os.serno, SHELL_TITLE);
  } else {
    std::snprintf(title, sizeof title, "Global Parameters for: #%06X", d.os.serno);
  }
  setWindowTitle(title);
  ui->TransferButton->setText(rf_->remote_mode ? "Save" : "&Transfer");
  ui->ClearLoggerCheck->setVisible(rf_->remote_mode);
  ui->ClearLoggerCheck->setChecked(rf_->remote_mode && rf_->pending_clear);
  // Offered only when there are pending parameters to clear.
  ui->ClearPendingCheck->setVisible(rf_->remote_mode && rf_->pending_par);

  for (Control& c : globals_) {
    FieldValue v;
    // The channel index 0 is a filler here, as these fields belong to the whole set.
    form_fill(d, *c.f, 0, v);
    put(c, v);
    c.set_visible(form_visible(d, *c.f, 0, 0));
  }
  ui->BusGroup->setVisible((d.os.visbits & VIS_BUS_GROUP) != 0);
  bool files = (d.os.visbits & VIS_TEXT_FILES) != 0;
  ui->WriteParButton->setVisible(files);
  ui->ReadParButton->setVisible(files);
  findChild<QLabel*>("ParSetLabel")->setText(QString::fromStdString(parset_text(d)));

  bool battery = (d.os.hk_bitmask & HK_BATTERY) != 0;
  for (QWidget* w :
       {static_cast<QWidget*>(ui->BatteryCaption), static_cast<QWidget*>(ui->BatteryLabel),
        static_cast<QWidget*>(ui->BatPercentEdit), static_cast<QWidget*>(ui->BatPercentLabel),
        static_cast<QWidget*>(ui->ReplaceButton)}) {
    w->setVisible(battery);
  }
  // The percentage is display only until ReplaceClick unlocks it, and store_globals skips it until
  // then.
  battery_editable_ = false;
  ui->BatPercentEdit->setReadOnly(true);
  set_base_colour(ui->BatPercentEdit, QPalette::Window);
  ui->BatPercentEdit->setText(QString::number(batbits_percent(d.gsm_etal.batbits)));
  ui->BatteryLabel->setText(QString::fromStdString(battery_date_text(d)));
  filling_ = false;
}

void TParameterForm::store_globals() {
  DNode& d = *node_;
  if (rf_->remote_mode) {
    rf_->clear_pending_req =
        ui->ClearPendingCheck->isChecked() && !ui->ClearPendingCheck->isHidden();
    rf_->clear_logger_req = ui->ClearLoggerCheck->isChecked();
  }
  for (Control& c : globals_) {
    FieldValue v = value_of(c);
    std::string before = v.text;
    int errors = 0;
    // form_store may rewrite v.text to the value it really stored; comparing with before shows
    // whether the edit needs updating.
    form_store(d, *c.f, 0, v, errors);
    // A hidden control holds what the fill put there; the user can neither see nor mend
    // a correction of it, so it is made but does not stop the transfer.
    if (v.shown) errors_ += errors;
    if (c.edit && v.text != before) {
      c.edit->setText(QString::fromStdString(v.text));
      if (v.shown) note_correction(c, before, v.text);
    }
  }
  // Without a confirmed battery change the bits keep their exact value, instead of being rebuilt
  // from the shown percentage.
  if (battery_editable_) {
    std::string text = ui->BatPercentEdit->text().toStdString();
    const std::string typed = text;
    int p = int(int_read(text, 0, 10, 100, errors_));
    ui->BatPercentEdit->setText(QString::fromStdString(text));
    if (text != typed) notes_.push_back("%: '" + typed + "' corrected to '" + text + "'");
    batbits_from_percent(d.gsm_etal.batbits, p);
    if (p > 0) message_box(1, "Reset Device to recognise partly discharged Battery!");
  }
}

// Leaves the current channel and shows channel n. The old one is checked and stored first; a
// refusal or a correction keeps the user there. TypeListChange calls this with the same channel,
// so that the new type is stored and the fields are laid out again for it.
void TParameterForm::show_channel(int n) {
  DNode& d = *node_;
  if (d.os.anz_lkan == 0) {
    ui->ChannelGroup->hide();
    return;
  }
  ui->ChannelGroup->show();
  // Moving between channels is no edit, so the button gets this state back at the end.
  bool was_enabled = ui->TransferButton->isEnabled();
  errors_ = 0;
  if (current_ >= 0) {
    if (refused(channels_)) {
      // Nothing of the channel is stored; the user stays there with what was typed.
      ui->ChannelSpin->blockSignals(true);
      ui->ChannelSpin->setValue(current_ + 1);
      ui->ChannelSpin->blockSignals(false);
      return;
    }
    notes_.clear();
    store_channel();
    show_notes();
    if (errors_ != 0) {
      program_side().beep(Beep::Stop);
      // The channel is shown again rather than left, so the user sees the corrected values.
      n = current_;
    }
  }
  int count = int(std::min<uint32_t>(d.os.anz_lkan, PAR_CHANNELS));
  if (n < 0 || n >= count) {
    program_side().beep(Beep::Default);
    // With 4 channels, 5 becomes 3 and -1 becomes 0.
    n = n < 0 ? 0 : count - 1;
  }
  current_ = n;
  filling_ = true;
  // Setting the range or value would emit valueChanged and come back here through
  // ChannelSpinChange.
  ui->ChannelSpin->blockSignals(true);
  ui->ChannelSpin->setRange(1, count);
  ui->ChannelSpin->setValue(n + 1);
  ui->ChannelSpin->blockSignals(false);

  Control* type = control("TypeList");
  types_ = type_list(d, n);
  type->combo->clear();
  int selected = -1;
  for (size_t i = 0; i < types_.size(); ++i) {
    type->combo->addItem(type_name(types_[i]));
    if (types_[i] == d.channel[n].physkan) selected = int(i);
  }
  // A stored type the list does not offer is shown as what it is, the fields laid out for
  // it, and kept unless the user picks a listed one.
  if (selected < 0) {
    type->combo->addItem(QString::fromStdString(unlisted_text(d.channel[n].physkan)));
    selected = type->combo->count() - 1;
  }
  type->combo->setCurrentIndex(selected);
  // With a single entry there is nothing to choose.
  type->combo->setEnabled(type->combo->count() > 1);
  caps_ = type_caps(d.channel[n].physkan);
  // Kept for store_channel, which must read the fields back under the layout they were filled
  // with, even if another type has been picked since.
  fill_caps_ = caps_;

  for (Control& c : channels_) {
    // The type list was filled above.
    if (c.f->kind == FK_TYPE) continue;
    FieldValue v;
    if (c.f->kind == FK_XBYTES) {
      bool missing = false;
      v.text = xbytes_show(d, n, caps_, &missing);
      if (missing) message_box(3, "No XBytes in Parameters!");
    } else {
      form_fill(d, *c.f, n, v);
    }
    put(c, v);
    c.set_visible(form_visible(d, *c.f, caps_, d.channel[n].action));
    // Makes the alarm limits editable again after a scaling change had locked them.
    if (c.edit) c.edit->setEnabled(true);
  }
  ui->ScanButton->setVisible((caps_ & (CAP_X8 | CAP_X16)) != 0);
  ui->AlarmPicture->setVisible((d.os.visbits & 0x0004) != 0);
  ui->CaliButton->setEnabled(true);
  filling_ = false;
  ui->TransferButton->setEnabled(was_enabled);
}

// Writes the shown channel's controls into the set and puts corrected texts back into the edits.
// Error counts add up in errors_, so callers reset it first.
void TParameterForm::store_channel() {
  if (node_->os.anz_lkan == 0 || current_ < 0) return;
  for (Control& c : channels_) {
    FieldValue v = value_of(c);
    std::string before = v.text;
    int errors = 0;
    form_store(*node_, *c.f, current_, v, errors, fill_caps_);
    errors_ += errors;
    if (c.edit && v.text != before) {
      c.edit->setText(QString::fromStdString(v.text));
      // A text that was merely reformatted is replaced without a note; only one counted as an
      // error gets one.
      if (errors) note_correction(c, before, v.text);
    }
  }
}

bool TParameterForm::store_all() {
  // A text that is no number is refused before anything is stored: nothing half-stored.
  if (refused(channels_) || refused(globals_)) return false;
  // Both store methods add to the count, so it starts at zero once for the two.
  errors_ = 0;
  notes_.clear();
  store_channel();
  store_globals();
  show_notes();
  // A correction stops the action once. The corrected values are now in the edits, so a second
  // click finds them in order and goes on.
  if (errors_ != 0) {
    program_side().beep(Beep::Stop);
    return false;
  }
  return true;
}

int TParameterForm::validate() {
  // The rules see the set as stored, the snapshot to compare with and the remote flags, and may
  // put questions through ask().
  return param_validate(*node_, snapshot_, *rf_, ask());
}

void TParameterForm::TransferClick() {
  if (!store_all()) return;
  // Validation works on the set, so it has to follow store_all. A refusal leaves the dialog open
  // with the stored edits.
  if (validate() != RULES_OK) return;
  transferred = 1;
  accept();
}

void TParameterForm::done(int r) {
  // Every result but Accepted gives back the set and the remote flags. node_ is null if the dialog
  // was never filled.
  if (r != QDialog::Accepted && node_) {
    *node_ = snapshot_;
    *rf_ = rf_snapshot_;
    transferred = 0;
  }
  QDialog::done(r);
}

void TParameterForm::ChannelSpinChange(int value) {
  // The spin box counts from 1, the channels from 0: a 3 shows channel index 2.
  show_channel(value - 1);
}

void TParameterForm::TypeListChange(int) {
  // Must come before changed(), because show_channel puts the Transfer button back to its earlier
  // state.
  show_channel(current_);
  changed();
}

void TParameterForm::CachedCheckClick() {
  Control* cached = control("CachedCheck");
  if (cached->check->isHidden()) return;
  // The click is not stored yet, so visibility is worked out from the state of the box instead of
  // the channel's action.
  uint32_t action = cached->check->isChecked() ? ACTION_CACHED : 0;
  for (const char* name : {"SnoEdit", "CmdEdit"}) {
    Control* c = control(name);
    c->set_visible(form_visible(*node_, *c->f, caps_, action));
  }
  changed();
}

void TParameterForm::ScaleEditChange() {
  // Alarm limits typed against the old scaling must not be stored with the new one.
  control("AlarmLowEdit")->edit->setEnabled(false);
  control("AlarmHighEdit")->edit->setEnabled(false);
  // Calibration starts from the scaling in the set, which no longer matches what is typed. The
  // button comes back when the channel is shown again.
  ui->CaliButton->setEnabled(false);
  changed();
}

// Shows the offset and multiplier a sub-dialog has just written into the set. Setting text does
// not emit textEdited, so ScaleEditChange does not run and the alarm limits are locked here as
// well.
void TParameterForm::show_float_edits() {
  for (const char* name : {"ScaleOffsetEdit", "MultiEdit"}) {
    Control* c = control(name);
    FieldValue v;
    form_fill(*node_, *c->f, current_, v);
    put(*c, v);
  }
  control("AlarmLowEdit")->edit->setEnabled(false);
  control("AlarmHighEdit")->edit->setEnabled(false);
}

void TParameterForm::CaliClick() {
  // The dialog writes directly into the set; false means nothing changed, so the edits are left as
  // they are.
  if (!cali_dialog || current_ < 0 || !cali_dialog(*node_, current_)) return;
  changed();
  show_float_edits();
  ui->CaliButton->setEnabled(true);
}

void TParameterForm::TareClick() {
  if (!tare_dialog || current_ < 0 || !tare_dialog(*node_, current_)) return;
  changed();
  show_float_edits();
  // Stays off until the channel is shown again, while a calibration leaves it on.
  ui->CaliButton->setEnabled(false);
}

void TParameterForm::ScanClick() {
  if (!scan_dialog || current_ < 0) return;
  // The scan refills the whole dialog; what is typed here goes into the set first, or the
  // refill would throw it away.
  if (refused(channels_) || refused(globals_)) return;
  errors_ = 0;
  store_channel();
  store_globals();
  // Type 155 selects the one-wire scan, other types the two-wire scan.
  bool ds = node_->channel[current_].physkan == 155;
  if (!scan_dialog(*node_, current_, ds)) return;
  // The scanned set becomes the starting point, as after reading a parameter text.
  snapshot_ = *node_;
  rf_snapshot_ = *rf_;
  fill_globals();
  // The edits still hold the values from before the scan; without this, show_channel would store
  // them over the scanned ones.
  current_ = -1;
  show_channel(0);
  ui->TransferButton->setEnabled(true);
}

void TParameterForm::NetworkClick() {
  if (network_dialog && network_dialog(*node_)) changed();
}

void TParameterForm::ReplaceClick() {
  if (!ask().ask("Battery Replaced! OK?")) return;
  battery_editable_ = true;
  ui->BatPercentEdit->setReadOnly(false);
  set_base_colour(ui->BatPercentEdit, QPalette::Base);
  ui->BatPercentEdit->setText("0");
  // The date goes into the set at once. If the dialog is cancelled, the snapshot brings the old
  // one back.
  node_->gsm_etal.LastBatChange = time98_now();
  ui->BatteryLabel->setText(QString::fromStdString(battery_date_text(*node_)));
  changed();
}

void TParameterForm::WriteParClick() {
  // The file gets only what would also pass a transfer, so storing and validating come first. The
  // dialog stays open afterwards.
  if (!store_all()) return;
  if (validate() != RULES_OK) return;
  std::string path = choose_text_file
                         ? choose_text_file(true)
                         : QFileDialog::getSaveFileName(this, "Save Parameters as Text file",
                                                        QDir::currentPath(), "Text (*.txt)")
                               .toStdString();
  // An empty path means the user cancelled the choice.
  if (path.empty()) return;
  ParState ps;
  ps.d_node = *node_;
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    message_box(3, "Can't write '%s'", path.c_str());
  } else {
    int r = par_text_write(ps, f);
    // Buffered text may reach the disk only on closing, so a failing fclose counts as a write
    // error even if the writer reported none.
    if (std::fclose(f) != 0 && r == 0) r = -1;
    if (r != 0)
      message_box(3, "Error: Write '%s'", path.c_str());
    else
      history_printf("Parameter exp.: '%s'", path.c_str());
  }
  program_side().beep(Beep::Default);
}

void TParameterForm::ReadParClick() {
  std::string path = choose_text_file
                         ? choose_text_file(false)
                         : QFileDialog::getOpenFileName(this, "Read Parameters from Text file",
                                                        QDir::currentPath(), "Text (*.txt)")
                               .toStdString();
  if (path.empty()) return;
  ParState ps;
  ps.d_node = *node_;
  // Results below 1 are failures; -22 gets a message of its own.
  int r = par_text_read(ps, path.c_str(), false);
  if (r < 1) {
    // The file was read into a copy: the set and the dialog stay as they were just before,
    // with what the user accepted or typed since the dialog opened, and Cancel still puts
    // back the set it opened with.
    if (r == -22)
      message_box(3, "No Parameter File: '%s'", path.c_str());
    else
      message_box(3, "Error(%d) in '%s'", r, path.c_str());
    program_side().beep(Beep::Default);
    return;
  }
  {
    *node_ = ps.d_node;
    DNodeGsmEtal& g = node_->gsm_etal;
    if (g.gsm_mode != 0 && ((g.gmt_offset1 + 60) % 120) - 60 == 0) {
      std::mt19937 rng(uint32_t(std::chrono::system_clock::now().time_since_epoch().count()));
      // The loop draws from -60 to 59 and repeats on 0: a raw 200 leaves 80 and gives 20, while a
      // raw 60 gives 0 and is drawn again.
      int d = 0;
      while (d == 0) d = int(rng() % 120) - 60;
      message_box(3, "INTERNET Server Balance Delay 0 secs!\nSet to %d secs ! (See 'Network')", d);
      g.gmt_offset1 += d;
    }
  }
  // A set that was read is the new starting point: Cancel afterwards keeps it.
  snapshot_ = *node_;
  rf_snapshot_ = *rf_;
  fill_globals();
  // As after a scan, the old edits must not be stored into the set just read.
  current_ = -1;
  show_channel(0);
  // show_channel restores the button's former state, but a set that was read can be transferred
  // without further edits, so it is enabled last.
  ui->TransferButton->setEnabled(true);
  program_side().beep(Beep::Default);
}

}  // namespace qlx
