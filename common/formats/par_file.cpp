#include "common/formats/par_file.h"

#include <cstring>

#include "common/core/binfield.h"
#include "common/core/config.h"
#include "common/core/time98.h"
#include "common/formats/readout_decoder.h"

namespace qlx {

namespace {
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
  if (n < 256) return -13;
  if (get_u32_be(buf) != ps.expected_sno) return -13;
  uint32_t marker = get_u32_be(buf + n - 4);
  if ((marker & 0x7FFFFFFFu) != PAR_MARKER) return -13;
  uint32_t mask = 0;
  size_t len = n - 4;
  if ((marker >> 24) == 0x80) {
    mask = get_u32_le(buf + n - 8);
    len -= 4;
  } else if ((marker >> 24) != 0) {
    return -13;
  }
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

int par_file_write_stream(const ParState& ps, FILE* f) {
  size_t size = ps.d_node.os.parsize;
  if (size > size_t(PAR_IMAGE_MAX)) size = PAR_IMAGE_MAX;
  uint8_t trailer[8];
  for (int k = 0; k < 4; ++k) trailer[k] = uint8_t(ps.change_mask >> (8 * k));
  trailer[4] = 0x80;
  trailer[5] = 0x00;
  trailer[6] = 0x08;
  trailer[7] = 0x00;
  if (std::fwrite(ps.device_image, 1, size, f) != size) return -1;
  if (std::fwrite(trailer, 1, 8, f) != 8) return -1;
  return 0;
}

int par_file_write(ParState& ps, int kind) {
  ps.par_path = par_file_path(ps, kind);
  FILE* f = std::fopen(ps.par_path.c_str(), "wb");
  if (!f) return -2;
  int r = par_file_write_stream(ps, f);
  if (std::fclose(f) != 0) r = -1;
  return r;
}

int par_request_write(ParState& ps, Decoder* out) {
  if (!ps.par_path_by_cookie) return 0;
  Decoder& dec = out ? *out : decoder();
  std::string p = ps.par_path;
  size_t us = p.find_last_of('_');
  if (us == std::string::npos) return 0;
  p = p.substr(0, us) + "_getcurpar.cmd";
  uint8_t b[4];
  put_u32_be(b, ps.par_path_cookie);
  FILE* f = std::fopen(p.c_str(), "wb");
  bool ok = f && std::fwrite(b, 1, 4, f) == 4;
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) dec.conv_message(MSG_ERROR_LOG, "Open '%s'", p.c_str());
  return 0;
}

}  // namespace qlx
