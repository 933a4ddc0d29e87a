// The dialogs' field tables, conversion helpers, rules and change listing, without a window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "common/formats/battery_bits.h"
#include "common/formats/field_convert.h"
#include "common/formats/form_fields.h"
#include "common/formats/param_changes.h"
#include "common/formats/param_rules.h"
#include "common/formats/vp_help.h"

namespace qlx {
namespace {

// Drives the field tables the way a dialog would: a control is looked up by name, filled from a
// parameter set, changed as if typed, and stored back. The tests then compare the set, the
// rewritten text and the error count. Storing corrects a number and counts the correction, the
// refusal check names texts that are no number, and the rules judge the finished set through
// questions and messages. The last test compares two sets and expects the differences as readable
// lines. Table loops start each case from fresh values, so one case cannot affect the next.
const FormField& row(const char* name) {
  const FormField* f = form_field_find(name);
  EXPECT_NE(f, nullptr) << name;
  return *f;
}

// Stores `text` (and a unit index) into the control `name` of a fresh set.
struct Stored {
  // The set after the store, the text as the store left it, and the number of corrections it
  // counted.
  DNode node;
  std::string text;
  int errors = 0;
};
// Runs one fill, edit and store round on a new two-channel set, so `ch` must be 0 or 1. The
// returned text differs from the argument when the store corrected it: "60000" in the clock
// divider comes back as "55000".
Stored store(const char* name, const std::string& text, int index = 0, int ch = 0) {
  Stored s{dnode_make(0xA101, 210, 2), text, 0};
  FieldValue v;
  // The fill comes first so that the parts of the value a case does not set hold what the dialog
  // would have put there.
  form_fill(s.node, row(name), ch, v);
  v.text = text;
  v.index = index;
  // The capabilities come from the type the channel has now, which is also the type the fill saw.
  // A test further down passes those of an older type on purpose.
  form_store(s.node, row(name), ch, v, s.errors, type_caps(s.node.channel[ch].physkan));
  s.text = v.text;
  return s;
}

// An unreadable text counts as 0, and the limits are applied afterwards. With a minimum of 0, "G1"
// therefore gives 0 with no error and keeps its text, while an empty text with a minimum of 1 is
// raised to 1 and counted. A corrected value is written back into the text, an accepted one leaves
// it alone.
TEST(FieldConvert, IntegerRead) {
  struct Case {
    const char* text;
    int base;
    int64_t min, max, value;
    int errors;
    const char* shown;
  } cases[] = {
      {"1G", 16, 0, 255, 1, 1, "1"},   // a number with something after it
      {"G1", 16, 0, 255, 0, 0, "G1"},  // no number: 0 without complaint
      {"60000", 10, 10000, 55000, 55000, 1, "55000"},
      {"", 10, 1, 99, 1, 1, "1"},  // empty, below the minimum
      {"42", 10, 1, 99, 42, 0, "42"},
      {"-5", 10, 0, 255, 0, 1, "0"},                        // signed comparison
      {"99999999999999999999", 10, 0, 255, 255, 1, "255"},  // never wraps to a small value
      {"ff", 16, 0, 0xFFFF, 255, 0, "ff"},
  };
  for (const Case& c : cases) {
    std::string t = c.text;
    int errors = 0;
    // The call changes both the text and the count in place, so both are set anew for each case
    // and checked after it.
    EXPECT_EQ(int_read(t, c.min, c.base, c.max, errors), c.value) << c.text;
    EXPECT_EQ(errors, c.errors) << c.text;
    EXPECT_EQ(t, c.shown) << c.text;
  }
}

// Values show with six fixed decimals in a middle range and with an exponent outside it: 110000 in
// size is still fixed, 110001 is not, and neither is 0.005. Zero is a case of its own and shows as
// a bare "0".
TEST(FieldConvert, FloatShowAndRead) {
  EXPECT_EQ(float_show(0), "0");
  EXPECT_EQ(float_show(1.5), "1.500000");
  EXPECT_EQ(float_show(-110000), "-110000.000000");
  EXPECT_EQ(float_show(110001), "1.100010e+05");
  EXPECT_EQ(float_show(0.005), "5.000000e-03");

  int errors = 0;
  double odd = 0.1234567891234;  // its text would round it
  std::string t = float_show(odd);
  // A text equal to what the old value shows returns the old value itself, so storing an untouched
  // edit does not lose digits. Parsing the text would give a value rounded to about six decimals.
  EXPECT_EQ(float_read(t, odd, errors), odd);
  t = "2.5";
  EXPECT_EQ(float_read(t, odd, errors), 2.5);
  EXPECT_EQ(errors, 0);
  t = "2.5x";
  // Trailing characters do not spoil the number, but they count as one error and the text is
  // rewritten in the normal form.
  EXPECT_EQ(float_read(t, odd, errors), 2.5);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(t, "2.500000");
}

// The set holds periods in units of 2 seconds, the dialog shows a number and a unit index: 0 for
// seconds, 1 for minutes, 2 for hours. 1800 units are 3600 s and show as 1 hr. Typing goes the
// other way: 1441 min are 86460 s, stored as 43230.
TEST(FormFields, PeriodsShowInTheirUnitAndStoreWithinLimits) {
  DNode d = dnode_make(1, 210, 1);
  FieldValue v;
  d.user.periode_2sec = 1800;
  form_fill(d, row("PeriodEdit"), 0, v);
  EXPECT_EQ(v.text, "1");
  EXPECT_EQ(v.index, 2);
  EXPECT_EQ(form_display(d, row("PeriodEdit"), 0), "1 hr");
  // 45 units are 90 s, which is no whole number of minutes, so the fill falls back to seconds.
  d.user.periode_2sec = 45;
  form_fill(d, row("PeriodEdit"), 0, v);
  EXPECT_EQ(v.text, "90");
  EXPECT_EQ(v.index, 0);

  // `stored` is in 2 s units, `unit` is the index of the unit list. The upper limit applies to the
  // number typed: 43201 s is cut to 43200 s, which is 21600 units, with one error.
  struct Case {
    const char* name;
    const char* text;
    int unit;
    uint32_t stored;
    int errors;
  } cases[] = {
      {"PeriodEdit", "1", 0, 1, 0},         // one second rounds up to one 2 s unit
      {"PeriodEdit", "0", 0, 1, 1},         // corrected to 1
      {"PeriodEdit", "1441", 1, 43230, 0},  // within the edit's limit; the rules refuse it
      {"PeriodEdit", "43201", 0, 21600, 1}, {"PeriodOffsetEdit", "43200", 0, 21600, 1},
      {"AlarmPeriodEdit", "0", 1, 0, 0},
  };
  for (const Case& c : cases) {
    Stored s = store(c.name, c.text, c.unit);
    const FormField& f = row(c.name);
    // The table row gives the member's byte offset inside the set, so one line can read the
    // period, the offset or the alarm period. This works only for rows whose member is a uint32_t.
    uint32_t got =
        *reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(&s.node) + f.member);
    EXPECT_EQ(got, c.stored) << c.name << " " << c.text;
    EXPECT_EQ(s.errors, c.errors) << c.name << " " << c.text;
  }
}

TEST(FormFields, GlobalEditsAndBoxes) {
  // The net number is read as hexadecimal, so G is not a digit: "1G" stops after the 1 and counts
  // an error, while "G1" yields 0 uncounted.
  Stored net1g = store("NetEdit", "1G");
  EXPECT_EQ(net1g.node.user.rf_net, 1u);
  EXPECT_EQ(net1g.errors, 1);
  Stored netg1 = store("NetEdit", "G1");
  EXPECT_EQ(netg1.node.user.rf_net, 0u);
  EXPECT_EQ(netg1.errors, 0);
  Stored clock = store("ClockDivEdit", "60000");
  EXPECT_EQ(clock.node.user.clock_adj_value, 55000u);
  EXPECT_EQ(clock.text, "55000");
  EXPECT_EQ(clock.errors, 1);
  // The address is stored as a character code, not as a number. An empty edit gives the character
  // '0', not the value 0.
  EXPECT_EQ(store("SdiEdit", "").node.user.sdi_adr, uint32_t('0'));
  EXPECT_EQ(store("SdiEdit", "a").node.user.sdi_adr, uint32_t('a'));
  // The name is cut after 20 characters without a further sign in the set.
  EXPECT_EQ(store("NameEdit", "A name longer than twenty").node.user.loggername,
            std::string("A name longer than t"));

  // The boxes: Record is 0 or 0xEE; the housekeeping boxes never write bit 4.
  DNode d = dnode_make(1, 210, 1);
  // Starting with all bits set shows which ones a box clears: switching Supply off turns 0xFF into
  // 0xEE, so bits 0 and 4 go and the other six stay.
  d.user.hk_bits = 0xFF;
  // The extra high bit shows that ticking the box replaces the whole value: 0x81 becomes 1.
  d.user.memorymode = 0x81;
  int errors = 0;
  FieldValue off;
  off.checked = false;
  form_store(d, row("RecordCheck"), 0, off, errors);
  // The box is the reverse of the member: an unticked Record box stores the stop value 0xEE, and
  // the fill further down reads 0xEE back as unticked.
  EXPECT_EQ(d.user.stopmode, 0xEEu);
  form_store(d, row("SupplyCheck"), 0, off, errors);
  EXPECT_EQ(d.user.hk_bits, 0xEEu);
  FieldValue on;
  on.checked = true;
  form_store(d, row("OverwriteCheck"), 0, on, errors);
  EXPECT_EQ(d.user.memorymode, 1u);
  FieldValue v;
  form_fill(d, row("RecordCheck"), 0, v);
  EXPECT_FALSE(v.checked);
  // The box is ticked for 2 as well, so the member is not compared with 1.
  d.user.vis_link = 2;
  form_fill(d, row("VisLinkCheck"), 0, v);
  EXPECT_TRUE(v.checked);
}

// A text that does not begin with a number is refused naming the field; a number with
// something after it, or outside the limits, is corrected instead.
TEST(FormFields, TextsThatAreNoNumberAreRefused) {
  // An empty `refusal` means the text may go on to the store. Leading blanks, a plus sign and a 0x
  // prefix are accepted as the start of a number, a lone minus sign is not.
  struct Case {
    const char* name;
    const char* text;
    bool shown;
    const char* refusal;
  } cases[] = {
      {"NetEdit", "G1", true, "Net: 'G1' is not a number!"},
      {"NetEdit", "1G", true, ""},
      {"NetEdit", " 0x1F", true, ""},
      {"AlarmPeriodEdit", "", true, "Alarm Period: '' is not a number!"},
      {"PeriodEdit", "-", true, "Period: '-' is not a number!"},
      {"IdEdit", "x12", true, "ID: 'x12' is not a number!"},
      {"BusMinEdit", " +7", true, ""},
      {"NetEdit", "G1", false, ""},    // hidden: holds what the fill put there
      {"NameEdit", "G1", true, ""},    // a text field
      {"MultiEdit", "abc", true, ""},  // a float is corrected, not refused
  };
  for (const Case& c : cases) {
    FieldValue v;
    v.text = c.text;
    v.shown = c.shown;
    EXPECT_EQ(form_refusal(row(c.name), v), c.refusal) << c.name << " '" << c.text << "'";
  }
  // The message uses the label of the row, "Clock Divider", and not the name of the control, and
  // it quotes the text before and after the correction.
  EXPECT_EQ(form_correction_text(row("ClockDivEdit"), "60000", "55000"),
            "Clock Divider: '60000' corrected to '55000'");
}

// A stored Live-Mode the list does not offer is written back as read unless one is picked.
TEST(FormFields, ListValuesOutsideTheListStay) {
  DNode d = dnode_make(1, 210, 1);
  d.user.livemode = 3;
  FieldValue v;
  form_fill(d, row("LiveModeList"), 0, v);
  EXPECT_EQ(v.index, 3);
  int errors = 0;
  // 3 is the index the fill gave the unlisted value, -1 is a list with nothing selected. Neither
  // counts as a choice, so the stored 3 must survive both.
  for (int shown_as : {3, -1}) {
    v.index = shown_as;
    form_store(d, row("LiveModeList"), 0, v, errors);
    EXPECT_EQ(d.user.livemode, 3u);
  }
  v.index = 2;
  form_store(d, row("LiveModeList"), 0, v, errors);
  EXPECT_EQ(d.user.livemode, 2u);
  EXPECT_EQ(errors, 0);
}

// A hint that gives a range gives the row's limits.
TEST(FormFields, HintsStateTheLimits) {
  size_t n = 0;
  // The whole global table is walked, so a row added later is checked without changing this test.
  const FormField* rows = global_fields(&n);
  int ranged = 0;
  for (size_t i = 0; i < n; ++i) {
    const FormField& f = rows[i];
    long long lo = 0, hi = 0;
    // Both numbers must be read for a hint to count as a range: "1-99" gives lo = 1 and hi = 99.
    // Hints in words give fewer than two and are passed over.
    if (f.kind != FK_INT || !f.hint || std::sscanf(f.hint, "%lld-%lld", &lo, &hi) != 2) continue;
    ++ranged;
    EXPECT_EQ(lo, f.min) << f.name << ": " << f.hint;
    EXPECT_EQ(hi, f.max) << f.name << ": " << f.hint;
  }
  // Without this lower bound the test would also pass if no hint matched the pattern and nothing
  // had been compared.
  EXPECT_GE(ranged, 4);
}

// Visibility depends on two masks in the set and, for channel controls, on the capabilities of the
// type and the channel's action bits.
TEST(FormFields, Visibility) {
  DNode d = dnode_make(1, 210, 1);
  d.os.visbits = 0x0004;
  // The mask has bit 0, the bit of the Supply box, clear, so that box is hidden while the
  // Temperature box shows.
  d.os.hk_bitmask = 0x02;
  EXPECT_FALSE(form_visible(d, row("PeriodEdit"), 0, 0));
  EXPECT_TRUE(form_visible(d, row("AlarmPeriodEdit"), 0, 0));
  EXPECT_TRUE(form_visible(d, row("AlarmLowEdit"), 0, 0));
  EXPECT_TRUE(form_visible(d, row("NameEdit"), 0, 0));
  EXPECT_FALSE(form_visible(d, row("SupplyCheck"), 0, 0));
  EXPECT_TRUE(form_visible(d, row("TemperatureCheck"), 0, 0));
  uint32_t caps = type_caps(100);
  EXPECT_TRUE(form_visible(d, row("SnoEdit"), caps, ACTION_LOG));
  // The serial number edit disappears as soon as the cached flag joins the log flag, though the
  // type is the same.
  EXPECT_FALSE(form_visible(d, row("SnoEdit"), caps, ACTION_LOG | ACTION_CACHED));
  EXPECT_FALSE(form_visible(d, row("XBytesEdit"), caps, 0));
}

// A set bit stands for used charge: 0 percent sets all 128 bits. Each of the 16 array entries
// carries just one byte, which is why the expected value is 0xFF and not a full 32-bit word.
TEST(FormFields, BatteryBits) {
  uint32_t bits[16] = {};
  batbits_from_percent(bits, 100);
  // Bit b sits in entry b / 8 at position b % 8, lowest first, so bit 125 is bit 5 of entry 15.
  // Even a full battery has its last three bits set, and it reads back as 99 and not 100.
  for (int b = 0; b < 128; ++b) EXPECT_EQ((bits[b / 8] >> (b % 8)) & 1, b >= 125 ? 1u : 0u) << b;
  EXPECT_EQ(batbits_percent(bits), 99);
  batbits_from_percent(bits, 0);
  for (uint32_t byte : bits) EXPECT_EQ(byte, 0xFFu);
  EXPECT_EQ(batbits_percent(bits), 0);
  batbits_from_percent(bits, 40);
  EXPECT_EQ(batbits_percent(bits), 40);
}

// The types offered to a channel are either its one fixed type or the list of flexible types. A
// stored type outside that list must survive a store until the user picks a listed one.
TEST(FormFields, ChannelTypes) {
  DNode d = dnode_make(1, 210, 14);
  d.os.Phys_Fixbytes[0] = 3;
  d.os.Phys_Fixbytes[12 - 1] = 255;
  EXPECT_EQ(type_list(d, 0), std::vector<uint32_t>{3});
  EXPECT_EQ(type_list(d, 12).size(), 8u);  // channel 13 always takes the flexible types
  d.channel[1].physkan = 77;               // not offered: no listed type, and it stays
  FieldValue v;
  form_fill(d, row("TypeList"), 1, v);
  EXPECT_EQ(v.index, -1);
  int errors = 0;
  // The index is still the -1 the fill gave, so the store must leave type 77 alone.
  form_store(d, row("TypeList"), 1, v, errors);
  EXPECT_EQ(d.channel[1].physkan, 77u);
  v.index = 8;  // the entry of its own after the listed ones
  form_store(d, row("TypeList"), 1, v, errors);
  EXPECT_EQ(d.channel[1].physkan, 77u);
  EXPECT_EQ(unlisted_text(77), "<?77?>");
  v.index = 1;  // picked
  form_store(d, row("TypeList"), 1, v, errors);
  EXPECT_EQ(d.channel[1].physkan, 3u);
  // Setting all flexible entries to 255 leaves an empty list. The index is still 1 from the step
  // before, so the store must check it against the list before using it.
  for (uint32_t& t : d.os.Phys_Flexbytes) t = 255;
  d.channel[13].physkan = 44;  // nothing offered: the channel keeps its type
  form_store(d, row("TypeList"), 13, v, errors);
  EXPECT_EQ(d.channel[13].physkan, 44u);
}

// Types with 8 bytes use decimal numbers and types with 16 bytes use hexadecimal ones, so "0A"
// stores 10. Each missing number and each number cut to 0..255 counts as one error.
TEST(FormFields, DigitalIdBytes) {
  struct Case {
    const char* text;
    uint32_t caps;
    uint8_t first[3];
    int errors;
  } cases[] = {
      {"1 2 3", CAP_X8, {1, 2, 3}, 5},  // five missing numbers
      {"300 7 7 7 7 7 7 7", CAP_X8, {255, 7, 7}, 1},
      {"-1 7 7 7 7 7 7 7", CAP_X8, {0, 7, 7}, 1},
      {"0A 0B 0C 00 00 00 00 00 00 00 00 00 00 00 00 FF", CAP_X16, {10, 11, 12}, 0},
  };
  for (const Case& c : cases) {
    DNode d = dnode_make(1, 210, 4);
    d.x_count = 64;
    int errors = 0;
    xbytes_store(d, 1, c.caps, c.text, errors);
    // The bytes of all channels lie in one array, each channel at its index times the width.
    // Channel 1 therefore starts at 8 or at 16.
    int w = c.caps == CAP_X8 ? 8 : 16;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.x[w + i], c.first[i]) << c.text;
    EXPECT_EQ(errors, c.errors) << c.text;
  }
  DNode d = dnode_make(1, 210, 4);
  // With a count of 8 the set ends before channel 1, whose bytes start at 8. The text is still
  // built from the array, and the flag tells the caller that the bytes are not part of the set.
  d.x_count = 8;
  bool missing = false;
  d.x[8] = 40;
  EXPECT_EQ(xbytes_show(d, 1, CAP_X8, &missing), "40 0 0 0 0 0 0 0");
  EXPECT_TRUE(missing);
}

