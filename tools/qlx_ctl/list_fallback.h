#pragma once
// The watch of one interface whose driver may be one from before beacon reports: the device
// list is asked for every two seconds until the first "$Y" line shows the driver reports
// beacons. A device heard again after `h 3` without such a line shows it does not: from then
// on the list's changes are the beacons (ListPoller), and the person is told so once.
#include <atomic>
#include <cstdint>
#include <string>

#include "tools/qlx_ctl/beacon_inbox.h"
#include "tools/qlx_ctl/ctl.h"
#include "tools/qlx_ctl/list_poller.h"

namespace qlx::ctl {

class ListFallback {
 public:
  // `h 3` went out at sent_ms (UTC), on this interface.
  void beacons_asked(int64_t sent_ms);
  // A "$Y" line came (from the client's thread).
  void beacon_line() { beacon_lines_++; }
  // Asks for the list when it is time; its changes go into the inbox once polling.
  void tick(const Ctl& ctl, BeaconInbox& inbox, const std::string& iface, int64_t now_ms);
  bool polling() const { return polling_; }

 private:
  std::atomic<uint64_t> beacon_lines_{0};
  bool polling_ = false;
  int64_t asked_ms_ = 0;
  int64_t next_ms_ = 0;
  ListPoller poller_;
};

}  // namespace qlx::ctl
