// The main window's right-hand panel: interfaces, nets and the device list.
#include <QListWidget>
#include <algorithm>
#include <cstdio>

#include "common/core/config.h"
#include "common/core/log.h"
#include "driver/client/server_list.h"
#include "qtside/file_text.h"
#include "ui_main_window.h"
#include "win/main/device_line.h"
#include "win/main/main_window.h"
#include "win/main/net_field.h"
#include "win/main/run_behind.h"
#include "win/service/band_scan_form.h"
#include "win/shared/history.h"
#include "workflows/name_cache.h"

namespace qlx {

void TFormShell::load_server_list() {
  ui->ServerCombo->clear();
  std::vector<std::string> file_entries;
  std::string path = config().exe_dir + "/serverlist.ini";
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    file_entries = server_list_read(f);
    std::fclose(f);
  } else {
    message_box(3, "Serverlist 'serverlist.ini' not found!");
  }
  // Without the file the list passed on is empty, and the combo still gets what interface_list
  // returns. config().serverindex is a position in this order.
  for (const std::string& e : interface_list(file_entries)) {
    ui->ServerCombo->addItem(QString::fromStdString(e));
  }
}

void TFormShell::TCPButtonClick() {
  if (connecting_) return;
  std::string text = ui->ServerCombo->currentText().toStdString();
  int idx = ui->ServerCombo->currentIndex();
  if (idx != config().serverindex) config().config_dirty = true;
  config().serverindex = idx;
  drv_.clear_camera_interface();
  // The tick enables the button again when the driver reports a camera interface above 0.
  ui->CamBtn->setEnabled(false);
  connect_interface(text, false);
}

// Ties a connect to the rest of the window: connecting_ makes closeEvent wait and blocks a second
// click on the button, and workflow_busy keeps the tick from polling. device_state 0 disables the
// workflow buttons, but current_serial stays, so rebuild_device_list can take the device up again.
void TFormShell::connect_interface(const std::string& name, bool first) {
  connecting_ = true;
  ui->TCPButton->setEnabled(false);
  st_.workflow_busy = true;
  st_.device_state = 0;
  shown_link_status_ = -99;
  Enabler();
  run_behind([&] {
    if (first)
      drv_.start(name);
    else
      drv_.connect(name);
  });
  driver_started_ = true;
  clear_device_list();
  // Set again because a tick during the connect may have stored a status; -99 makes the next tick
  // redraw the lamp and check the dongle count.
  shown_link_status_ = -99;
  Enabler();
  st_.workflow_busy = false;
  ui->TCPButton->setEnabled(true);
  connecting_ = false;
  if (close_pending_) close();
}

void TFormShell::ServerComboChange(int) {
  // A new entry takes effect (and is saved) with "(Re-)Connect".
}

// The widget, view_ and both counts are emptied together, because a row number is used as an index
// into view_.
void TFormShell::clear_device_list() {
  drv_.set_listed_count(0);
  shown_count_ = 0;
  view_.clear();
  ui->LoggerList->clear();
  ui->NetFrame->setTitle("Devices: 0");
}

void TFormShell::BroadcastCheckClick() {
  // follow_net calls this handler directly too; while the box is disabled, as it is without
  // dongles, nothing changes.
  if (!ui->BroadcastCheck->isEnabled()) return;
  if (ui->BroadcastCheck->isChecked()) {
    config().broadcast_flag = 1;
    set_net_edit_readonly(true);
    drv_.list_mode(false);
  } else {
    config().broadcast_flag = 0;
    set_net_edit_readonly(false);
    drv_.list_mode(true);
    clear_device_list();
  }
  config().config_dirty = true;
}

void TFormShell::NetworkEditChange(const QString& text) {
  NetFieldValue v = net_field_parse(text.toStdString());
  if (v.rewrite) {
    // Rewriting the field runs this handler again with the corrected text.
    ui->NetworkEdit->setText(QString::fromStdString(v.text));
    return;
  }
  // The net is stored even when the box is disabled; the list and the dirty mark are left alone
  // then.
  config().rf_netz = uint32_t(v.net);
  if (!ui->BroadcastCheck->isEnabled()) return;
  if (ui->BroadcastCheck->isChecked()) {
    drv_.list_mode(false);
  } else {
    drv_.list_mode(true);
    drv_.set_listed_count(0);
    view_.clear();
    ui->LoggerList->clear();
  }
  config().config_dirty = true;
}

