/*
 * Moves values between the raw words and characters of a DNodeGsmEtal and the texts a user edits,
 * driven by one table row for each field. A row gives the offset, the kind and the limits, so
 * net_field_text and net_field_store reach a member without naming it. Storing refuses a bad text
 * before it touches the struct. net_settings_check looks at how the stored values fit together, so
 * it belongs after the fields are stored; it reads the members directly, in their stored units,
 * and may itself change gmt_offset1.
 */
#include "common/formats/network_settings.h"

#include <cstdio>
#include <cstring>

#include "common/core/code_page.h"
#include "common/formats/number_text.h"
#include "common/formats/vp_help.h"

namespace qlx {

namespace {

#define NM(m) offsetof(DNodeGsmEtal, m)

// The limits apply to the number as typed, before any unit conversion: -40 ... 20 for the
// temperature means whole degrees, though the member holds hundredths. A negative minimum also
// makes get_word read the member as signed. For NF_TEXT the member must have room for max + 1
// bytes, because storing clears that many.
const NetField FIELDS[] = {
    {"PeriodEdit", "Internet Period:", NF_PERIOD, NM(gsm_periode2), 0, 1400000, false},
    {"OffsetEdit", "Internet Offset:", NF_PERIOD, NM(gsm_offset), 0, 1400000, false},
    {"AlarmPeriodEdit", "Internet Alarm Period:", NF_PERIOD, NM(gsm_alarm_periode), 0, 1400000,
     false},
    {"MinTempEdit", "Min.Temp. (oC):", NF_MINTEMP, NM(gsm_mintemp), -40, 20, false},
    {"GmtOffsetEdit", "Server Time Offset (sec)", NF_INT, NM(gmt_offset1), -43200, 43200, false},
    {"PinEdit", "SIM PIN:", NF_PIN, NM(gsm_pin), 0, 9999, true},
    {"PortEdit", "Port: (Device Server Script)", NF_INT, NM(tcp_port), 1, 65534, false},
    {"Port2Edit", "Port: (User/Shell Command Script)", NF_INT, NM(tcp2_port), 1, 65534, false},
    {"ListenPortEdit", "ListenPort:", NF_INT, NM(listen_port), 1, 65534, false},
    {"UserFlagsEdit", "User Flags:", NF_INT, NM(global_flags), 0, 255, false},
    {"DongleFlagsEdit", "Dongle Flags:", NF_INT, NM(dongle_setup_flags), 0, 255, false},
    {"ServiceFlagsEdit", "Service Flags:", NF_INT, NM(global_active), 0, 65535, false},
    {"ApnEdit", "APN:", NF_TEXT, NM(gprs_apn), 0, 42, false},
    {"PppUserEdit", "PPP User:", NF_TEXT, NM(pppuser), 0, 42, false},
    {"PppPassEdit", "PPP Password:", NF_TEXT, NM(ppppass), 0, 42, true},
    {"ServerEdit", "Server:", NF_TEXT, NM(webhost), 0, 42, false},
    {"ScriptEdit", "Device Server Script:", NF_TEXT, NM(webscript), 0, 42, false},
    {"CmdScriptEdit", "User/Shell Command Script:", NF_TEXT, NM(cmdscript), 0, 42, false},
    {"ServerParEdit", "Server Parameter (Script-Cmds., etc... ):", NF_TEXT, NM(receiver_mail), 0,
     42, false},
    {"ApiKeyEdit", "API Key:", NF_TEXT, NM(api_key), 0, 27, true},
    {"OwnIpEdit", "Own IP (fix):", NF_IP, NM(FixIP), 0, 0, false},
    {"NetmaskEdit", "Netmask IP:", NF_IP, NM(Netmask), 0, 0, false},
    {"GatewayEdit", "Gatway IP:", NF_IP, NM(Gateway), 0, 0, false},
    {"DnsEdit", "DNS IP:", NF_IP, NM(Dns), 0, 0, false},
};

// net_settings_check tests 0x04 and 0x80 as literals, so a change to those two rows must be made
// there too.
const NetBit BITS[] = {
    {"RoamingCheck", "Allow Roaming", 0x01},
    {"TimeSyncCheck", "Server Time Sync.", 0x02},
    {"StayOnlineCheck", "Stay Online", 0x04},
    {"VerboseCheck", "Verbose", 0x08},
    {"AutoClearCheck", "Auto Clear", 0x10},
    {"RetriesCheck", "Server Retries", 0x20},
    {"GeoCheck", "Extended  Geolocalisation", 0x40},
    {"TransmitCheck", "Transmit after Measure", 0x80},
};

// Every numeric member of gsm_etal is one 32-bit word; those whose limits reach below 0 are
// signed.
int64_t get_word(const DNodeGsmEtal& g, const NetField& f) {
  const char* p = reinterpret_cast<const char*>(&g) + f.member;
  // Read as unsigned, a stored -4000 (-40 degrees) would come out as 4294963296.
  if (f.min < 0) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void set_word(DNodeGsmEtal& g, const NetField& f, int64_t v) {
  // The conversion wraps modulo 2^32, so -4000 is stored as 0xFFFFF060 and get_word gets it back
  // through int32_t.
  uint32_t w = uint32_t(v);
  std::memcpy(reinterpret_cast<char*>(&g) + f.member, &w, 4);
}

char* text_member(DNodeGsmEtal& g, const NetField& f) {
  return reinterpret_cast<char*>(&g) + f.member;
}

std::string caption_name(const NetField& f) {
  std::string c = f.caption;
  // The messages put their own colon after the name. Only a final one is dropped; "Port: (Device
  // Server Script)" stays whole.
  if (!c.empty() && c.back() == ':') c.pop_back();
  return c;
}

std::string fmt(const char* f, auto... a) {
  // Results are cut at 299 characters, which also bounds messages that quote the user's text.
  char buf[300];
  std::snprintf(buf, sizeof buf, f, a...);
  return buf;
}

}  // namespace

const NetField* net_fields(size_t* count) {
  *count = sizeof FIELDS / sizeof FIELDS[0];
  return FIELDS;
}

const NetField* net_field_find(const char* control) {
  for (const NetField& f : FIELDS)
    if (std::strcmp(f.control, control) == 0) return &f;
  return nullptr;
}

const NetBit* net_bits(size_t* count) {
  *count = sizeof BITS / sizeof BITS[0];
  return BITS;
}

std::string ip_text(uint32_t a) {
  return fmt("%d.%d.%d.%d", int(a >> 24), int((a >> 16) & 255), int((a >> 8) & 255), int(a & 255));
}

bool ip_from_text(const std::string& text, uint32_t& address) {
  uint32_t a = 0;
  int parts = 0;
  size_t pos = 0;
  std::string t = text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  while (pos < t.size() && t[pos] == ' ') pos++;
  // A blank text is accepted as address 0, shown again as 0.0.0.0.
  if (pos == t.size()) {
    address = 0;
    return true;
  }
  for (;;) {
    size_t dot = t.find('.', pos);
    std::string part = t.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    int64_t v;
    // The digit test comes first because integer_from_text alone would accept signs and blanks
    // inside a part. The test for four parts refuses a fifth number before the shift below could
    // become negative.
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos ||
        !integer_from_text(part, 10, v) || v > 255 || parts == 4)
      return false;
    // The first number goes to the top byte: "192.168.1" shifts by 24, 16 and 8 and gives
    // 0xC0A80100.
    a |= uint32_t(v) << (24 - 8 * parts);
    parts++;
    if (dot == std::string::npos) break;
    // After a final dot pos equals the text's size, so the next part is empty and "1.2." is
    // refused.
    pos = dot + 1;
  }
  address = a;
  return true;
}

std::string net_field_text(const DNodeGsmEtal& g, const NetField& f, int* unit) {
  std::string t;
  switch (f.kind) {
    case NF_PERIOD:
      t = fmt("%u", period_to_unit(uint32_t(get_word(g, f)), unit));
      break;
    case NF_INT:
      t = fmt("%d", int(get_word(g, f)));
      break;
    case NF_MINTEMP:
      // The division drops the fraction towards zero: -1250 is shown as -12, and storing that text
      // gives -1200.
      t = fmt("%d", int(get_word(g, f) / 100));
      break;
    case NF_PIN:
      t = fmt("%04d", int(get_word(g, f)));
      break;
    case NF_TEXT: {
      const char* s = reinterpret_cast<const char*>(&g) + f.member;
      // The length is bounded by max, so a field filled without a terminator is not read past its
      // end.
      t = device_to_utf8(std::string_view(s, strnlen(s, size_t(f.max))));
      break;
    }
    case NF_IP:
      t = ip_text(uint32_t(get_word(g, f)));
      break;
  }
  // A numeric secret is never empty, so a PIN of 0 ("0000") is masked too. net_field_store does
  // not recognise the mask; its caller must pass a secret only when the user has typed a new one.
  if (f.secret && !t.empty()) return NET_SECRET_MASK;
  return t;
}

bool net_field_store(DNodeGsmEtal& g, const NetField& f, const std::string& text, int unit,
                     std::string& error) {
  std::string name = caption_name(f);
  if (f.kind == NF_TEXT) {
    std::string device, bad;
    if (!utf8_to_device(text, &device, &bad)) {
      error =
          fmt("%s: the character '%s' cannot be stored in the device!", name.c_str(), bad.c_str());
      return false;
    }
    // The limit counts the bytes of the device's encoding, not those of the UTF-8 text.
    if (int64_t(device.size()) > f.max) {
      error = fmt("%s: at most %d characters allowed!", name.c_str(), int(f.max));
      return false;
    }
    char* s = text_member(g, f);
    // Clearing first removes the tail of a longer old text and leaves the terminating zero even at
    // full length.
    std::memset(s, 0, size_t(f.max) + 1);
    std::memcpy(s, device.data(), device.size());
    return true;
  }
  if (f.kind == NF_IP) {
    uint32_t a;
    if (!ip_from_text(text, a)) {
      error = fmt("%s: '%s' is not an IP address!\nAllowed: four numbers 0..255, as 192.168.1.10",
                  name.c_str(), text.c_str());
      return false;
    }
    set_word(g, f, a);
    return true;
  }
  int64_t v;
  if (!integer_from_text(text, 10, v)) {
    error = not_a_number_text(name, text);
    return false;
  }
  // The check must precede the conversions below, since the limits are in the typed unit. A unit
  // index outside 0 ... 2 only drops the suffix from the message.
  if (v < f.min || v > f.max) {
    static const char* units[3] = {" sec", " min", " hr"};
    const char* u = f.kind == NF_PERIOD && unit >= 0 && unit <= 2 ? units[unit] : "";
    error = fmt("%s: %s%s not allowed!\nAllowed: %lld..%lld%s", name.c_str(), text.c_str(), u,
                (long long)f.min, (long long)f.max, u);
    return false;
  }
  if (f.kind == NF_PERIOD) v = unit_to_period(uint32_t(v), unit);
  if (f.kind == NF_MINTEMP) v *= 100;
  set_word(g, f, v);
  return true;
}

int32_t balance_delay(int32_t gmt_offset1) {
  // Offsets 0, 120 and 3600 give 0; 3630 gives 3690 % 120 - 60 = 30. A negative sum has a
  // remainder of zero or below, so -3600 gives -60 - 60 = -120.
  return (gmt_offset1 + 60) % 120 - 60;
}

int32_t balance_delay_step(uint32_t random) {
  // The remainder 0 ... 118 becomes -60 ... 58; moving the values from 0 upwards by one skips 0
  // and ends at 59, so 60 gives 1 and 118 gives 59.
  int32_t d = int32_t(random % 119) - 60;
  return d >= 0 ? d + 1 : d;
}

bool balance_delay_fix(DNodeGsmEtal& g, uint32_t random, int32_t& delta) {
  // A balance of 0 means a multiple of 120 that is not negative, so after the addition the balance
  // equals delta. As delta is not 0, a second call changes nothing.
  if (balance_delay(g.gmt_offset1) != 0) return false;
  delta = balance_delay_step(random);
  g.gmt_offset1 += delta;
  return true;
}

int net_settings_check(DNode& d, uint32_t random, std::vector<NetMessage>& out) {
  DNodeGsmEtal& g = d.gsm_etal;
  // Returns -1 so that a failed check can add its message and leave in one statement; warnings let
  // the checks go on.
  auto error = [&](const char* text) {
    out.push_back({3, text});
    return -1;
  };
  auto warning = [&](const char* text) { out.push_back({2, text}); };
  // Without bit 0 of gsm_typ, or with mode 0, nothing is checked and gmt_offset1 stays as it is.
  if (!(d.os.gsm_typ & 1) || g.gsm_mode == 0) return 0;
  uint32_t p = g.gsm_periode2;
  // Periods count 2-second units: 30 is 1 minute, 150 is 5 minutes and 1800 is 1 hour. With either
  // bit set the lower limit is 1 minute and the measure period is not compared.
  if (g.gsm_bits & (0x04 | 0x80)) {
    if (p < 30)
      return error("INTERNET Period < 1 min ('Stay Online'/'Transmit after measure' enabled)");
    if (p >= 1800)
      warning("INTERNET Period >= 1h ('Stay Online'/'Transmit after measure' enabled)");
  } else {
    if (p < 150) return error("INTERNET Period < 5 min");
    if (p < 1800) warning("INTERNET Period >= 1h recommended");
    if (p < d.user.periode_2sec) return error("INTERNET Period < Measure Period");
  }
  int32_t delta;
  // This message has the error level but does not end the checks, so the result can still be 0;
  // callers must go by the return value, not by the levels in `out`. The moved offset stays even
  // when a later check fails.
  if (balance_delay_fix(g, random, delta))
    out.push_back({3, fmt("INTERNET Server Balance Delay 0 secs!\nSet to %d secs!", int(delta))});
  if (g.gsm_offset >= p) return error("INTERNET Offset >= Period");
  // An alarm period of 0 means off and skips the limits below.
  if (g.gsm_alarm_periode == 0) return 0;
  if (g.gsm_alarm_periode > p)
    return error("INTERNET Alarm Period must be 0 (= Off) or <= Period and >= 5 min");
  if (g.gsm_alarm_periode < 150) return error("INTERNET Alarm Period < 5 min");
  if (g.gsm_alarm_periode < 1800) warning("INTERNET Alarm Period >= 1h recommended");
  return 0;
}

}  // namespace qlx
