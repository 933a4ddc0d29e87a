#include "workflows/device_values.h"

#include <algorithm>
#include <cstring>

#include "common/formats/readout_decoder.h"
#include "common/formats/vp_help.h"

namespace qlx {

int device_values_decode(WorkflowHost& host, const std::vector<uint8_t>& reply, uint32_t serial) {
  Decoder& dec = decoder();
  bool quiet = dec.quiet;
  // A reply is decoded without a file: nothing may reach a CSV or log of a conversion.
  dec.quiet = true;
  dec.ps.expected_sno = serial;
  int n = std::min<int>(int(reply.size()), readout::FRAME_MAX);
  std::memcpy(dec.frame, reply.data(), size_t(n));
  dec.frame_len = n;
  int r = identify_values_extract(dec, identify_values());
  dec.quiet = quiet;
  if (r != 0) {
    history_printf(host, "ERROR: Identify: Error in Dynamic Data - Code:%d", r);
    host_message(host, 3, "Identify: Error in Dynamic Data - Code:%d", r);
  }
  return r;
}

int decoded_value_count() {
  const Decoder& dec = decoder();
  int n = 0;
  for (int s = 0; s < readout::SLOT_COUNT; ++s)
    if (dec.slot[s].kind != VK_NONE) ++n;
  return n;
}

int server_balance(const DNode& node, bool* from_set) {
  bool set = node.os.gsm_typ != 0 && node.gsm_etal.gsm_mode != 0;
  if (from_set) *from_set = set;
  // C++ remainder truncates, so the sign follows the dividend as the device expects.
  return set ? (node.gsm_etal.gmt_offset1 + 60) % 120 - 60 : 0;
}

}  // namespace qlx
