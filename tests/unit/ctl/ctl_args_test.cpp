// What qlx_ctl makes of its arguments: DEVICE texts, interface names, the progress line.
#include <gtest/gtest.h>

#include "tools/qlx_ctl/collect_table.h"
#include "tools/qlx_ctl/device_arg.h"
#include "tools/qlx_ctl/iface_choice.h"
#include "tools/qlx_ctl/progress_bar.h"

using namespace qlx::ctl;

TEST(DeviceArgument, FormsAndRefusals) {
  struct Case {
    const char* text;
    bool ok;
    int net;
    uint32_t serial;
  } cases[] = {
      {"01:00A101", true, 1, 0xA101}, {"00A101", true, -1, 0xA101},
      {"a:a101", true, 0x0A, 0xA101}, {"FF:#FFFFFF", true, 0xFF, 0xFFFFFF},
      {"#B201", true, -1, 0xB201},    {"100:00A101", false, 0, 0},
      {"01:1000000", false, 0, 0},    {"01:", false, 0, 0},
      {":00A101", false, 0, 0},       {"0", false, 0, 0},
      {"01:00G101", false, 0, 0},     {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    auto d = parse_device(c.text);
    ASSERT_EQ(bool(d), c.ok) << c.text;
    if (!d) continue;
    EXPECT_EQ(d->net, c.net) << c.text;
    EXPECT_EQ(d->serial, c.serial) << c.text;
  }
}

TEST(InterfaceChoice, NamesEntriesAndAddresses) {
  std::vector<std::string> entries = {"Lab_1 (TCP:5000:hostA)", "5001:hostB"};
  struct Case {
    const char* iface;
    const char* tcp;
    const char* want;  // nullptr: refused
  } cases[] = {
      {"", "", "(PC local)"},
      {"(PC local)", "", "(PC local)"},
      {"Lab_1 (TCP:5000:hostA)", "", "Lab_1 (TCP:5000:hostA)"},
      {"lab_1", "", "Lab_1 (TCP:5000:hostA)"},
      {"5001:hostB", "", "5001:hostB"},
      {"6000:elsewhere", "", "6000:elsewhere"},
      {"", "10.0.0.2:5000", "5000:10.0.0.2"},
      {"Nowhere", "", nullptr},
      {"(none)", "", nullptr},
      {"", "hostonly", nullptr},
      {"", "host:0", nullptr},
      {"", "host:65536", nullptr},
      {"", ":5000", nullptr},
      {"", "host:50x", nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    auto r = resolve_interface(c.iface, c.tcp, entries, error);
    if (!c.want) {
      EXPECT_FALSE(r) << c.iface << "|" << c.tcp;
      EXPECT_FALSE(error.empty());
    } else {
      ASSERT_TRUE(r) << c.iface << "|" << c.tcp << ": " << error;
      EXPECT_EQ(*r, c.want);
    }
  }
  EXPECT_EQ(interface_short_name("Lab_1 (TCP:5000:hostA)"), "Lab_1");
  EXPECT_EQ(interface_short_name("(PC local)"), "(PC local)");
}

TEST(ProgressLine, BarRateAndTimeLeft) {
  EXPECT_EQ(progress_text(32768, 65536, 4.0),
            "[############............]  32768/65536 B  8.2 kB/s  0:04 left");
  // Unknown total: bytes and rate only; before any time has passed no rate.
  EXPECT_EQ(progress_text(500, 0, 2.0), "500 B  250 B/s");
  EXPECT_EQ(progress_text(0, 1000, 0.0), "[........................]  0/1000 B");
  // More than announced (a wrapped memory read in full) keeps the bar full, no time left.
  EXPECT_EQ(progress_text(1500, 1000, 1.0), "[########################]  1500/1000 B  1.5 kB/s");
}

// Drawn only where a person watches standard error; on a terminal without escape sequences
// a shorter line overwrites a longer one with spaces.
TEST(ProgressLine, OnlyOnATerminalAndWithoutEscapesWhenDumb) {
  EXPECT_TRUE(progress_wanted(true, true));
  EXPECT_FALSE(progress_wanted(true, false)) << "stderr to a file or the journal";
  EXPECT_FALSE(progress_wanted(false, true)) << "-q";
  EXPECT_TRUE(terminal_is_dumb("dumb"));
  EXPECT_TRUE(terminal_is_dumb(nullptr));
  EXPECT_FALSE(terminal_is_dumb("xterm-256color"));
  EXPECT_EQ(progress_redraw("12 B", 0, false), "\r12 B\033[K");
  EXPECT_EQ(progress_redraw("12 B", 0, true), "\r12 B");
  EXPECT_EQ(progress_redraw("9 B", 4, true), "\r9 B \b");
  EXPECT_EQ(progress_redraw("", 3, true), "\r   \b\b\b");
  for (const std::string& s : {progress_redraw("9 B", 40, true), progress_redraw("", 40, true)})
    EXPECT_EQ(s.find('\033'), std::string::npos);
}

TEST(CollectTable, StatusAndColumns) {
  auto row = [](const char* device, const char* result, int status) {
    CollectRow r;
    r.interface = "Lab_1 (TCP:5000:hostA)";
    r.device = device;
    r.result = result;
    r.status = status;
    return r;
  };
  struct Case {
    std::vector<int> statuses;
    int want;
  } cases[] = {
      {{}, 0}, {{0, 0}, 0}, {{0, 3}, 3}, {{3, 1, 0}, 1}, {{1, 3}, 1},
  };
  for (const Case& c : cases) {
    std::vector<CollectRow> rows;
    for (int s : c.statuses) rows.push_back(row("01:00A101", "x", s));
    EXPECT_EQ(rows_status(rows), c.want);
  }
  std::vector<CollectRow> rows = {row("01:00A101", "complete", 0), row("-", "not reached", 3)};
  rows[0].bytes = 40002;
  rows[0].attempts = 2;
  rows[0].file = "/d/00A101_1.qlb";
  EXPECT_EQ(rows_table(rows),
            "LOGGER     INTERFACE  BYTES  ATTEMPTS  RESULT       FILE\n"
            "01:00A101  Lab_1      40002         2  complete     /d/00A101_1.qlb\n"
            "-          Lab_1          0         0  not reached  -\n");
  // A child's JSON gives back the same rows.
  std::vector<CollectRow> back = rows_from_json(rows_json(rows));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].file, rows[0].file);
  EXPECT_EQ(back[1].status, 3);
}
