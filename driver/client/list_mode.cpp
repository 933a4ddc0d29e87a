// The batches that set the dongles up for listening and select a device. They belong to the
// client because they are sent with drv_command and read the client's device mirror.
#include <cstdio>

#include "common/core/config.h"
#include "common/core/program_side.h"
#include "driver/client/client_link.h"
#include "driver/client/client_state.h"

namespace qlx {

std::string list_mode_text(bool clear, int dongle_count) {
  const Config& c = config();
  int flags = 1;
  if (c.broadcast_flag) flags += 2;
  if (c.wakepolicy == 1) flags += 4;
  if (c.wakepolicy == 2) flags += 4 + 8;
  if (c.wakepolicy == 3) flags += 4 + 8 + 0x20;
  unsigned net = c.broadcast_flag ? 0 : c.rf_netz;
  char buf[64];
  std::snprintf(buf, sizeof buf, dongle_count > 1 ? "x0@s%d $%x 0" : "s%d $%x 0", flags, net);
  std::string text = buf;
  if (clear) text += "@h0";
  return text;
}

int drv_list_mode(bool clear) {
  ClientState& cs = client();
  std::string text = list_mode_text(clear, cs.status.dongle_count);
  if (clear && cs.devices.listed_count > 0) program_side().history_line("Device list cleared");
  return drv_command(text);
}

int drv_select(int net, long serial) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "s17 $%x $%lx", unsigned(net), serial);
  return drv_command(buf);
}

}  // namespace qlx
