/*
 * Edits the network settings of a parameter set through controls listed in two tables, one for
 * text fields and one for bits. run() takes a snapshot, fill() shows the values and remembers what
 * it showed, and store() writes back only what differs. OK stores, then has the settings checked;
 * every way of closing ends in done(), which restores the snapshot unless OK set result_.
 */
#include "win/parameters/network_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <random>

#include "common/core/log.h"
#include "common/formats/network_settings.h"
#include "ui_network_form.h"

namespace qlx {

TGSMSetup::TGSMSetup(QWidget* parent) : QDialog(parent), ui(new Ui::TGSMSetup) {
  ui->setupUi(this);
  setModal(true);
  size_t n;
  const NetField* fields = net_fields(&n);
  for (size_t i = 0; i < n; ++i) {
    Edit e{&fields[i], findChild<QLineEdit*>(fields[i].control), nullptr, {}, 0};
    if (fields[i].kind == NF_PERIOD)
      e.unit = findChild<QComboBox*>(QString(fields[i].control).replace("Edit", "Unit"));
    // textChanged also fires when the program sets the text, which is why ControlChange looks at
    // filling_.
    connect(e.edit, &QLineEdit::textChanged, this, &TGSMSetup::ControlChange);
    if (e.unit) connect(e.unit, &QComboBox::currentIndexChanged, this, &TGSMSetup::ControlChange);
    // Only secret fields are watched for focus changes.
    if (fields[i].secret) e.edit->installEventFilter(this);
    edits_.push_back(e);
  }
  const NetBit* b = net_bits(&n);
  for (size_t i = 0; i < n; ++i) {
    Bit bit{b[i].bit, findChild<QCheckBox*>(b[i].control), false};
    connect(bit.box, &QCheckBox::toggled, this, &TGSMSetup::ControlChange);
    bits_.push_back(bit);
  }
  connect(ui->DhcpCheck, &QCheckBox::toggled, this, &TGSMSetup::ControlChange);
  connect(ui->ModeCombo, &QComboBox::currentIndexChanged, this, &TGSMSetup::ControlChange);
  connect(ui->TransmitCheck, &QCheckBox::toggled, this, &TGSMSetup::TransmitCheckClick);
  connect(ui->OkBtn, &QPushButton::clicked, this, &TGSMSetup::OkClick);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &TGSMSetup::CancelClick);
}

TGSMSetup::~TGSMSetup() {
  delete ui;
}

int TGSMSetup::run(DNode& node) {
  node_ = &node;
  // Bit 0 of gsm_typ decides whether the three groups appear at all.
  bool modem = node.os.gsm_typ & 1;
  ui->GeneralGroup->setVisible(modem);
  ui->MobileGroup->setVisible(modem);
  ui->LanGroup->setVisible(modem);
  result_ = 0;
  snapshot_ = node;
  fill();
  // Comes after the fill, so OK is available only once something has been changed.
  ui->OkBtn->setEnabled(false);
  adjustSize();
  exec();
  node_ = nullptr;
  return result_;
}

void TGSMSetup::fill() {
  filling_ = true;
  const DNodeGsmEtal& g = node_->gsm_etal;
  for (Edit& e : edits_) {
    int unit = 0;
    e.shown = QString::fromStdString(net_field_text(g, *e.field, &unit));
    e.shown_unit = unit;
    // An empty secret starts hidden, so a first entry is masked after typing. One that shows the
    // mask text needs no hiding.
    e.edit->setEchoMode(e.field->secret && e.shown.isEmpty() ? QLineEdit::PasswordEchoOnEdit
                                                             : QLineEdit::Normal);
    e.edit->setText(e.shown);
    if (e.unit) e.unit->setCurrentIndex(unit);
  }
  for (Bit& b : bits_) {
    b.shown = g.gsm_bits & b.bit;
    b.box->setChecked(b.shown);
  }
  dhcp_shown_ = g.lan_bits & 1;
  ui->DhcpCheck->setChecked(dhcp_shown_);
  // Every mode but 0 is active; the list has no entry of its own for the others.
  mode_shown_ = g.gsm_mode ? 1 : 0;
  ui->ModeCombo->setCurrentIndex(mode_shown_);
  // Called directly because toggled is not emitted when the box already had its state; the
  // enabling must match in either case.
  TransmitCheckClick();
  filling_ = false;
}