// The edit of a 16-byte type, stored after the type was changed to an 8-byte one, is read
// as the 16 bytes it showed: channel 0's bytes stay where they were, channel 1's untouched.
TEST(FormFields, DigitalIdIsReadInTheLayoutItWasShownIn) {
  DNode d = dnode_make(1, 210, 2);
  d.x_count = 32;
  for (int i = 0; i < 32; ++i) d.x[i] = uint8_t(0x10 + i);
  d.channel[0].physkan = 140;  // 16 bytes
  FieldValue v;
  form_fill(d, row("XBytesEdit"), 0, v);
  d.channel[0].physkan = 155;  // the list now says 8 bytes
  int errors = 0;
  // The last argument is the type the text was shown for, not the current one. The text starts
  // with the hexadecimal 10; read as a decimal 8-byte text it would store 10 instead of 16 in the
  // first byte.
  form_store(d, row("XBytesEdit"), 0, v, errors, type_caps(140));
  EXPECT_EQ(errors, 0);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(d.x[i], 0x10 + i) << i;
  v.shown = false;  // a hidden edit is not read at all
  v.text = "1 2 3";
  form_store(d, row("XBytesEdit"), 0, v, errors, type_caps(155));
  EXPECT_EQ(d.x[0], 0x10);
}

// Plays the user for the rules: it gives the same answer to every question and keeps questions and
// messages in the order they came, in separate lists.
class Answers : public RuleAsk {
 public:
  std::vector<std::string> asked, shown;
  bool answer = true;
  bool ask(const std::string& t) override {
    asked.push_back(t);
    return answer;
  }
  void message(int level, const std::string& t) override {
    // The level goes in front of the text, so one comparison checks both: "3 Period must be <= 24
    // hr" is a message of level 3.
    shown.push_back(std::to_string(level) + " " + t);
  }
};

