/*
 * Checks the network settings behind a dialog: the server balance delay, IP address texts, fields
 * that show and store single values, and the rules for a finished edit. Fields are found by
 * control name; net_field_text turns a stored word into text, and net_field_store turns typed text
 * back or refuses it with a message and keeps the old value. net_settings_check then judges a
 * whole DNode and can also change it, because a zero balance delay is moved there too. Internet
 * periods are stored in units of two seconds, which the expected numbers rely on.
 */
#include "common/formats/network_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace qlx {
namespace {

// The control name must exist in the field table: EXPECT_NE records a failure but does not return,
// and the entry is dereferenced next.
const NetField& field(const char* control) {
  const NetField* f = net_field_find(control);
  EXPECT_NE(f, nullptr) << control;
  return *f;
}

// Offsets from 0 up are folded by 120 into -60..59, so 121 gives 1 and 60 gives 60 - 120 = -60.
// The negative offsets here come back as they are, even -120.
TEST(NetworkSettings, BalanceDelayAtItsEdges) {
  struct Case {
    int32_t offset, delay;
  } cases[] = {{0, 0},   {120, 0},  {121, 1},   {-120, -120},
               {59, 59}, {60, -60}, {-60, -60}, {-61, -61}};
  for (const Case& c : cases) EXPECT_EQ(balance_delay(c.offset), c.delay) << c.offset;

  // A zero balance is moved into -60..59 and never left at 0.
  for (uint32_t r : {0u, 59u, 60u, 118u, 119u, 12345u}) {
    // An offset of 120 has delay 0, so a shift is due. Without 0 the range -60..59 holds 119
    // values, and the seeds 118 and 119 lie on both sides of the point where the choice wraps.
    DNodeGsmEtal g;
    g.gmt_offset1 = 120;
    int32_t d = 0;
    ASSERT_TRUE(balance_delay_fix(g, r, d));
    EXPECT_GE(d, -60);
    EXPECT_LE(d, 59);
    EXPECT_NE(d, 0);
    EXPECT_EQ(g.gmt_offset1, 120 + d);
    EXPECT_NE(balance_delay(g.gmt_offset1), 0);
  }
  // 121 already has the delay 1, so the fix reports false and leaves the offset alone.
  DNodeGsmEtal g;
  g.gmt_offset1 = 121;
  int32_t d = 0;
  EXPECT_FALSE(balance_delay_fix(g, 7, d));
  EXPECT_EQ(g.gmt_offset1, 121);
}

// Missing trailing numbers count as zero and the first number is the top byte: "192.168.1" becomes
// 0xC0A80100. An empty number between two dots is refused, though an empty text is the address 0.
TEST(NetworkSettings, AddressesParseOnlyWhenEveryNumberIsAByte) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t address;
  } cases[] = {
      {"192.168.1.10", true, 0xC0A8010A},
      {"192.168.1", true, 0xC0A80100},
      {"", true, 0},
      {"0.0.0.0", true, 0},
      {"300.1.1.1", false, 0},
      {"1.2.3.4.5", false, 0},
      {"1..2", false, 0},
      {"1.2.x.4", false, 0},
      {"-1.2.3.4", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t a = 0xDEAD;
    EXPECT_EQ(ip_from_text(c.text, a), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(a, c.address) << c.text;
    }
  }
  EXPECT_EQ(ip_text(0xC0A8010A), "192.168.1.10");
}

