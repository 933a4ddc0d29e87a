/*
 * Runs the offline edit on a copy of the given parameter file in the logger's data folder. The
 * copy is loaded into the shared parameter state, the dialog changes it there, and the outcome is
 * written as command bits in the device image plus marker files beside the given file. The written
 * set then goes to the server script, or without a usable script a changed set is left as the
 * pending file that the next edit looks for.
 */
#include "workflows/remote_params.h"

#include <sys/stat.h>

#include <cstdio>

#include "common/core/config.h"
#include "common/core/log.h"
#include "common/formats/d_node.h"
#include "common/formats/par_file.h"
#include "common/formats/readout_decoder.h"
#include "driver/client/script_upload.h"
#include "workflows/param_transfer.h"
#include "workflows/workflow_host.h"

namespace qlx {
namespace {

// For "/x.qlp" this returns an empty string, which still works because beside() puts its own slash
// before the name.
std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The serial is padded to six hex digits: "/d/x.qlp" with serial 0x1A2B and "clear.cmd" gives
// "/d/001A2B_clear.cmd".
std::string beside(const std::string& arg, uint32_t sno, const char* suffix) {
  char name[40];
  std::snprintf(name, sizeof name, "/%06X_%s", sno, suffix);
  return folder_of(arg) + name;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Device and inode are compared instead of the paths, so another spelling or a link to the file
// still matches. A file that is missing matches nothing.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Hands `file` to the set's server script and says how it went.
void upload(WorkflowHost& host, const std::string& file) {
  const DNodeGsmEtal& g = par_state().d_node.gsm_etal;
  int port = int(g.tcp2_port);
  int code = script_upload(g.webhost, port, g.cmdscript, file, g.api_key);
  if (code == SCRIPT_ACCEPTED) {
    host_message(host, 1, "Transfer New/Changed Parameters to Server OK\n(%s:%d/%s)", g.webhost,
                 port, g.cmdscript);
  } else {
    host_message(host, 3, "Transfer New/Changed Parameters Error! (Code %d)\n(%s:%d/%s)", code,
                 g.webhost, port, g.cmdscript);
  }
}

}  // namespace

std::string pending_par_path(const std::string& arg, uint32_t sno) {
  return beside(arg, sno, "newpar.qlp");
}

std::string pending_clear_path(const std::string& arg, uint32_t sno) {
  return beside(arg, sno, "clear.cmd");
}

bool script_usable(const std::string& script, int port) {
  return !script.empty() && port > 0 && port < 65535;
}

int remote_parameter_edit(WorkflowHost& host, const std::string& path, uint32_t sno,
                          uint32_t decoder_flags) {
  ShellState& st = host.state();
  ParState& ps = par_state();
  logger_dirs(sno);
  // Flags of an earlier edit must not carry over; the pending ones are set again from the files
  // found below.
  st.remote = RemoteFlags{};
  st.remote.remote_mode = true;
  const std::string newpar = pending_par_path(path, sno);
  const std::string clear = pending_clear_path(path, sno);
  if (exists(newpar)) st.remote.pending_par = true;
  if (exists(clear)) {
    host_message(host, 1, "Local Pending CLEAR Command for Logger #%06X", sno);
    st.remote.pending_clear = true;
  }

  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char dir[32];
  std::snprintf(dir, sizeof dir, "/%06X/par/", sno);
  std::string copy = config().data_dir + dir + name;
  long n = file_copy(path, copy);
  if (n <= 0) {
    host_message(host, 3, "Error: File Copy '%s' (%ld)", path.c_str(), n);
    return -1;
  }
  if (n < PAR_IMAGE_MIN) {
    host_message(host, 3, "Error: '%s': No Parameter File (%ld)", path.c_str(), n);
    return -1;
  }
  ps.expected_sno = sno;
  if (conv_open(copy.c_str(), decoder_flags, 0) != 0) {
    host_message(host, 3, "Error: Open(2) '%s'", copy.c_str());
    conv_close();
    return -1;
  }
  int loaded = par_file_load(ps, copy.c_str(), nullptr, true);
  // Closed before the load result is judged, so the failing return leaves nothing open either.
  conv_close();
  if (loaded != 0) {
    host_message(host, 3, "Error: Open(1) '%s'", copy.c_str());
    return -1;
  }
  // The serial inside the loaded set counts, not the file's name; a set of another logger is
  // turned away before the dialog opens.
  if (ps.d_node.os.serno != sno) {
    host_message(host, 3, "Error: Sno. different: #%06X/%06X'", sno, ps.d_node.os.serno);
    return -1;
  }
  // A reference into the image, so the bits changed further down are part of the state handed to
  // par_file_write.
  uint8_t& cmd = ps.device_image[REMOTE_CMD_BYTE];
  if (cmd & REMOTE_CMD_NEW_PARAMS) st.remote.pending_par = true;

  int mask = parameters_edit(host, false);
  // Leaving here keeps the pending files beside the given file untouched.
  if (mask == PARAMS_NOT_TRANSFERRED) return -1;

  // The clear command is a file whose mere presence counts at the next edit; the '*' just gives it
  // content. Without a request an older one is removed, so the latest answer holds. fclose is
  // checked because a buffered write may fail only there.
  if (st.remote.clear_logger_req) {
    cmd |= REMOTE_CMD_CLEAR;
    std::FILE* f = std::fopen(clear.c_str(), "wb");
    bool ok = f && std::fputc('*', f) != EOF;
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) host_message(host, 3, "Can't write CLEAR command '%s'", clear.c_str());
  } else {
    std::remove(clear.c_str());
  }
  if (st.remote.clear_pending_req) {
    cmd |= REMOTE_CMD_DROP_PENDING;
    // The pending change goes; the given file goes only when it is that pending change,
    // else it may be the only stored set of the logger.
    bool arg_is_pending = same_file(path, newpar);
    // The comparison above has to come before this, since same_file needs both files to exist.
    std::remove(newpar.c_str());
    if (arg_is_pending) std::remove(path.c_str());
  }

  const DNodeGsmEtal& g = ps.d_node.gsm_etal;
  bool usable = script_usable(g.cmdscript, int(g.tcp2_port));
  // No parameter changed, but command bits may be set. The file written here only carries those
  // bits to the server, so it is deleted afterwards whether or not it was sent.
  if (mask == 0) {
    cmd &= uint8_t(~REMOTE_CMD_NEW_PARAMS);
    ps.change_mask = 0;
    if (par_file_write(ps, PAR_FILE_CMD) != 0) {
      host_message(host, 3, "Can't write '%s'", ps.par_path.c_str());
    } else if (usable) {
      upload(host, ps.par_path);
    } else {
      host_message(host, 2, "No Script found!");
    }
    std::remove(ps.par_path.c_str());
    return -1;
  }
  cmd |= REMOTE_CMD_NEW_PARAMS;
  if (par_file_write(ps, PAR_FILE_STAMPED) != 0) {
    host_message(host, 3, "Can't write '%s'", ps.par_path.c_str());
    return -1;
  }
  if (usable) {
    upload(host, ps.par_path);
  } else {
    // The copy gets the name pending_par_path builds, so the next edit from this folder reports a
    // pending change.
    long c = file_copy(ps.par_path, newpar);
    if (c > 0)
      host_message(host, 2, "No Script found! New/Changed Parameters saved to Disk\n'%s'",
                   newpar.c_str());
    else
      host_message(host, 3, "Error: File Copy '%s' (%ld)", newpar.c_str(), c);
  }
  return 1;
}

}  // namespace qlx
