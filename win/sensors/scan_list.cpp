/*
 * Fills the list box of a scan window and keeps, apart from it, the sensor lines that an export
 * writes. A scan goes through begin(), then no_reply() or ended(), and its sensors are shown only
 * after ended() returned true. list_ starts as null, so set_widget() must come before the rest.
 */
#include "win/sensors/scan_list.h"

#include <QListWidget>
#include <QTimer>
#include <cstdio>

#include "common/core/config.h"
#include "common/core/log.h"
#include "common/core/time98.h"
#include "common/formats/d_node.h"
#include "workflows/bus_scan.h"
#include "workflows/workflow_host.h"

namespace qlx {

void ScanList::clear() {
  // Emptying the list is no choice of a line by the user.
  list_->blockSignals(true);
  list_->clear();
  list_->blockSignals(false);
  lines_.clear();
}

void ScanList::begin(const char* heading) {
  clear();
  add(heading);
  add("");
}

void ScanList::add(const std::string& line) {
  list_->addItem(QString::fromStdString(line));
  if (follow_end_) list_->scrollToBottom();
}

void ScanList::no_reply() {
  host_.beep(Beep::Stop);
  char buf[80];
  std::snprintf(buf, sizeof buf, "ERROR: No Reply from Device #%X",
                unsigned(host_.state().current_serial));
  add(buf);
}

bool ScanList::ended(const BusScanResults& r, bool cancelled) {
  if (cancelled) {
    add("Scan stopped.");
    return false;
  }
  host_.beep(Beep::Warning);
  // A device error beeps twice, Warning and then Stop; a stopped scan has returned above without a
  // beep.
  if (r.state == -1) {
    host_.beep(Beep::Stop);
    add("ERROR: '" + r.error + "'");
    return false;
  }
  return true;
}

bool ScanList::export_to_file(ScanBus bus, const DNode& node, bool open_it) {
  std::string path, error;
  if (scan_export_write(config().data_dir, bus, uint32_t(host_.state().current_serial),
                        node.user.loggername, time98_local_now(), SHELL_TITLE, lines_, path,
                        error) != 0) {
    message_box(3, "%s", error.c_str());
    return false;
  }
  // The lambda keeps its own copy of the path, which is gone when the timer fires. With list_ as
  // context, the call is dropped if the list box is destroyed first.
  if (open_it) QTimer::singleShot(500, list_, [&host = host_, path] { host.open_document(path); });
  return true;
}

}  // namespace qlx
