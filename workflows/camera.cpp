/*
 * Has the interface take a picture, fetches it into a local JPEG file and shows it. take_picture
 * runs both batches, fetch_last_picture only the second, and both rely on fetch_picture to keep or
 * delete the file. Each batch holds workflow_busy in its own scope.
 */
#include "workflows/camera.h"

#include <cctype>
#include <cstdio>

#include "common/core/config.h"
#include "common/core/home_dir.h"
#include "common/core/time98.h"
#include "workflows/device_batch.h"

namespace qlx {

std::string picture_command(int quality) {
  char buf[128];
  if (quality <= 0)
    std::snprintf(buf, sizeof buf, "Xraspistill -o %s -t 2000 -drc high -n", CAMERA_IMAGE);
  else
    std::snprintf(buf, sizeof buf, "Xraspistill -o %s -t 2000 -drc high -n -q %d", CAMERA_IMAGE,
                  quality);
  return buf;
}

std::string picture_file_name(const std::string& tag, const std::string& stamp) {
  std::string n = tag + stamp;
  // The cast is needed because isalnum is undefined for negative char values. A tag "cam-2:"
  // becomes "cam_2_"; the dot of ".jpg" is added afterwards and so survives.
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n + ".jpg";
}

namespace {

struct Fetch {
  int result = 0;
  bool ok = false;
  bool flag = false;  // the driver's fetch flag: it clears it when the file took no write
  int bytes = 0;
};

// The fetch of the camera's picture into `path`; a file that did not arrive whole is
// deleted, so no stub is shown or kept as a picture.
Fetch fetch_picture(WorkflowHost& host, const std::string& path, bool* opened) {
  ShellState& st = host.state();
  ShellDriver& d = host.driver();
  Fetch out;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  *opened = f != nullptr;
  if (!f) {
    host.message(3, "File open");
    return out;
  }
  {
    // The file is handed over before the command, so the first bytes have somewhere to go, and
    // taken back before fclose, so the driver no longer holds a closed file.
    BusyScope busy(st);
    d.fetch_begin(f);
    d.command(std::string("G") + CAMERA_IMAGE);
    out.result = host.transfer_wait("Upload...", TRANSFER_SHOW_TOTAL);
    d.fetch_end();
  }
  // fclose writes out what is still buffered, so a full disk may show up only here.
  const bool closed = std::fclose(f) == 0;
  out.bytes = d.fetch_count();
  out.flag = d.fetch_ok();
  // All four must hold: a batch that ended well can still have lost a write or brought no bytes.
  out.ok = out.result == 1 && out.flag && closed && out.bytes > 0;
  if (!out.ok) std::remove(path.c_str());
  return out;
}

std::string pictures_dir() {
  std::string dir = config().data_dir + "/pictures";
  if (!dir_usable(dir)) make_dirs(dir);
  return dir;
}

std::string stamp_now() {
  char stamp[24];
  time98_format(time98_local_now(), stamp, 3);
  return stamp;
}

void fetch_failed(WorkflowHost& host, const Fetch& r) {
  history_printf(host, "ERROR: Picture Upload failed after %d Bytes (%s)", r.bytes,
                 host.driver().result_name(r.result).c_str());
  host.beep(Beep::Stop);
  host.message(3, "Picture Upload failed!");
}

}  // namespace

int take_picture(WorkflowHost& host) {
  ShellState& st = host.state();
  ShellDriver& d = host.driver();
  if (d.camera_interface() != 1) {
    host_message(host, 3, "Unknown Interface Type (%d)", d.camera_interface());
    return -1;
  }
  int r;
  {
    // This scope has to end before fetch_picture opens its own: BusyScope clears the flag on exit
    // and does not restore an earlier value, so nested scopes would clear it too soon.
    BusyScope busy(st);
    d.command(picture_command(config().camqual));
    r = host.transfer_wait("Take...", TRANSFER_NO_PROGRESS);
  }
  if (r != 1) {
    host.message(3, "Take Photo failed!");
    return -1;
  }
  host.beep(Beep::Info);
  // Tag and stamp are taken once, so the file on disk and the name in the history agree.
  const std::string tag = d.interface_tag(), stamp = stamp_now();
  const std::string path = pictures_dir() + "/" + picture_file_name(tag, stamp);
  bool opened = false;
  // The line names the file as it will be, not the raw tag.
  std::string shown = picture_file_name(tag, stamp);
  history_printf(host, "Take Photo (%s)...", shown.c_str());
  Fetch f = fetch_picture(host, path, &opened);
  // fetch_picture has already told the user that the file could not be opened.
  if (!opened) return -1;
  if (!f.ok) {
    fetch_failed(host, f);
    return -1;
  }
  // Whole kB, rounded down: 2500 bytes show as 2, 900 as 0.
  history_printf(host, "Upload OK, Size:%d kB", f.bytes / 1024);
  host.beep(Beep::Info);
  host.show_picture(path);
  return 1;
}

int fetch_last_picture(WorkflowHost& host) {
  ShellDriver& d = host.driver();
  // The stamp is the time of this fetch, not the time the picture was taken.
  const std::string path = pictures_dir() + "/" + picture_file_name(d.interface_tag(), stamp_now());
  bool opened = false;
  Fetch f = fetch_picture(host, path, &opened);
  if (!opened) return -1;
  history_printf(host, "Upload: Res:%d, OK:%d Size:%d", f.result, f.flag ? 1 : 0, f.bytes);
  if (!f.ok) {
    fetch_failed(host, f);
    return -1;
  }
  host.beep(Beep::Info);
  host.show_picture(path);
  return 1;
}

void quick_picture(WorkflowHost& host) {
  // Busy only while the command is handed over; the flag is clear again on return, whether or not
  // the picture is done.
  BusyScope busy(host.state());
  host.driver().command(std::string("Xraspistill -o ") + CAMERA_IMAGE + " -t 1");
}

}  // namespace qlx
