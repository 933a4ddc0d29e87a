#pragma once
// The parameter set of one logger (d_node), its byte image and the packing between them.
//
// The image is what the logger keeps in its processor flash. Packing always starts from the
// image last read (the device image), so bytes that d_node does not describe survive, and it
// reports which 128-byte blocks changed so that only those need to go to the device.
#include <cstdint>
#include <string>
#include <vector>

namespace qlx {

constexpr int PAR_IMAGE_MAX = 3072;
constexpr int PAR_IMAGE_MIN = 768;
constexpr int PAR_CHANNELS = 48;
constexpr int PAR_CHANNEL_SIZE = 32;
constexpr int PAR_X_MAX = 768;
constexpr int PAR_BLOCK = 128;
constexpr int PAR_FILE_MAX = PAR_IMAGE_MAX + 8;  // image and trailer
constexpr uint32_t PAR_MARKER = 0x800;           // trailer marker, top bit: mask present

struct DNodeOs {
  uint32_t serno = 0, gsm_typ = 0, hk_bitmask = 0, device_typ = 0, anz_lkan = 0, size_lkan = 0,
           anz_hfkan = 0, parsize = 0;
  uint32_t Phys_Flexbytes[20] = {};
  uint32_t Phys_Fixbytes[12] = {};
  double koeffs[16] = {};
  uint32_t visbits = 0;
};

struct DNodeUser {
  uint32_t cookie = 0, rf_pwr = 0, rf_kanal = 0, lbt_level = 0, rf_net = 0, periode_2sec = 0,
           periode_offset = 0, periode_alarm = 0, userbits = 0, memorymode = 0, clock_adj_value = 0,
           hkd_reload_value = 0, sdi_adr = 0, hk_bits = 0;
  char loggername[21] = {};
  uint32_t livemode = 0, stopmode = 0, bus_ontime = 0, bus_min = 0, bus_max = 0, vis_link = 0;
};

struct DNodeGsmEtal {
  uint32_t battery_total = 0, tick_uas = 0, sec2_sleep = 0, sec2_wake = 0, energy_meas = 0,
           en3_zfp = 0, en4 = 0, en5 = 0, en6 = 0, en7 = 0, en8 = 0, en9 = 0, LastBatChange = 0,
           FixIP = 0, Netmask = 0, Gateway = 0, Dns = 0, lan_bits = 0, ticks2perc10 = 0,
           global_flags = 0, listen_port = 0, global_active = 0, dongle_setup_flags = 0;
  uint32_t batbits[16] = {};
  uint32_t gsm_mode = 0, gsm_bits = 0;
  int32_t gsm_mintemp = 0;
  uint32_t gsm_periode2 = 0, gsm_offset = 0, gsm_alarm_periode = 0;
  int32_t gmt_offset1 = 0;
  uint32_t gsm_pin = 0, tcp_port = 0, tcp2_port = 0;
  char gprs_apn[43] = {}, pppuser[43] = {}, ppppass[43] = {}, webhost[43] = {}, webscript[43] = {},
       cmdscript[43] = {}, receiver_mail[43] = {};
  char api_key[28] = {};
};

struct DNodeChannel {
  double offset = 0, steilheit = 0;
  char einheit[7] = {};
  double alarm_hi = 0, alarm_low = 0;
  uint32_t id = 0, action = 0, physkan = 0, src_index = 0, sno24 = 0, messbits = 0;
};

struct DNode {
  DNodeOs os;
  DNodeUser user;
  DNodeGsmEtal gsm_etal;
  DNodeChannel channel[PAR_CHANNELS];
  uint8_t x[PAR_X_MAX] = {};
  uint32_t x_count = 0;  // bytes of the x area in the image
};

// Channel action bits
constexpr uint32_t ACTION_LOG = 1;
constexpr uint32_t ACTION_ALARM = 4;
constexpr uint32_t ACTION_CACHED = 8;

// The parameter set being worked on, with its two images and the lookup state of its files.
struct ParState {
  DNode d_node;
  uint8_t device_image[PAR_IMAGE_MAX];  // as read from the device or a file
  uint8_t work_image[PAR_IMAGE_MAX];    // as built from d_node
  int image_len = 0;                    // length found by the last load or device read
  uint32_t expected_sno = 0;            // the logger whose files are looked up
  int64_t par_id = -1;                  // user.cookie of the set in use; 0 unknown, -1 not set
  uint32_t change_mask = 0;             // of the last build
  std::string par_path;                 // the parameter file last looked up or loaded
  bool par_path_by_cookie = false;      // that lookup used a cookie (not "currentpar")
  uint32_t par_path_cookie = 0;

  ParState();
};

// The program-wide parameter set.
ParState& par_state();

// Unpacks the device image (length image_len) into d_node: 0, or -1 serial top byte set,
// -2 more than 48 channels, -3 channel size not 32, -4 image too short for its channels,
// -5 length or parsize above 3072 (or length 0), -6 parsize differs from the length,
// -7 x area outside 0..768.
int par_image_parse(ParState& ps);
// Packs d_node on top of the device image into the work image. Returns the change mask (bit
// k: block k of 128 bytes differs) or -26 (parsize below 768) / -27 (above 3072). With commit
// the set gets a new cookie (now, time98) and the work image becomes the device image.
int par_image_build(ParState& ps, bool commit, uint32_t now);
int par_image_build(ParState& ps, bool commit);  // now = the PC clock

// A complete image of d_node built on an erased (0xFF) base; os.parsize bytes long (at least
// the channel records). For simulated loggers and tests.
std::vector<uint8_t> par_image_make(const DNode& node);

// A plausible parameter set: serial, device type, `channels` logged channels of type 2
// ("Temperature") with unit "oC", 10-minute period, housekeeping every reading, every
// control of the parameter dialog shown and a few sensor types offered for each channel.
DNode dnode_make(uint32_t serno, uint32_t device_typ, int channels);

}  // namespace qlx
