#pragma once
// The network and GSM settings of a parameter set (gsm_etal): the editable fields with their
// limits, their texts, and the checks of a finished edit. The network dialog works on these.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/formats/d_node.h"

namespace qlx {

enum NetFieldKind : uint8_t {
  NF_PERIOD,   // 2 s units; edited as a number and a unit index (sec, min, hr)
  NF_INT,      // decimal
  NF_MINTEMP,  // hundredths of a degree, edited in whole degrees
  NF_PIN,      // decimal, shown with four digits
  NF_TEXT,     // fixed-width text; max is its length
  NF_IP,       // dotted address, most significant byte first
};

struct NetField {
  const char* control;  // name of the dialog's edit
  const char* caption;  // as the dialog labels it, for messages
  NetFieldKind kind;
  size_t member;  // offset in DNodeGsmEtal
  int64_t min, max;
  bool secret;  // shown masked until the user types a new value
};

// In the order the dialog stores them.
const NetField* net_fields(size_t* count);
const NetField* net_field_find(const char* control);

// The bits of gsm_bits, one check box each.
struct NetBit {
  const char* control;
  const char* caption;
  uint32_t bit;
};
const NetBit* net_bits(size_t* count);

constexpr const char* NET_SECRET_MASK = "***";

// The text a field is shown with (UTF-8); periods also give their unit index. Secrets that
// hold something show NET_SECRET_MASK.
std::string net_field_text(const DNodeGsmEtal& g, const NetField& f, int* unit = nullptr);
// Reads an edited text (UTF-8, and the unit) into the field. On a text that is not a number,
// a number outside the limits, a text too long or with a character the device cannot hold,
// nothing is stored and `error` names the field.
bool net_field_store(DNodeGsmEtal& g, const NetField& f, const std::string& text, int unit,
                     std::string& error);

std::string ip_text(uint32_t address);
// "a.b.c.d"; fewer numbers leave the low bytes 0 ("192.168.1" is 192.168.1.0). False for
// anything else, a number above 255 included.
bool ip_from_text(const std::string& text, uint32_t& address);

// The server balance delay: ((gmt_offset1 + 60) rem 120) - 60, with C's remainder. The
// logger spreads its calls to the server by it; 0 lets every logger call at once.
int32_t balance_delay(int32_t gmt_offset1);
// The delay a zero balance is moved by: -60..59 without 0, from a random number.
int32_t balance_delay_step(uint32_t random);
// When the balance delay is 0: moves gmt_offset1 by a delay drawn from `random`, gives that
// delay and returns true (the caller tells the user); else false.
bool balance_delay_fix(DNodeGsmEtal& g, uint32_t random, int32_t& delta);

struct NetMessage {
  int level;  // message_box level: 2 Warning, 3 Error
  std::string text;
};
// The checks of a finished edit: 0 valid, -1 an Error (the last message). May move
// gmt_offset1 (balance delay); every message to show is appended to `out`.
int net_settings_check(DNode& d, uint32_t random, std::vector<NetMessage>& out);

}  // namespace qlx
