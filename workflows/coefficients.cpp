/*
 * Writes a changed coefficient set to the device and keeps a parameter file of it. The file comes
 * first, so a set that cannot be archived is not sent, and a failed transfer removes the file
 * again. Only after a successful transfer does a new serial number become the current one.
 */
#include "workflows/coefficients.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/core/config.h"
#include "common/formats/par_file.h"
#include "common/formats/readout_decoder.h"
#include "workflows/identify.h"
#include "workflows/param_transfer.h"
#include "workflows/workflow_host.h"

namespace qlx {
namespace {

// The folders logger_dirs reported as made (bits 1, 2, 4: logger, "par", "raw"), innermost
// first; a folder that holds anything stays.
void remove_new_dirs(int created, uint32_t serial) {
  char sub[32];
  std::snprintf(sub, sizeof sub, "/%06X", serial & 0xFFFFFFu);
  const std::string dir = config().data_dir + sub;
  // With created 6, "raw" and "par" go and the logger folder, which existed before, stays.
  if (created & 4) ::rmdir((dir + "/raw").c_str());
  if (created & 2) ::rmdir((dir + "/par").c_str());
  if (created & 1) ::rmdir(dir.c_str());
}

}  // namespace

int coefficients_write(WorkflowHost& host, uint32_t serial0) {
  ShellState& st = host.state();
  ShellDriver& d = host.driver();
  ParState& ps = par_state();
  serial0 &= 0xFFFFFFu;
  // This first call only tells whether anything changed; the image is built again below before it
  // is used.
  if (par_image_build(ps, false) == 0) {
    history_printf(host, "Parameter Device #%06X: No Changes", serial0);
    return 0;
  }
  par_image_build(ps, true);
  const uint32_t serial1 = ps.d_node.os.serno & 0xFFFFFFu;
  int created = 0;
  if (serial1 != serial0) {
    // The new serial number gets its folders before the parameter file is written.
    created = logger_dirs(serial1);
    new_directory_lines(host, created, serial1);
  }
  if (par_file_write(ps, PAR_FILE_STAMPED) != 0) {
    std::string path = par_file_path(ps, PAR_FILE_STAMPED);
    history_printf(host, "Error: Can't write '%s'", path.c_str());
    host_message(host, 3, "Can't write '%s'", path.c_str());
    st.device_state = 1;
    host.Enabler();
    return -1;
  }
  // Copied before the transfer, so the clean-up deletes exactly this file whatever happens to ps
  // meanwhile.
  const std::string written = ps.par_path;
  int r = transfer_parameters(host, TRANSFER_COEFFS);
  if (r != 1) {
    // The device kept its old set: no archive may claim otherwise, and folders made for a
    // serial number no device has go again (only while empty).
    std::remove(written.c_str());
    // Has to follow the removal of the file, since rmdir refuses a folder that still holds
    // something.
    remove_new_dirs(created, serial1);
    history_printf(host, "ERROR: Transfer failed (%s)", d.result_name(r).c_str());
    st.device_state = 1;
    host.Enabler();
    history_printf(host, "ERROR: Device #%06X: Write Coefficients", serial0);
    decoder().units_refresh();
    return -1;
  }
  if (serial1 == serial0) {
    history_printf(host, "Device #%06X: Coefficients changed", serial0);
  } else {
    host_message(host, 1, "Device #%06X: Serial No. changed to #%06X", serial0, serial1);
    st.current_serial = int32_t(serial1);
    // The driver must learn the new number too, or replies from the renumbered device would count
    // as another device's.
    d.set_selected_serial(st.current_serial);
    history_printf(host, "Device #%06X: Serial No. changed to #%06X", serial0, serial1);
  }
  decoder().units_refresh();
  return 1;
}

}  // namespace qlx