void TFormShell::rebuild_device_list() {
  int n = std::min(drv_.listed_count(), SHELL_LIST_MAX);
  std::vector<std::pair<int, ShellDevice>> entries;
  entries.reserve(size_t(n));
  // The driver's index travels with each copy, since names are loaded by it after the sort:
  // serials 0x30 and 0x10 at indexes 0 and 1 become rows 1 and 0.
  for (int i = 0; i < n; ++i) entries.emplace_back(i, drv_.device(i));
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.second.serial < b.second.serial; });
  // At the maximum the count cannot show that devices were exchanged, so the rebuild bit is set on
  // each pass there.
  if (n != shown_count_ || n == SHELL_LIST_MAX) drv_.set_list_changed(drv_.list_changed() | 2);
  bool rebuild = (drv_.list_changed() & 2) != 0;
  QListWidget* list = ui->LoggerList;
  list->setUpdatesEnabled(false);
  // Changing an item emits itemChanged, which would run LoggerListClickCheck on half-built lines.
  list->blockSignals(true);
  if (rebuild) {
    list->clear();
    ui->NetFrame->setTitle(QString("Devices: %1").arg(n));
  }
  shown_count_ = n;
  view_.clear();
  int reselect = -1;
  int dongles = drv_.dongle_count();
  for (int k = 0; k < n; ++k) {
    auto& [idx, d] = entries[size_t(k)];
    bool station = d.net == STATION_NET;
    if (!station && !d.name_loaded) {
      cache_read_name(idx);
      // cache_read_name stores the name in the driver's entry, not in this copy, so the entry is
      // fetched again.
      d = drv_.device(idx);
    }
    // The cached name is the device's 8-bit text.
    QString text = file_text(device_line_text(d, dongles, drv_.signal_bar(d.best_signal)));
    QListWidgetItem* item = k < list->count() ? list->item(k) : nullptr;
    if (!item) {
      item = new QListWidgetItem;
      list->addItem(item);
    }
    item->setText(text);
    if (station) {
      item->setFlags(Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    } else {
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Checked);
    }
    view_.push_back(d);
    if (!station && int32_t(d.serial) == st_.current_serial) {
      list->setCurrentRow(k);
      // The current device is taken up again when it reappears after a reconnect.
      if (!ui->Identify->isEnabled()) reselect = k;
    }
  }
  list->blockSignals(false);
  list->setUpdatesEnabled(true);
  // Left until the loop is over, because select_device can empty view_ and the list through the
  // net field.
  if (reselect >= 0) select_device(reselect);
}

// An index outside view_, such as -1, clears the selection; a valid one sets device_state to 1,
// which enables Identify but not yet the buttons that need an identified device. Both paths end by
// passing the serial to the driver and refreshing the buttons.
void TFormShell::select_device(int index) {
  if (index < 0 || index >= int(view_.size())) {
    ui->HistoryFrame->setTitle("Current Device: <none>");
    if (st_.current_serial != -1) history_printf("Current Device: <none>");
    st_.current_serial = -1;
    st_.current_net = -1;
    st_.device_state = 0;
  } else {
    const ShellDevice& d = view_[size_t(index)];
    st_.current_serial = int32_t(d.serial);
    st_.current_net = d.net;
    char buf[64];
    std::snprintf(buf, sizeof buf, "Current Device: %02X:#%06X", d.net, d.serial & 0xFFFFFFu);
    ui->HistoryFrame->setTitle(buf);
    history_add(buf);
    std::snprintf(buf, sizeof buf, "%02X", d.net);
    // d must not be used after this: a changed text runs NetworkEditChange, which clears view_ and
    // the list when the broadcast box is enabled and unchecked. The row count test below then
    // skips the highlighting.
    ui->NetworkEdit->setText(buf);
    st_.device_state = 1;
  }
  // The highlighted line is the device a workflow addresses, also after a click on a line's
  // check box, which the list takes as a check and not as a selection.
  if (index >= 0 && index < ui->LoggerList->count() && ui->LoggerList->currentRow() != index) {
    QSignalBlocker block(ui->LoggerList);
    ui->LoggerList->setCurrentRow(index);
  }
  drv_.set_selected_serial(st_.current_serial);
  Enabler();
}

void TFormShell::LoggerListClick(QListWidgetItem* item) {
  int row = ui->LoggerList->row(item);
  if (row < 0 || row >= int(view_.size()) || view_[size_t(row)].net == STATION_NET) return;
  program_side().beep(Beep::Default);
  select_device(row);
}

void TFormShell::LoggerListClickCheck(QListWidgetItem* item) {
  if ((item->flags() & Qt::ItemIsEnabled) && item->checkState() != Qt::Checked) {
    // This emits itemChanged once more; the item is checked by then, so the second call does
    // nothing.
    item->setCheckState(Qt::Checked);
  }
}

void TFormShell::ScanButClick() {
  st_.workflow_busy = true;
  if (windows_.RssiForm) windows_.RssiForm->exec();
  drv_.list_mode(true);
  st_.workflow_busy = false;
}

int TFormShell::cache_write_name(const std::string& name) {
  return qlx::cache_write_name(config().cache_folder(), uint32_t(st_.current_serial), name);
}

int TFormShell::cache_read_name(int entry) {
  auto name = qlx::cache_read_name(config().cache_folder(), drv_.device(entry).serial);
  drv_.set_device_name(entry, name.value_or(""));
  return name ? 0 : -1;
}

}  // namespace qlx