// Each case edits a valid set of 24 channels and runs the rules once. The fresh period is 300
// units (10 min), which sets the boundaries: an offset of 300 is refused, an alarm period of 300
// is accepted and 301 is refused. Declining a question gives the result 2, as a broken rule does,
// while too much live data gives -2.
TEST(ParamRules, GlobalRules) {
  struct Case {
    const char* what;
    void (*edit)(DNode&, RemoteFlags&);
    bool answer;
    int result;
    const char* last;  // last question or message
  } cases[] = {
      {"valid", [](DNode&, RemoteFlags&) {}, true, 0, nullptr},
      {"clear pending declined",
       [](DNode&, RemoteFlags& r) { r.remote_mode = r.clear_pending_req = true; }, false, 2,
       "Remove all (old and current) pending Changes? OK?"},
      {"recording off declined", [](DNode& d, RemoteFlags&) { d.user.stopmode = 0xEE; }, false, 2,
       "Data Recording disabled! OK?"},
      {"radio off declined", [](DNode& d, RemoteFlags&) { d.user.userbits = 0; }, false, 2,
       "'Radio OFF' after Reset! OK?"},
      {"radio off accepted", [](DNode& d, RemoteFlags&) { d.user.userbits = 0; }, true, 0,
       "'Radio OFF' after Reset! OK?"},
      {"memory mode", [](DNode& d, RemoteFlags&) { d.user.memorymode = 0; }, true, 0,
       "1 Memory Mode changed. Don't forget to 'Clear Logger'"},
      {"period 0", [](DNode& d, RemoteFlags&) { d.user.periode_2sec = 0; }, true, 2,
       "3 Period must be >= 2 sec"},
      {"short period", [](DNode& d, RemoteFlags&) { d.user.periode_2sec = 30; }, true, 0,
       "1 Period <= 1 Minute is OK, but regard Memory Size and Battery Lifetime"},
      {"1441 min", [](DNode& d, RemoteFlags&) { d.user.periode_2sec = unit_to_period(1441, 1); },
       true, 2, "3 Period must be <= 24 hr"},
      {"offset", [](DNode& d, RemoteFlags&) { d.user.periode_offset = 300; }, true, 2,
       "3 Period Offset must be < Period"},
      {"alarm period equal", [](DNode& d, RemoteFlags&) { d.user.periode_alarm = 300; }, true, 0,
       nullptr},
      {"alarm period longer", [](DNode& d, RemoteFlags&) { d.user.periode_alarm = 301; }, true, 2,
       "3 Alarm Period must be 0 (= Off) or <= Period and >= 2 sec"},
      {"internet period",
       [](DNode& d, RemoteFlags&) {
         // 299 units are 598 s, just below the 600 s of the fresh measure period.
         d.os.gsm_typ = 1;
         d.gsm_etal.gsm_mode = 1;
         d.gsm_etal.gsm_periode2 = 299;
       },
       true, 2, "3 INTERNET Period < Measure Period (See 'Network')"},
      {"internet period, stay online",
       [](DNode& d, RemoteFlags&) {
         d.os.gsm_typ = 1;
         d.gsm_etal.gsm_mode = 1;
         // With this bit set the internet period is not held against the measure period, so the
         // case expects no message.
         d.gsm_etal.gsm_bits = 0x04;
       },
       true, 0, nullptr},
      {"no channels",
       [](DNode& d, RemoteFlags&) {
         for (auto& c : d.channel) c.action = 0;
       },
       true, 2, "3 No channels activated"},
      {"live mode, 24 channels and all live values",  // 24 x 5 + 3 + 3 + 5 = 131
       [](DNode& d, RemoteFlags&) {
         // The three upper housekeeping bits add 3 + 3 + 5 bytes to the 120 of the channels. The
         // next case leaves them alone and passes.
         d.user.livemode = 1;
         d.user.hk_bits |= 0xE0;
       },
       true, -2, "3 Too many active Channels for Live-Mode"},
      {"live mode, 24 channels",  // 120 bytes fit
       [](DNode& d, RemoteFlags&) { d.user.livemode = 1; }, true, 0, nullptr},
  };
  for (const Case& c : cases) {
    DNode d = dnode_make(0xA101, 210, 24);
    // The copy is made before the edit, because some rules look for a change against the set as it
    // was opened, such as the memory mode reminder.
    DNode opened = d;
    RemoteFlags rf;
    c.edit(d, rf);
    Answers a;
    a.answer = c.answer;
    EXPECT_EQ(param_validate(d, opened, rf, a), c.result) << c.what;
    // The expected text may be a question or a message, so both lists are joined and the text may
    // stand anywhere in them.
    std::vector<std::string> all = a.asked;
    all.insert(all.end(), a.shown.begin(), a.shown.end());
    if (c.last) {
      ASSERT_FALSE(all.empty()) << c.what;
      bool found = false;
      for (const auto& s : all) found |= s == c.last;
      EXPECT_TRUE(found) << c.what << ": " << all.back();
    } else {
      // The stream part is evaluated only when the check fails, which is when front() has an
      // element to return.
      EXPECT_TRUE(a.shown.empty()) << c.what << ": " << a.shown.front();
    }
  }
}

