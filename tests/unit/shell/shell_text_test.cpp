// The shell's texts that need no window: command line, server list, device lines, net field,
// name cache and folder names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "driver/client/server_list.h"
#include "win/main/command_line.h"
#include "win/main/device_line.h"
#include "win/main/net_field.h"
#include "win/main/path_text.h"
#include "workflows/name_cache.h"

namespace qlx {
namespace {

// Tables of inputs and expected texts drive the shell's helpers that turn command lines, server
// lists, device states and net fields into values or display lines. Most cases are pure calls
// whose result is compared at once. Two tests go through real files: the server list is read back
// from a temporary stream, and the name cache writes and reads in a fresh folder that is removed
// at the end.
struct ArgCase {
  std::vector<std::string> args;
  bool ok;
  std::string file;
  int flags;
};

// A bare or non-numeric -f gives 0, the last -f wins, and a number too big for an int is limited
// to 2147483647. The option letter is case-sensitive.
TEST(ShellArgs, Table) {
  const ArgCase cases[] = {
      {{}, true, "", 0},
      {{"a.qlb", "-f3"}, true, "a.qlb", 3},
      {{"-f3", "a.qlb"}, true, "a.qlb", 3},
      {{"-f"}, true, "", 0},
      {{"-f-1"}, true, "", -1},
      {{"-fabc"}, true, "", 0},
      {{"-f1", "-f7"}, true, "", 7},
      {{"-f99999999999"}, true, "", 2147483647},
      {{"a.qlb", "b.qlb"}, false, "a.qlb", 0},
      {{"-x"}, false, "", 0},
      {{"-F3"}, false, "", 0},
      {{"-"}, false, "", 0},
  };
  for (const auto& c : cases) {
    ShellArgs a = parse_shell_args(c.args);
    std::string where = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(a.ok, c.ok) << where;
    // File and flags are compared for accepted lines only, so those columns carry no promise in
    // the rejected rows.
    if (c.ok) {
      EXPECT_EQ(a.file, c.file) << where;
      EXPECT_EQ(a.has_file, !c.file.empty()) << where;
      EXPECT_EQ(a.flags, c.flags) << where;
    }
  }
}

// A name ends at the next colon or white space, so "Lab 1" becomes "Lab". With an empty name the
// entry falls back to the plain port:host form.
TEST(ServerList, Lines) {
  const std::pair<const char*, const char*> cases[] = {
      {"5000:hostA:Lab_1\n", "Lab_1 (TCP:5000:hostA)"},
      {"5000:hostA\n", "5000:hostA"},
      {"5000:hostA:Lab_1:rest\r\n", "Lab_1 (TCP:5000:hostA)"},
      {"5000:hostA:Lab 1\n", "Lab (TCP:5000:hostA)"},
      {"5000:hostA:\n", "5000:hostA"},
      {"# 5000:hostA\n", nullptr},
      {"no colon here\n", nullptr},
      {"\n", nullptr},
      {":", nullptr},
  };
  for (const auto& [line, entry] : cases) {
    auto e = server_list_entry(line);
    if (entry) {
      ASSERT_TRUE(e.has_value()) << line;
      EXPECT_EQ(*e, entry) << line;
    } else {
      EXPECT_FALSE(e.has_value()) << line;
    }
  }
}

TEST(ServerList, FileInPiecesAndSortedList) {
  FILE* f = std::tmpfile();
  ASSERT_TRUE(f);
  // The third line is 100 characters long: its first 79 are one piece, the rest another.
  std::string longline = "6000:" + std::string(74, 'h') + "tail:part:x\n";
  // "6000:" and 74 letters make exactly 79 characters, so the second piece starts at "tail" and is
  // read as an entry of its own, tail:part with the name x.
  std::string text = "# comment\n5000:hostA:Lab_1\n5001:hostB\n" + longline + "\n";
  std::fputs(text.c_str(), f);
  std::rewind(f);
  std::vector<std::string> e = server_list_read(f);
  std::fclose(f);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0], "Lab_1 (TCP:5000:hostA)");
  EXPECT_EQ(e[1], "5001:hostB");  // a line without a name after one with a name
  EXPECT_EQ(e[2], "6000:" + std::string(74, 'h'));
  EXPECT_EQ(e[3], "x (TCP:tail:part)");

  // The two fixed entries come first whatever the input order; the servers follow sorted.
  std::vector<std::string> all = interface_list({"lab (TCP:1:h)", "5000:h", "Alpha (TCP:2:h)"});
  std::vector<std::string> want{"(none)", "(PC local)", "5000:h", "Alpha (TCP:2:h)",
                                "lab (TCP:1:h)"};
  EXPECT_EQ(all, want);
}