TEST(NetworkSettings, FieldsShowAndStoreWithinTheirLimits) {
  DNodeGsmEtal g;
  // Temperatures are stored in hundredths of a degree; -1550 is shown as "-15", cut towards zero.
  g.gsm_mintemp = -1550;
  g.gsm_pin = 65535;
  g.gsm_periode2 = 1800;
  std::snprintf(g.ppppass, sizeof g.ppppass, "secret");
  int unit = -1;
  EXPECT_EQ(net_field_text(g, field("MinTempEdit")), "-15");
  EXPECT_EQ(net_field_text(g, field("PinEdit")), "***");
  EXPECT_EQ(net_field_text(g, field("PppPassEdit")), "***");
  EXPECT_EQ(net_field_text(g, field("ApiKeyEdit")), "");  // nothing to hide
  // 1800 units of two seconds are 3600 s, shown as 1 with unit index 2, hours.
  EXPECT_EQ(net_field_text(g, field("PeriodEdit"), &unit), "1");
  EXPECT_EQ(unit, 2);

  // The cases share one g and run in order, so a refused case expects the word left by the case
  // before: "-50" still finds the -4000 stored by "-40". Odd seconds round up, 59 s giving 30
  // units. 1400000 h are 1400000 * 3600 / 2 = 2520000000 units, which fit an unsigned word but not
  // a signed one.
  struct Case {
    const char* control;
    const char* text;
    int unit;
    bool ok;
    int64_t stored;  // the field's word afterwards
    const char* error;
  } cases[] = {
      {"MinTempEdit", "-40", 0, true, -4000, ""},
      {"MinTempEdit", "-50", 0, false, -4000, "Min.Temp. (oC): -50 not allowed!\nAllowed: -40..20"},
      {"PinEdit", "10000", 0, false, 65535, "SIM PIN: 10000 not allowed!\nAllowed: 0..9999"},
      {"PinEdit", "0042", 0, true, 42, ""},
      {"ListenPortEdit", "12a", 0, false, 0, "ListenPort: '12a' is not a number!"},
      {"ListenPortEdit", "65534", 0, true, 65534, ""},
      {"GmtOffsetEdit", "-43200", 0, true, -43200, ""},
      {"PeriodEdit", "58", 0, true, 29, ""},
      {"PeriodEdit", "59", 0, true, 30, ""},
      {"PeriodEdit", "1400000", 2, true, 2520000000, ""},
      {"PeriodEdit", "1400001", 2, false, 2520000000,
       "Internet Period: 1400001 hr not allowed!\nAllowed: 0..1400000 hr"},
      {"OwnIpEdit", "300.1.1.1", 0, false, 0,
       "Own IP (fix): '300.1.1.1' is not an IP address!\nAllowed: four numbers 0..255, as "
       "192.168.1.10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.control << " '" << c.text << "'");
    const NetField& f = field(c.control);
    std::string error;
    EXPECT_EQ(net_field_store(g, f, c.text, c.unit, error), c.ok);
    EXPECT_EQ(error, c.error);
    uint32_t w;
    std::memcpy(&w, reinterpret_cast<const char*>(&g) + f.member, 4);
    // The word is read as signed when the field's minimum is negative; otherwise 2520000000 would
    // compare as a negative number.
    EXPECT_EQ(f.min < 0 ? int64_t(int32_t(w)) : int64_t(w), c.stored);
  }

  std::string error;
  // 27 characters are the longest key accepted. A longer one is refused whole instead of being
  // cut, and the old key stays.
  EXPECT_TRUE(net_field_store(g, field("ApiKeyEdit"), std::string(27, 'k'), 0, error));
  EXPECT_EQ(std::string(g.api_key), std::string(27, 'k'));
  EXPECT_FALSE(net_field_store(g, field("ApiKeyEdit"), std::string(28, 'k'), 0, error));
  EXPECT_EQ(std::string(g.api_key), std::string(27, 'k'));
  // Texts are UTF-8 in the dialog and the device's code page in the set.
  EXPECT_TRUE(net_field_store(g, field("ServerEdit"), "m\xC3\xBCller.example", 0, error));
  EXPECT_STREQ(g.webhost, "m\xFCller.example");
  EXPECT_EQ(net_field_text(g, field("ServerEdit")), "m\xC3\xBCller.example");
  // The error names the second character, not the euro sign before it, and the host keeps its
  // previous text.
  EXPECT_FALSE(net_field_store(g, field("ServerEdit"), "\xE2\x82\xAC\xE4\xB8\xAD", 0, error));
  EXPECT_EQ(error, "Server: the character '\xE4\xB8\xAD' cannot be stored in the device!");
  EXPECT_STREQ(g.webhost, "m\xFCller.example");
}

// A set that passes without messages: recording every 10 min (300 units), transmission every hour
// (1800 units) and an offset of 37, whose balance delay is not zero. Each case below departs from
// it to reach one rule.
DNode gsm_node() {
  DNode d;
  d.os.gsm_typ = 1;
  d.user.periode_2sec = 300;
  d.gsm_etal.gsm_mode = 1;
  d.gsm_etal.gsm_periode2 = 1800;
  d.gsm_etal.gmt_offset1 = 37;
  return d;
}

TEST(NetworkSettings, ChecksOfAFinishedEdit) {
  struct Case {
    const char* what;
    void (*edit)(DNode&);
    // -1 refuses the set; 0 accepts it, even when messages give advice. With the bit 0x04 the
    // lower limit is 1 min instead of 5: 29 units are 58 s and fail, 30 units are 60 s and pass.
    int result;
    std::vector<std::string> messages;
  } cases[] = {
      {"valid", [](DNode&) {}, 0, {}},
      {"no modem", [](DNode& d) { d.os.gsm_typ = 0, d.gsm_etal.gsm_periode2 = 0; }, 0, {}},
      {"mode off", [](DNode& d) { d.gsm_etal.gsm_mode = 0, d.gsm_etal.gsm_periode2 = 0; }, 0, {}},
      {"stay online 58 s",
       [](DNode& d) { d.gsm_etal.gsm_bits = 0x04, d.gsm_etal.gsm_periode2 = 29; },
       -1,
       {"INTERNET Period < 1 min ('Stay Online'/'Transmit after measure' enabled)"}},
      {"stay online 59 s",
       [](DNode& d) { d.gsm_etal.gsm_bits = 0x04, d.gsm_etal.gsm_periode2 = 30; },
       0,
       {}},
      {"transmit after measure, 1 h",
       [](DNode& d) { d.gsm_etal.gsm_bits = 0x80; },
       0,
       {"INTERNET Period >= 1h ('Stay Online'/'Transmit after measure' enabled)"}},
      {"4 min", [](DNode& d) { d.gsm_etal.gsm_periode2 = 120; }, -1, {"INTERNET Period < 5 min"}},
      {"30 min",
       [](DNode& d) { d.gsm_etal.gsm_periode2 = 900; },
       0,
       {"INTERNET Period >= 1h recommended"}},
      {"shorter than the recording period",
       [](DNode& d) { d.user.periode_2sec = 3600; },
       -1,
       {"INTERNET Period < Measure Period"}},
      {"offset", [](DNode& d) { d.gsm_etal.gsm_offset = 1800; }, -1, {"INTERNET Offset >= Period"}},
      {"alarm period equal to the period",
       [](DNode& d) { d.gsm_etal.gsm_alarm_periode = 1800; },
       0,
       {}},
      {"alarm period longer",
       [](DNode& d) { d.gsm_etal.gsm_alarm_periode = 1801; },
       -1,
       {"INTERNET Alarm Period must be 0 (= Off) or <= Period and >= 5 min"}},
      {"alarm period 4 min",
       [](DNode& d) { d.gsm_etal.gsm_alarm_periode = 120; },
       -1,
       {"INTERNET Alarm Period < 5 min"}},
      {"alarm period 30 min",
       [](DNode& d) { d.gsm_etal.gsm_alarm_periode = 900; },
       0,
       {"INTERNET Alarm Period >= 1h recommended"}},
      {"zero balance, later error",
       [](DNode& d) { d.gsm_etal.gmt_offset1 = 0, d.gsm_etal.gsm_offset = 1800; },
       -1,
       {"INTERNET Server Balance Delay 0 secs!\nSet to -60 secs!", "INTERNET Offset >= Period"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh node because both the edit and the check may change it.
    DNode d = gsm_node();
    c.edit(d);
    std::vector<NetMessage> out;
    EXPECT_EQ(net_settings_check(d, 0, out), c.result);
    std::vector<std::string> texts;
    for (const NetMessage& m : out) texts.push_back(m.text);
    EXPECT_EQ(texts, c.messages);
    if (!out.empty()) {
      // A refused set must end with a level 3 message; for an accepted set the level is left open.
      EXPECT_EQ(out.back().level, c.result < 0 ? 3 : out.back().level);
    }
  }
  // The balance delay really moved the offset.
  DNode d = gsm_node();
  d.gsm_etal.gmt_offset1 = 120;
  std::vector<NetMessage> out;
  EXPECT_EQ(net_settings_check(d, 0, out), 0);
  // The shift for seed 0 is -60, so 120 becomes 60, whose balance delay is -60.
  EXPECT_EQ(d.gsm_etal.gmt_offset1, 60);
  ASSERT_EQ(out.size(), 1u);
  // Level 3 also appears on this accepted set, so refusal has to be read from the result and not
  // from the level.
  EXPECT_EQ(out[0].level, 3);
}

}  // namespace
}  // namespace qlx