// Channels that read the same sensor have to share one measurement: the first measures and the
// later ones carry the cached flag. Channels are numbered from 1 in the messages, so indexes 1 and
// 3 appear as #2 and #4.
TEST(ParamRules, ChannelRules) {
  auto sensor = [](DNode& d, int c, uint32_t type, uint32_t sno, uint32_t bits, uint32_t action) {
    d.channel[c].physkan = type;
    d.channel[c].sno24 = sno;
    d.channel[c].messbits = bits;
    d.channel[c].action = action;
  };
  constexpr uint32_t L = ACTION_LOG, LC = ACTION_LOG | ACTION_CACHED;
  struct Case {
    const char* what;
    void (*edit)(DNode&);
    int result;
    const char* message;
  } cases[] = {
      {"two wireless sensors with one serial",
       [](DNode& d) {
         d.channel[1].physkan = d.channel[3].physkan = 100;
         d.channel[1].sno24 = d.channel[3].sno24 = 0x1234;
       },
       1, "3 Serial No. #001234 (Channel #4 and #2) "},
      {"three SDI12 channels, the later two cached", nullptr, 0, nullptr},
      {"SDI12 second channel measured", nullptr, 1,
       "3 Channel #2 seems to measure same Values as previous Channel.\nSet \"No "
       "Measure...\"-Flag to use Cached Values."},
      {"cached first SDI12 channel", nullptr, 1,
       "3 No Cached Values on Channel #1. Disable \"No Measure...\"-Flag."},
      {"a channel not logged between", nullptr, 0, nullptr},
  };
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const Case& c = cases[i];
    DNode d = dnode_make(1, 210, 5);
    if (c.edit) c.edit(d);
    // The SDI12 cases are set up here by their position in the table, because a lambda stored as a
    // plain function pointer cannot capture `sensor`. Adding or moving a row above them means
    // changing these numbers.
    if (i == 1) {
      sensor(d, 0, 120, 5, 3, L);
      sensor(d, 1, 120, 5, 3, LC);
      sensor(d, 2, 120, 5, 3, LC);
    } else if (i == 2) {
      sensor(d, 0, 120, 5, 3, L);
      sensor(d, 1, 120, 5, 3, L);
    } else if (i == 3) {
      sensor(d, 0, 120, 5, 3, LC);
    } else if (i == 4) {
      sensor(d, 0, 120, 5, 3, L);
      // An action of 0 switches channel 2 off. It must not break the link between the cached
      // channel 3 and the measuring channel 1.
      sensor(d, 1, 2, 0, 0, 0);
      sensor(d, 2, 120, 5, 3, LC);
    }
    Answers a;
    EXPECT_EQ(channel_rules(d, a), c.result) << c.what;
    if (c.message) {
      // This must stop the test on failure, since the next line reads the first message.
      ASSERT_EQ(a.shown.size(), 1u) << c.what;
      EXPECT_EQ(a.shown[0], c.message) << c.what;
    }
  }
}