// 0x10 takes precedence over 0x08: 0xC8 shows (Alarm), but 0x98 shows <ALARM>. The rows with 0x40
// set lose the star that 0x80 gives.
TEST(DeviceLine, FlagsTable) {
  const std::pair<int, const char*> cases[] = {
      {0x90, " * <ALARM>"}, {0xC8, " (Alarm)"}, {0x85, " **"},      {0x05, " <<BOOT(5)>>"},
      {0x00, ""},           {0x80, " *"},       {0xD4, " <ALARM>"}, {0x98, " * <ALARM>"},
  };
  for (auto [status, text] : cases) EXPECT_EQ(device_flags_text(uint8_t(status)), text) << status;
}

TEST(DeviceLine, Lines) {
  ShellDevice d;
  d.net = 0x01;
  d.serial = 0x00ABCD;
  d.age = 17;
  d.best_interface = 1;
  d.addressed_interface = 0;
  d.hello_status = 0x90;
  d.name = "Cellar";
  EXPECT_EQ(device_line_text(d, 1, "BAR 99"), "[01:#00ABCD] BAR 99(-17) * <ALARM> 'Cellar'");
  EXPECT_EQ(device_line_text(d, 2, "BAR 99"),
            "[01:#00ABCD] BAR 99(-17) (B1 A0) * <ALARM> 'Cellar'");
  // The age appears at 17 but not at 16. Indices of -1 leave the brackets empty, and an empty name
  // drops its quotes.
  d.age = 16;
  d.best_interface = -1;
  d.addressed_interface = -1;
  d.hello_status = 0;
  d.name.clear();
  EXPECT_EQ(device_line_text(d, 2, "BAR 99"), "[01:#00ABCD] BAR 99 ()");
  // The station net has a format of its own, without the interfaces or the name.
  d.net = STATION_NET;
  d.name = "ignored";
  EXPECT_EQ(device_line_text(d, 2, "BAR 99"), "(HN4V)[#00ABCD] BAR 99");
}

// Hex digits are read up to the first other character and the value is limited to 255: "1G" gives
// 1, "1234" gives 255. Rewrite is set when the typed text has to be replaced, which an empty field
// does not need.
TEST(NetField, Table) {
  struct C {
    const char* text;
    int net;
    bool rewrite;
    const char* shown;
  };
  const C cases[] = {
      {"05", 5, false, ""}, {"fF", 255, false, ""},   {"G", 0, true, "0"},       {"", 0, false, ""},
      {"1G", 1, true, "1"}, {"FFF", 255, true, "FF"}, {"1234", 255, true, "FF"},
  };
  for (const C& c : cases) {
    NetFieldValue v = net_field_parse(c.text);
    EXPECT_EQ(v.net, c.net) << c.text;
    EXPECT_EQ(v.rewrite, c.rewrite) << c.text;
    if (c.rewrite) {
      EXPECT_EQ(v.text, c.shown) << c.text;
    }
  }
}

TEST(NameCache, WriteReadAndMissing) {
  char tmpl[] = "/tmp/qlx_cache_XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  std::string dir = tmpl;
  EXPECT_EQ(cache_path(dir, 0x00ABCD), dir + "/ABCD.tmp");
  EXPECT_EQ(cache_write_name(dir, 0x00ABCD, "Cellar"), 0);
  EXPECT_EQ(cache_read_name(dir, 0x00ABCD).value_or("?"), "Cellar");
  // Only the first 20 bytes count.
  EXPECT_EQ(cache_write_name(dir, 0x12, std::string(30, 'n')), 0);
  EXPECT_EQ(cache_read_name(dir, 0x12).value_or("?"), std::string(20, 'n'));
  EXPECT_FALSE(cache_read_name(dir, 0x99).has_value());
  // Writing does not create the folder; a missing one is reported as -1.
  EXPECT_EQ(cache_write_name(dir + "/missing", 0x12, "x"), -1);
  std::filesystem::remove_all(tmpl);
}

// Backslashes come back as slashes. The root keeps its slash, and a bare file name gives the
// current folder.
TEST(FolderOf, MixedSeparators) {
  EXPECT_EQ(folder_of("/data/00ABCD\\raw/00ABCD_1.csv"), "/data/00ABCD/raw");
  EXPECT_EQ(folder_of("C:\\data\\x.csv"), "C:/data");
  EXPECT_EQ(folder_of("/x.csv"), "/");
  EXPECT_EQ(folder_of("x.csv"), ".");
}

}  // namespace
}  // namespace qlx
