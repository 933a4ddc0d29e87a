/*
 * Reads and writes binary parameter files and keeps the device image, change mask and path fields
 * of ParState in step with them. Loading takes a stream, a given path or a path built from serial
 * number and cookie, checks the content in a scratch buffer and then copies it over. Saving goes
 * from par_file_write through par_file_path and par_file_save to par_file_bytes, which appends the
 * trailer that the loader looks for. par_request_write depends on the path and cookie that a
 * lookup in par_file_load left behind.
 */
#include "common/formats/par_file.h"

#include <cstring>

#include "common/core/binfield.h"
#include "common/core/config.h"
#include "common/core/file_replace.h"
#include "common/core/time98.h"
#include "common/formats/readout_decoder.h"

namespace qlx {

namespace {
// Gives the directory together with the start of the file name, so callers append only the rest.
// Just the low 24 bits of the serial number count: 0x12345678 gives "/345678/par/345678_".
std::string sno_dir(uint32_t sno) {
  char b[48];
  std::snprintf(b, sizeof b, "/%06X/par/%06X_", sno & 0xFFFFFF, sno & 0xFFFFFF);
  return config().data_dir + b;
}
std::string stamp(int64_t id) {
  char t[24];
  time98_format(uint32_t(id), t, 3);
  return t;
}
}  // namespace

std::string par_lookup_path(const ParState& ps) {
  // The values 0 and -1 mean that no particular set is asked for, so the path names the current
  // one.
  bool by_cookie = ps.par_id != 0 && ps.par_id != -1;
  return sno_dir(ps.expected_sno) + (by_cookie ? stamp(ps.par_id) : std::string("currentpar")) +
         ".qlp";
}

int par_file_load(ParState& ps, const char* path, FILE* stream, bool parse, Decoder* units) {
  Decoder& dec = units ? *units : decoder();
  FILE* f = stream;
  bool own = false;
  if (!f) {
    if (path) {
      ps.par_path = path;
      ps.par_path_by_cookie = false;
    } else {
      ps.par_path = par_lookup_path(ps);
      ps.par_path_by_cookie = ps.par_id != 0 && ps.par_id != -1;
      // Kept for par_request_write, which asks for this set if the file turns out to be missing.
      ps.par_path_cookie = uint32_t(ps.par_id);
      if (ps.expected_sno == 0) return 1;
    }
    f = std::fopen(ps.par_path.c_str(), "rb");
    if (!f) return -12;
    own = true;
  }
  // Read into a scratch buffer: the device image changes only when the file is valid.
  uint8_t buf[PAR_FILE_MAX + 1];
  std::memset(buf, 0xFF, sizeof buf);
  size_t n = std::fread(buf, 1, PAR_FILE_MAX, f);
  if (own) std::fclose(f);
  // This minimum also keeps the reads at n - 4 and n - 8 below inside the data.
  if (n < 256) return -13;
  if (get_u32_be(buf) != ps.expected_sno) return -13;
  uint32_t marker = get_u32_be(buf + n - 4);
  if ((marker & 0x7FFFFFFFu) != PAR_MARKER) return -13;
  uint32_t mask = 0;
  size_t len = n - 4;
  // The top byte of the marker tells whether a change mask precedes it. Without one the mask stays
  // 0 and the image runs up to the marker.
  if ((marker >> 24) == 0x80) {
    mask = get_u32_le(buf + n - 8);
    len -= 4;
  } else if ((marker >> 24) != 0) {
    return -13;
  }
  // The image carries its own length in bytes 12 and 13 (os.parsize), which must equal what is
  // left without the trailer. A file of 1008 bytes with a mask has 1008 - 4 - 4 = 1000 image
  // bytes.
  if (get_u16_be(buf + 12) != len || len > size_t(PAR_IMAGE_MAX)) return -13;
  std::memset(ps.device_image, 0xFF, sizeof ps.device_image);
  std::memcpy(ps.device_image, buf, len);
  ps.image_len = int(len);
  ps.change_mask = mask;
  if (!parse) return 0;
  int r = par_image_parse(ps);
  if (r != 0) {
    dec.conv_message(MSG_ERROR_LOG, "'extract_cpuflash()' failed (Code %d)", r);
    return -13;
  }
  dec.units_refresh();
  return 0;
}

std::string par_file_path(const ParState& ps, int kind) {
  std::string p = sno_dir(ps.d_node.os.serno);
  switch (kind) {
    case PAR_FILE_NEWPAR:
      return p + "newpar.qlp";
    case PAR_FILE_CURRENT:
      return p + "currentpar.qlp";
    case PAR_FILE_CMD:
      return p + "cmd.qlp";
    default:
      return p + stamp(ps.par_id >= 0 ? ps.par_id : ps.d_node.user.cookie) + ".qlp";
  }
}

std::vector<uint8_t> par_file_bytes(const ParState& ps) {
  size_t size = ps.d_node.os.parsize;
  if (size > size_t(PAR_IMAGE_MAX)) size = PAR_IMAGE_MAX;
  std::vector<uint8_t> b(ps.device_image, ps.device_image + size);
  // Lowest byte first, as the loader reads the mask with get_u32_le. The marker after it is read
  // big-endian, so its first byte 0x80 is the one that announces the mask.
  for (int k = 0; k < 4; ++k) b.push_back(uint8_t(ps.change_mask >> (8 * k)));
  for (uint8_t t : {0x80, 0x00, 0x08, 0x00}) b.push_back(t);
  return b;
}

int par_file_save(const ParState& ps, const std::string& path) {
  std::vector<uint8_t> b = par_file_bytes(ps);
  // Replaced whole: a failed write never leaves a truncated current set or archive. Only the
  // owner may read it, since the format carries the GSM PIN, passwords and the API key.
  return file_replace(path, b.data(), b.size(), 0600);
}

int par_file_write(ParState& ps, int kind) {
  ps.par_path = par_file_path(ps, kind);
  return par_file_save(ps, ps.par_path);
}

int par_request_write(ParState& ps, Decoder* out) {
  if (!ps.par_path_by_cookie) return 0;
  Decoder& dec = out ? *out : decoder();
  std::string p = ps.par_path;
  size_t us = p.find_last_of('_');
  if (us == std::string::npos) return 0;
  // Everything after the last underscore is replaced, so the request lands beside the file that
  // was looked up.
  p = p.substr(0, us) + "_getcurpar.cmd";
  uint8_t b[4];
  put_u32_be(b, ps.par_path_cookie);
  FILE* f = std::fopen(p.c_str(), "wb");
  bool ok = f && std::fwrite(b, 1, 4, f) == 4;
  // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed write.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) dec.conv_message(MSG_ERROR_LOG, "Open '%s'", p.c_str());
  return 0;
}

}  // namespace qlx
