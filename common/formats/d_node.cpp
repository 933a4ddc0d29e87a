/*
 * Converts between the parameter image, a block of big-endian bytes, and the DNode structure,
 * driven by the table from par_fields. par_image_parse fills d_node from device_image. After
 * edits, par_image_build encodes d_node over a copy of that image in work_image and reports which
 * blocks differ; with commit, the result becomes the new device_image. par_image_make and
 * dnode_make work without a ParState, to encode a node on its own and to make one with default
 * settings.
 */
#include "common/formats/d_node.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "common/core/binfield.h"
#include "common/core/time98.h"
#include "common/formats/par_fields.h"

namespace qlx {

ParState::ParState() {
  std::memset(device_image, 0xFF, sizeof device_image);
  std::memset(work_image, 0xFF, sizeof work_image);
}

ParState& par_state() {
  // One state for the whole process, made at the first call. Only its creation is guarded, so
  // threads that share it need their own lock.
  static ParState ps;
  return ps;
}

namespace {

uint32_t get_be(const uint8_t* p, int width) {
  // The first byte is the highest: 01 2C gives 300. A width above 4 would lose the leading bytes.
  uint32_t v = 0;
  for (int k = 0; k < width; ++k) v = (v << 8) | p[k];
  return v;
}

void put_be(uint8_t* p, int width, uint32_t v) {
  // Fills from the last byte backwards and drops what does not fit: 300 in one byte leaves 2C.
  for (int k = width - 1; k >= 0; --k) {
    p[k] = uint8_t(v);
    v >>= 8;
  }
}

// One element from the image into d_node.
void field_from_image(DNode& node, const ParField& f, int ch, int i, const uint8_t* image) {
  const uint8_t* p = image + par_field_image_pos(f, ch, i);
  void* dst = par_field_ptr(node, f, ch, i);
  switch (f.type) {
    case PF_U32:
      *static_cast<uint32_t*>(dst) = get_be(p, f.width);
      break;
    case PF_I32: {
      // Moves the field's top bit to bit 31 and shifts back to extend the sign: FF FE with width 2
      // becomes -2.
      uint32_t v = get_be(p, f.width);
      int shift = 32 - 8 * f.width;
      *static_cast<int32_t*>(dst) = shift ? int32_t(v << shift) >> shift : int32_t(v);
      break;
    }
    case PF_F32:
      *static_cast<double*>(dst) = double(get_f32_be(p));
      break;
    case PF_TEXT:
      image_get_string(p, static_cast<char*>(dst), f.width);
      break;
  }
}

void field_to_image(const DNode& node, const ParField& f, int ch, int i, uint8_t* image) {
  uint8_t* p = image + par_field_image_pos(f, ch, i);
  const void* src = par_field_ptr(node, f, ch, i);
  switch (f.type) {
    case PF_U32:
      put_be(p, f.width, *static_cast<const uint32_t*>(src));
      break;
    case PF_I32:
      put_be(p, f.width, uint32_t(*static_cast<const int32_t*>(src)));
      break;
    case PF_F32:
      // Narrowed to single precision, so 0.1 reads back slightly different.
      put_f32_be(p, float(*static_cast<const double*>(src)));
      break;
    case PF_TEXT:
      image_put_string(p, static_cast<const char*>(src), f.width);
      break;
  }
}

// Writes every field of d_node into the image (which already holds the base bytes).
void node_to_image(const DNode& node, uint8_t* image) {
  size_t n;
  const ParField* fields = par_fields(&n);
  // Limits the channel loop to the records that exist, even for a node with a larger count.
  int nch = int(node.os.anz_lkan < PAR_CHANNELS ? node.os.anz_lkan : PAR_CHANNELS);
  for (size_t k = 0; k < n; ++k) {
    const ParField& f = fields[k];
    if (f.part == PP_X) continue;
    if (f.part == PP_CHANNEL) {
      for (int ch = 0; ch < nch; ++ch) field_to_image(node, f, ch, 0, image);
    } else {
      for (int i = 0; i < f.count; ++i) field_to_image(node, f, 0, i, image);
    }
  }
  // The x area starts right after the last channel in use, so its place moves with the channel
  // count. It is copied last and cut at the end of the image.
  size_t x0 = size_t(PAR_IMAGE_MIN + PAR_CHANNEL_SIZE * nch);
  size_t xn = node.x_count;
  if (x0 + xn > size_t(PAR_IMAGE_MAX)) xn = size_t(PAR_IMAGE_MAX) - x0;
  std::memcpy(image + x0, node.x, xn);
}

}  // namespace

int par_image_parse(ParState& ps) {
  int len = ps.image_len;
  // The caller sets device_image and image_len first. Each negative result names a failed check,
  // and d_node may then be partly overwritten.
  if (len <= 0 || len > PAR_IMAGE_MAX) return -5;
  std::memcpy(ps.work_image, ps.device_image, PAR_IMAGE_MAX);
  DNode& d = ps.d_node;
  const uint8_t* im = ps.device_image;
  // These few values are read directly, because the serial's range and the channel layout must be
  // right before the table is used.
  d.os.serno = get_u32_be(im);
  if (d.os.serno & 0xFF000000u) return -1;
  d.os.anz_lkan = im[8];
  d.os.size_lkan = im[9];
  if (d.os.anz_lkan > uint32_t(PAR_CHANNELS)) return -2;
  if (d.os.size_lkan != uint32_t(PAR_CHANNEL_SIZE)) return -3;
  size_t n;
  const ParField* fields = par_fields(&n);
  for (size_t k = 0; k < n; ++k) {
    const ParField& f = fields[k];
    if (f.part == PP_CHANNEL || f.part == PP_X) continue;
    for (int i = 0; i < f.count; ++i) field_from_image(d, f, 0, i, im);
  }
  ps.par_id = d.user.cookie;
  int nch = int(d.os.anz_lkan);
  // Checked before the channel pass, so no record is taken from beyond the bytes received.
  if (len < PAR_IMAGE_MIN + nch * PAR_CHANNEL_SIZE) return -4;
  if (d.os.parsize > uint32_t(PAR_IMAGE_MAX)) return -5;
  if (d.os.parsize != uint32_t(len)) return -6;
  for (size_t k = 0; k < n; ++k) {
    const ParField& f = fields[k];
    if (f.part != PP_CHANNEL) continue;
    for (int ch = 0; ch < nch; ++ch) field_from_image(d, f, ch, 0, im);
  }
  int xc = int(d.os.parsize) - PAR_IMAGE_MIN - nch * PAR_CHANNEL_SIZE;
  if (xc < 0 || xc > PAR_X_MAX) return -7;
  // Cleared first, so that a shorter x area leaves no bytes of the previous one.
  std::memset(d.x, 0, sizeof d.x);
  std::memcpy(d.x, im + PAR_IMAGE_MIN + nch * PAR_CHANNEL_SIZE, size_t(xc));
  d.x_count = uint32_t(xc);
  return 0;
}

int par_image_build(ParState& ps, bool commit, uint32_t now) {
  // Starting from the device's bytes keeps those that no field covers, so they never count as
  // changed.
  std::memcpy(ps.work_image, ps.device_image, PAR_IMAGE_MAX);
  DNode& d = ps.d_node;
  if (commit) {
    // Set before encoding, so the new cookie is part of the image and of the comparison.
    d.user.cookie = now;
    ps.par_id = now;
  }
  // The channel records and the x area must fit the image before anything is written.
  if (d.os.parsize < uint32_t(PAR_IMAGE_MIN)) return -26;
  if (d.os.parsize > uint32_t(PAR_IMAGE_MAX)) return -27;
  node_to_image(d, ps.work_image);
  uint32_t mask = 0;
  int size = int(d.os.parsize);
  for (int b = 0; b * PAR_BLOCK < size; ++b) {
    int at = b * PAR_BLOCK;
    // The last block may be shorter. A difference at byte PAR_BLOCK + 3 sets bit 1, so the mask is
    // 2.
    int len = size - at < PAR_BLOCK ? size - at : PAR_BLOCK;
    if (std::memcmp(ps.work_image + at, ps.device_image + at, size_t(len)) != 0) mask |= 1u << b;
  }
  if (commit) {
    // Without commit, device_image stays as it was and the mask is only a preview of what would
    // change.
    std::memcpy(ps.device_image, ps.work_image, PAR_IMAGE_MAX);
    ps.image_len = size;
  }
  ps.change_mask = mask;
  return int(mask);
}

int par_image_build(ParState& ps, bool commit) {
  return par_image_build(ps, commit, time98_now());
}

std::vector<uint8_t> par_image_make(const DNode& node) {
  uint8_t image[PAR_IMAGE_MAX];
  std::memset(image, 0xFF, sizeof image);
  node_to_image(node, image);
  uint32_t nch = node.os.anz_lkan < uint32_t(PAR_CHANNELS) ? node.os.anz_lkan : PAR_CHANNELS;
  size_t size = node.os.parsize;
  size_t min = size_t(PAR_IMAGE_MIN) + PAR_CHANNEL_SIZE * nch;
  // The image always covers its channel records: parsize 0 with two channels gives PAR_IMAGE_MIN +
  // 2 * PAR_CHANNEL_SIZE bytes.
  if (size < min) size = min;
  if (size > size_t(PAR_IMAGE_MAX)) size = PAR_IMAGE_MAX;
  return std::vector<uint8_t>(image, image + size);
}

DNode dnode_make(uint32_t serno, uint32_t device_typ, int channels) {
  DNode d;
  if (channels < 0) channels = 0;
  if (channels > PAR_CHANNELS) channels = PAR_CHANNELS;
  // Keeps the top byte clear, as par_image_parse demands.
  d.os.serno = serno & 0xFFFFFF;
  d.os.hk_bitmask = 0x2F;  // supply, temperature, humidity, pressure, battery capacity
  d.os.device_typ = device_typ;
  d.os.anz_lkan = uint32_t(channels);
  d.os.size_lkan = PAR_CHANNEL_SIZE;
  // Leaves no room for x bytes; whoever adds some must raise parsize too.
  d.os.parsize = uint32_t(PAR_IMAGE_MIN + PAR_CHANNEL_SIZE * channels);
  d.os.koeffs[11] = 3.0;
  d.os.koeffs[12] = 3.6;
  // Every control of the parameter dialog shown; every channel free to take any of a
  // handful of types, among them bus sensors with extra bytes and cached values.
  d.os.visbits = 0x29FF;
  static const uint32_t flex[] = {2, 3, 1, 4, 140, 155, 120, 100};
  // All entries are set to 255 first; the copy then replaces only the first eight flexible ones.
  for (uint32_t& f : d.os.Phys_Flexbytes) f = 255;
  for (uint32_t& f : d.os.Phys_Fixbytes) f = 255;
  std::copy(std::begin(flex), std::end(flex), d.os.Phys_Flexbytes);
  d.user.rf_pwr = 3;
  d.user.rf_net = 1;
  d.user.periode_2sec = 300;
  d.user.memorymode = 1;
  d.user.userbits = 1;
  d.user.hkd_reload_value = 1;
  d.user.hk_bits = 0x0F;
  d.user.clock_adj_value = 32768;
  d.user.sdi_adr = '0';
  d.user.bus_ontime = 100;
  d.user.bus_max = 10;
  std::snprintf(d.user.loggername, sizeof d.user.loggername, "Logger %06X", d.os.serno);
  d.gsm_etal.battery_total = 1000000;
  d.gsm_etal.tick_uas = 3600;
  d.gsm_etal.sec2_sleep = 10;
  d.gsm_etal.energy_meas = 50;
  d.gsm_etal.en3_zfp = 5;
  // batbits_percent reads this as 0 percent used.
  for (uint32_t& b : d.gsm_etal.batbits) b = 0xFF;  // a new battery
  for (int i = 0; i < channels; ++i) {
    DNodeChannel& c = d.channel[i];
    c.steilheit = 1;
    std::strcpy(c.einheit, "oC");
    c.alarm_hi = 40;
    c.alarm_low = -10;
    c.action = ACTION_LOG;
    c.physkan = 2;
  }
  return d;
}

}  // namespace qlx