// The mask of a secret shows as it is. With the keyboard in the field the first key replaces
// it, and what the user types for a new secret is hidden again once the field is left.
bool TGSMSetup::eventFilter(QObject* watched, QEvent* event) {
  for (const Edit& e : edits_) {
    if (e.edit != watched || e.edit->text() != NET_SECRET_MASK) continue;
    if (event->type() == QEvent::FocusIn) e.edit->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    if (event->type() == QEvent::FocusOut) e.edit->setEchoMode(QLineEdit::Normal);
  }
  // The event is passed on, so the edit still handles its focus as usual.
  return QDialog::eventFilter(watched, event);
}

void TGSMSetup::ControlChange() {
  if (!filling_) ui->OkBtn->setEnabled(true);
}

void TGSMSetup::TransmitCheckClick() {
  // The sense is inverted: a checked box greys out the period, offset, alarm period and retries
  // controls.
  bool on = !ui->TransmitCheck->isChecked();
  for (QWidget* w :
       {static_cast<QWidget*>(ui->PeriodEdit), static_cast<QWidget*>(ui->PeriodUnit),
        static_cast<QWidget*>(ui->OffsetEdit), static_cast<QWidget*>(ui->OffsetUnit),
        static_cast<QWidget*>(ui->AlarmPeriodEdit), static_cast<QWidget*>(ui->AlarmPeriodUnit),
        static_cast<QWidget*>(ui->RetriesCheck)})
    w->setEnabled(on);
  ControlChange();
}

// Only what the user changed is stored: a value shown rounded or masked (a minimum
// temperature in whole degrees, a PIN) would otherwise come back altered.
bool TGSMSetup::store() {
  // Changes gather in a copy that is assigned only at the end, so a refused entry leaves the node
  // as it was.
  DNodeGsmEtal g = node_->gsm_etal;
  if (ui->ModeCombo->currentIndex() != mode_shown_)
    g.gsm_mode = uint32_t(ui->ModeCombo->currentIndex());
  for (Edit& e : edits_) {
    QString text = e.edit->text();
    int unit = e.unit ? e.unit->currentIndex() : 0;
    if (text == e.shown && unit == e.shown_unit) continue;
    std::string error;
    if (!net_field_store(g, *e.field, text.trimmed().toStdString(), unit, error)) {
      message_box(3, "%s", error.c_str());
      e.edit->setFocus();
      e.edit->selectAll();
      return false;
    }
  }
  for (const Bit& b : bits_)
    if (b.box->isChecked() != b.shown)
      g.gsm_bits = (g.gsm_bits & ~b.bit) | (b.box->isChecked() ? b.bit : 0);
  if (ui->DhcpCheck->isChecked() != dhcp_shown_)
    g.lan_bits = (g.lan_bits & ~1u) | (ui->DhcpCheck->isChecked() ? 1u : 0u);
  node_->gsm_etal = g;
  return true;
}

void TGSMSetup::OkClick() {
  if (!node_ || !store()) return;
  std::vector<NetMessage> messages;
  int32_t before = node_->gsm_etal.gmt_offset1;
  std::random_device rd;
  int r = net_settings_check(*node_, rd(), messages);
  // The messages are shown whether or not the check passed, since it may report something and
  // still return 0.
  for (const NetMessage& m : messages) message_box(m.level, "%s", m.text.c_str());
  if (node_->gsm_etal.gmt_offset1 != before) {
    // The edit shows what is stored now, so the next OK does not read the old text again.
    for (Edit& e : edits_)
      if (e.edit == ui->GmtOffsetEdit) {
        bool f = filling_;
        // The new text is the program's, not the user's, so it must not count as a change; the
        // previous flag is put back afterwards.
        filling_ = true;
        e.shown = QString::fromStdString(net_field_text(node_->gsm_etal, *e.field));
        e.edit->setText(e.shown);
        filling_ = f;
      }
  }
  // A failed check keeps the dialog open for more editing.
  if (r != 0) return;
  // Must be set before accept(), which calls done(), where any other value puts the snapshot back.
  result_ = 1;
  accept();
}

void TGSMSetup::CancelClick() {
  reject();
}

void TGSMSetup::done(int r) {
  // Cancel, Escape and the close button all pass here. Outside run() node_ is null and nothing is
  // restored.
  if (node_ && result_ != 1) *node_ = snapshot_;
  QDialog::done(r);
}

}  // namespace qlx
