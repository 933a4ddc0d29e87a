/*
 * Holds a constant table that ties each text key of the parameter set to its place in the device
 * image and to its member in DNode, and turns a table row plus indexes into an address or an image
 * position. A caller walks the rows from par_fields or picks one by key with par_field_find, then
 * hands it to par_field_ptr for the value in memory or to par_field_image_pos for its bytes in the
 * image. Memory and image are laid out differently, so each has its own step between array
 * elements. Indexes are not checked here: callers must keep them in range.
 */
#include "common/formats/par_fields.h"

#include <cstring>
#include <string_view>

namespace qlx {

namespace {

// These give byte offsets inside the DNode struct in memory, which have nothing to do with the
// image offsets in the same row. CH is relative to one DNodeChannel, because the channel number is
// known only at the call.
#define OS(m) offsetof(DNode, os) + offsetof(DNodeOs, m)
#define US(m) offsetof(DNode, user) + offsetof(DNodeUser, m)
#define GS(m) offsetof(DNode, gsm_etal) + offsetof(DNodeGsmEtal, m)
#define CH(m) offsetof(DNodeChannel, m)

// Columns follow ParField: key, part, type, conversion, image offset, width, count, member. Rows
// stand in text file order, not image order: cmdscript at 315 follows webscript at 682. Channel
// rows must stay together behind all os, user and gsm_etal rows, since the text writer takes the
// first channel row as the end of the scalar part. Offsets and counts must agree: koeffs takes 16
// elements of 4 bytes from 60, so it ends at 124, where visbits starts. The x row has count 0
// because its length is not fixed; code that handles x bytes brings its own limit.
const ParField FIELDS[] = {
    {"os.serno", PP_OS, PF_U32, PT_UNSIGNED, 0, 4, 1, OS(serno)},
    {"os.gsm_typ", PP_OS, PF_U32, PT_UNSIGNED, 4, 1, 1, OS(gsm_typ)},
    {"os.hk_bitmask", PP_OS, PF_U32, PT_UNSIGNED, 5, 1, 1, OS(hk_bitmask)},
    {"os.device_typ", PP_OS, PF_U32, PT_UNSIGNED, 6, 1, 1, OS(device_typ)},
    {"os.anz_lkan", PP_OS, PF_U32, PT_UNSIGNED, 8, 1, 1, OS(anz_lkan)},
    {"os.size_lkan", PP_OS, PF_U32, PT_UNSIGNED, 9, 1, 1, OS(size_lkan)},
    {"os.anz_hfkan", PP_OS, PF_U32, PT_UNSIGNED, 10, 1, 1, OS(anz_hfkan)},
    {"os.parsize", PP_OS, PF_U32, PT_UNSIGNED, 12, 2, 1, OS(parsize)},
    {"os.Phys_Flexbytes[]", PP_OS, PF_U32, PT_SIGNED, 28, 1, 20, OS(Phys_Flexbytes)},
    {"os.Phys_Fixbytes[]", PP_OS, PF_U32, PT_SIGNED, 48, 1, 12, OS(Phys_Fixbytes)},
    {"os.koeffs[]", PP_OS, PF_F32, PT_FLOAT, 60, 4, 16, OS(koeffs)},
    {"os.visbits", PP_OS, PF_U32, PT_UNSIGNED, 124, 4, 1, OS(visbits)},
    {"user.cookie", PP_USER, PF_U32, PT_UNSIGNED, 128, 4, 1, US(cookie)},
    {"user.rf_pwr", PP_USER, PF_U32, PT_UNSIGNED, 134, 1, 1, US(rf_pwr)},
    {"user.rf_kanal", PP_USER, PF_U32, PT_UNSIGNED, 135, 1, 1, US(rf_kanal)},
    {"user.lbt_level", PP_USER, PF_U32, PT_UNSIGNED, 136, 1, 1, US(lbt_level)},
    {"user.rf_net", PP_USER, PF_U32, PT_UNSIGNED, 137, 1, 1, US(rf_net)},
    {"user.periode_2sec", PP_USER, PF_U32, PT_UNSIGNED, 138, 2, 1, US(periode_2sec)},
    {"user.periode_offset", PP_USER, PF_U32, PT_UNSIGNED, 140, 2, 1, US(periode_offset)},
    {"user.periode_alarm", PP_USER, PF_U32, PT_UNSIGNED, 142, 2, 1, US(periode_alarm)},
    {"user.userbits", PP_USER, PF_U32, PT_UNSIGNED, 144, 1, 1, US(userbits)},
    {"user.memorymode", PP_USER, PF_U32, PT_UNSIGNED, 146, 1, 1, US(memorymode)},
    {"user.clock_adj_value", PP_USER, PF_U32, PT_UNSIGNED, 147, 2, 1, US(clock_adj_value)},
    {"user.hkd_reload_value", PP_USER, PF_U32, PT_UNSIGNED, 149, 1, 1, US(hkd_reload_value)},
    {"user.sdi_adr", PP_USER, PF_U32, PT_UNSIGNED, 150, 1, 1, US(sdi_adr)},
    {"user.hk_bits", PP_USER, PF_U32, PT_UNSIGNED, 151, 1, 1, US(hk_bits)},
    {"user.loggername", PP_USER, PF_TEXT, PT_TEXT, 152, 20, 1, US(loggername)},
    {"user.livemode", PP_USER, PF_U32, PT_UNSIGNED, 172, 1, 1, US(livemode)},
    {"user.stopmode", PP_USER, PF_U32, PT_UNSIGNED, 173, 1, 1, US(stopmode)},
    {"user.bus_ontime", PP_USER, PF_U32, PT_UNSIGNED, 174, 2, 1, US(bus_ontime)},
    {"user.bus_min", PP_USER, PF_U32, PT_UNSIGNED, 176, 1, 1, US(bus_min)},
    {"user.bus_max", PP_USER, PF_U32, PT_UNSIGNED, 177, 1, 1, US(bus_max)},
    {"user.vis_link", PP_USER, PF_U32, PT_UNSIGNED, 178, 1, 1, US(vis_link)},
    {"gsm_etal.battery_total", PP_GSM, PF_U32, PT_UNSIGNED, 256, 4, 1, GS(battery_total)},
    {"gsm_etal.tick_uas", PP_GSM, PF_U32, PT_UNSIGNED, 260, 2, 1, GS(tick_uas)},
    {"gsm_etal.sec2_sleep", PP_GSM, PF_U32, PT_UNSIGNED, 262, 2, 1, GS(sec2_sleep)},
    {"gsm_etal.sec2_wake", PP_GSM, PF_U32, PT_UNSIGNED, 264, 2, 1, GS(sec2_wake)},
    {"gsm_etal.energy_meas", PP_GSM, PF_U32, PT_UNSIGNED, 266, 2, 1, GS(energy_meas)},
    {"gsm_etal.en3_zfp", PP_GSM, PF_U32, PT_UNSIGNED, 268, 2, 1, GS(en3_zfp)},
    {"gsm_etal.en4", PP_GSM, PF_U32, PT_UNSIGNED, 270, 2, 1, GS(en4)},
    {"gsm_etal.en5", PP_GSM, PF_U32, PT_UNSIGNED, 272, 2, 1, GS(en5)},
    {"gsm_etal.en6", PP_GSM, PF_U32, PT_UNSIGNED, 274, 2, 1, GS(en6)},
    {"gsm_etal.en7", PP_GSM, PF_U32, PT_UNSIGNED, 276, 2, 1, GS(en7)},
    {"gsm_etal.en8", PP_GSM, PF_U32, PT_UNSIGNED, 278, 2, 1, GS(en8)},
    {"gsm_etal.en9", PP_GSM, PF_U32, PT_UNSIGNED, 280, 2, 1, GS(en9)},
    {"gsm_etal.LastBatChange", PP_GSM, PF_U32, PT_UNSIGNED, 282, 4, 1, GS(LastBatChange)},
    {"gsm_etal.FixIP", PP_GSM, PF_U32, PT_UNSIGNED, 288, 4, 1, GS(FixIP)},
    {"gsm_etal.Netmask", PP_GSM, PF_U32, PT_UNSIGNED, 292, 4, 1, GS(Netmask)},
    {"gsm_etal.Gateway", PP_GSM, PF_U32, PT_UNSIGNED, 296, 4, 1, GS(Gateway)},
    {"gsm_etal.Dns", PP_GSM, PF_U32, PT_UNSIGNED, 300, 4, 1, GS(Dns)},
    {"gsm_etal.lan_bits", PP_GSM, PF_U32, PT_UNSIGNED, 304, 1, 1, GS(lan_bits)},
    {"gsm_etal.global_flags", PP_GSM, PF_U32, PT_UNSIGNED, 309, 1, 1, GS(global_flags)},
    {"gsm_etal.listen_port", PP_GSM, PF_U32, PT_UNSIGNED, 310, 2, 1, GS(listen_port)},
    {"gsm_etal.global_active", PP_GSM, PF_U32, PT_UNSIGNED, 312, 2, 1, GS(global_active)},
    {"gsm_etal.dongle_setup_flags", PP_GSM, PF_U32, PT_UNSIGNED, 314, 1, 1, GS(dongle_setup_flags)},
    {"gsm_etal.ticks2perc10", PP_GSM, PF_U32, PT_UNSIGNED, 305, 4, 1, GS(ticks2perc10)},
    {"gsm_etal.batbits[]", PP_GSM, PF_U32, PT_SIGNED, 468, 1, 16, GS(batbits)},
    {"gsm_etal.gsm_mode", PP_GSM, PF_U32, PT_UNSIGNED, 488, 1, 1, GS(gsm_mode)},
    {"gsm_etal.gsm_bits", PP_GSM, PF_U32, PT_UNSIGNED, 489, 1, 1, GS(gsm_bits)},
    {"gsm_etal.gsm_mintemp", PP_GSM, PF_I32, PT_SIGNED, 490, 2, 1, GS(gsm_mintemp)},
    {"gsm_etal.gsm_periode2", PP_GSM, PF_U32, PT_UNSIGNED, 492, 4, 1, GS(gsm_periode2)},
    {"gsm_etal.gsm_offset", PP_GSM, PF_U32, PT_UNSIGNED, 496, 4, 1, GS(gsm_offset)},
    {"gsm_etal.gsm_alarm_periode", PP_GSM, PF_U32, PT_UNSIGNED, 500, 4, 1, GS(gsm_alarm_periode)},
    {"gsm_etal.gmt_offset1", PP_GSM, PF_I32, PT_SIGNED, 504, 4, 1, GS(gmt_offset1)},
    {"gsm_etal.gsm_pin", PP_GSM, PF_U32, PT_UNSIGNED, 508, 2, 1, GS(gsm_pin)},
    {"gsm_etal.tcp_port", PP_GSM, PF_U32, PT_UNSIGNED, 510, 2, 1, GS(tcp_port)},
    {"gsm_etal.tcp2_port", PP_GSM, PF_U32, PT_UNSIGNED, 638, 2, 1, GS(tcp2_port)},
    {"gsm_etal.gprs_apn", PP_GSM, PF_TEXT, PT_TEXT, 512, 42, 1, GS(gprs_apn)},
    {"gsm_etal.pppuser", PP_GSM, PF_TEXT, PT_TEXT, 554, 42, 1, GS(pppuser)},
    {"gsm_etal.ppppass", PP_GSM, PF_TEXT, PT_TEXT, 596, 42, 1, GS(ppppass)},
    {"gsm_etal.webhost", PP_GSM, PF_TEXT, PT_TEXT, 640, 42, 1, GS(webhost)},
    {"gsm_etal.webscript", PP_GSM, PF_TEXT, PT_TEXT, 682, 42, 1, GS(webscript)},
    {"gsm_etal.cmdscript", PP_GSM, PF_TEXT, PT_TEXT, 315, 42, 1, GS(cmdscript)},
    {"gsm_etal.receiver_mail", PP_GSM, PF_TEXT, PT_TEXT, 724, 42, 1, GS(receiver_mail)},
    {"gsm_etal.api_key", PP_GSM, PF_TEXT, PT_TEXT, 357, 27, 1, GS(api_key)},
    {"channel[].offset", PP_CHANNEL, PF_F32, PT_FLOAT, 0, 4, 1, CH(offset)},
    {"channel[].steilheit", PP_CHANNEL, PF_F32, PT_FLOAT, 4, 4, 1, CH(steilheit)},
    {"channel[].einheit", PP_CHANNEL, PF_TEXT, PT_TEXT, 8, 6, 1, CH(einheit)},
    {"channel[].alarm_hi", PP_CHANNEL, PF_F32, PT_FLOAT, 14, 4, 1, CH(alarm_hi)},
    {"channel[].alarm_low", PP_CHANNEL, PF_F32, PT_FLOAT, 18, 4, 1, CH(alarm_low)},
    {"channel[].id", PP_CHANNEL, PF_U32, PT_SIGNED, 22, 2, 1, CH(id)},
    {"channel[].action", PP_CHANNEL, PF_U32, PT_SIGNED, 24, 1, 1, CH(action)},
    {"channel[].physkan", PP_CHANNEL, PF_U32, PT_SIGNED, 25, 1, 1, CH(physkan)},
    {"channel[].src_index", PP_CHANNEL, PF_U32, PT_SIGNED, 26, 1, 1, CH(src_index)},
    // The low 24 bits of the 4 bytes at 26; byte 26 itself is src_index.
    {"channel[].sno24", PP_CHANNEL, PF_U32, PT_SIGNED, 27, 3, 1, CH(sno24)},
    {"channel[].messbits", PP_CHANNEL, PF_U32, PT_SIGNED, 30, 2, 1, CH(messbits)},
    {"x[]", PP_X, PF_U32, PT_SIGNED, 0, 1, 0, offsetof(DNode, x)},
};

#undef OS
#undef US
#undef GS
#undef CH

}  // namespace

// The count comes from the array itself, so a new row needs no other change here. The returned
// pointer refers to static storage and is not to be freed.
const ParField* par_fields(size_t* count) {
  *count = sizeof FIELDS / sizeof FIELDS[0];
  return FIELDS;
}

// A linear search for an exact match. The key must already have empty brackets: "os.koeffs[]" is
// found, "os.koeffs[3]" gives nullptr. The length is passed along, so the key needs no terminating
// zero.
const ParField* par_field_find(const char* key, size_t len) {
  std::string_view k(key, len);
  for (const ParField& f : FIELDS)
    if (k == f.key) return &f;
  return nullptr;
}

namespace {
// The step between two elements of a field in DNode, not in the image. It must match the member
// types there, or par_field_ptr lands inside a neighbouring element.
size_t element_size(const ParField& f) {
  switch (f.type) {
    case PF_F32:
      return sizeof(double);
    case PF_TEXT:
      // One byte more than the image field, for the terminating zero: a name of 20 image bytes
      // takes 21 in memory.
      return size_t(f.width) + 1;
    default:
      // Integers take 4 bytes in memory whatever their image width, so a one-byte field such as
      // batbits still steps by 4.
      return sizeof(uint32_t);
  }
}
}  // namespace

// Callers cast the result by field type: uint32_t, int32_t, double or char, but uint8_t for the x
// part. For scalars i must be 0, and ch matters only for channel fields.
void* par_field_ptr(DNode& node, const ParField& f, int ch, int i) {
  // Handled first because x elements are single bytes in memory, while the row's type PF_U32 would
  // make element_size step by 4.
  if (f.part == PP_X) return &node.x[i];
  // The member offset of a channel row counts from the start of its channel record, that of the
  // other rows from the start of the node.
  uint8_t* base = f.part == PP_CHANNEL ? reinterpret_cast<uint8_t*>(&node.channel[ch])
                                       : reinterpret_cast<uint8_t*>(&node);
  // Element 3 of os.koeffs lies 3 * 8 = 24 bytes past the member, as the values are doubles here.
  return base + f.member + element_size(f) * size_t(i);
}

const void* par_field_ptr(const DNode& node, const ParField& f, int ch, int i) {
  // The cast only lets both overloads share one calculation. Nothing is written, and the result is
  // const again for the caller.
  return par_field_ptr(const_cast<DNode&>(node), f, ch, i);
}

// The counterpart of par_field_ptr for the packed image. For channel fields ch picks the record;
// other parts ignore it.
size_t par_field_image_pos(const ParField& f, int ch, int i) {
  // The caller has to add the start of the x area, which this function does not know.
  if (f.part == PP_X) return size_t(i);  // relative to the x area
  // With channel records from 768 on, physkan of channel 2 is at 768 + 2 * PAR_CHANNEL_SIZE + 25.
  size_t base = f.part == PP_CHANNEL ? size_t(PAR_IMAGE_MIN + PAR_CHANNEL_SIZE * ch) : 0;
  // The image packs elements without gaps: os.koeffs[3] is at 60 + 3 * 4 = 72 and batbits[5] at
  // 468 + 5 = 473.
  size_t stride = f.type == PF_F32 ? 4 : f.width;
  return base + f.image_offset + stride * size_t(i);
}

}  // namespace qlx