// Differences are shown as the dialog shows the values, so 300 and 1800 units become 10 min and 1
// hr.
TEST(ParamChanges, ListsWhatChangedInTheDialogsUnits) {
  DNode before = dnode_make(0xA101, 210, 2);
  DNode after = before;
  EXPECT_TRUE(param_changes(before, after).empty());
  std::snprintf(after.user.loggername, sizeof after.user.loggername, "Lab");
  after.user.periode_2sec = 1800;
  after.user.stopmode = 0xEE;
  after.channel[1].physkan = 3;
  after.channel[1].alarm_hi = 55.5;
  // The PIN and the password must appear as changed without their values, so both sides are
  // masked. The port is shown in the clear.
  after.gsm_etal.gsm_pin = 1234;
  std::snprintf(after.gsm_etal.ppppass, sizeof after.gsm_etal.ppppass, "secret");
  after.gsm_etal.tcp2_port = 80;
  // The order is that of the listing, not of the edits above: Record comes before Name, Alarm High
  // before Type, and the port before the password although it was set after it.
  std::vector<std::string> want = {
      "Record: on -> off",
      "Name: 'Logger 00A101' -> 'Lab'",
      "Period: 10 min -> 1 hr",
      "Channel #2 Alarm High: 40.000000 -> 55.500000",
      "Channel #2 Type: Temperature -> Humidity",
      "gsm_etal.gsm_pin: *** -> ***",
      "gsm_etal.tcp2_port: 0 -> 80",
      "gsm_etal.ppppass: *** -> ***",
  };
  EXPECT_EQ(param_changes(before, after), want);
}

}  // namespace
}  // namespace qlx
