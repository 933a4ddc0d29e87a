// The record beside a readout file: its fields, the SHA-256 of the file, and no record for a
// file that cannot be read.
#include "workflows/readout_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

using namespace qlx;

namespace {

std::string temp_dir() {
  char tmpl[] = "/tmp/qlx_record_XXXXXX";
  return mkdtemp(tmpl);
}

}  // namespace

TEST(ReadoutRecord, KnownDigests) {
  std::string dir = temp_dir();
  struct Case {
    std::string content, sha;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Longer than one read buffer, so the digest runs over several pieces.
      {std::string(200000, 'a'), ""},
  };
  for (Case& c : cases) {
    std::string path = dir + "/f.bin";
    std::ofstream(path, std::ios::binary) << c.content;
    auto sha = file_sha256(path);
    ASSERT_TRUE(sha);
    if (!c.sha.empty()) {
      EXPECT_EQ(*sha, c.sha);
    }
    EXPECT_EQ(sha->size(), 64u);
  }
  EXPECT_FALSE(file_sha256(dir + "/missing.bin"));
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

TEST(ReadoutRecord, WrittenBesideTheFile) {
  std::string dir = temp_dir();
  std::string qlb = dir + "/00A101_20261218234000.qlb";
  std::ofstream(qlb, std::ios::binary) << "abc";
  ReadoutFacts r;
  r.serial = 0xA101;
  r.net = 1;
  r.interface = "Lab_\xff (TCP:5000:hostA)";
  r.start_address = 4096;
  r.end_address = 4099;
  r.bytes = 3;
  r.attempts = 2;
  r.start_time = 1797637200;  // 2026-12-18T23:40:00Z
  r.end_time = r.start_time + 75;
  r.result = "complete";
  r.result_code = 1;
  r.zone = {"Europe/Berlin", -3600};
  ASSERT_EQ(readout_record_write(qlb, r), 0);
  EXPECT_EQ(readout_record_path(qlb), qlb + ".json");
  std::ifstream in(qlb + ".json");
  nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["file"], "00A101_20261218234000.qlb");
  EXPECT_EQ(j["serial"], "00A101");
  EXPECT_EQ(j["net"], "01");
  EXPECT_EQ(j["start_address"], 4096);
  EXPECT_EQ(j["end_address"], 4099);
  EXPECT_EQ(j["bytes"], 3);
  EXPECT_EQ(j["attempts"], 2);
  EXPECT_EQ(j["start_time"], "2026-12-18T23:40:00Z");
  EXPECT_EQ(j["end_time"], "2026-12-18T23:41:15Z");
  EXPECT_EQ(j["sha256"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(j["result"], "complete");
  EXPECT_EQ(j["time_zone"], "Europe/Berlin");
  EXPECT_EQ(j["standard_offset_west_s"], -3600);
  // A byte that is not UTF-8 in a user's interface name still gives a readable record.
  EXPECT_EQ(j["interface"].get<std::string>().substr(0, 4), "Lab_");
  // No readout file, no record.
  EXPECT_EQ(readout_record_write(dir + "/missing.qlb", r), -1);
  EXPECT_NE(access((dir + "/missing.qlb.json").c_str(), F_OK), 0);
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

// A conversion reads the logger's clock in the zone of the read-out: from --tz, else the
// record, else this PC's with a warning.
TEST(ReadoutRecord, ZoneOfTheReadout) {
  std::string dir = temp_dir();
  std::string qlb = dir + "/00A101_20240115120000.qlb";
  std::ofstream(qlb, std::ios::binary) << "abc";
  struct Case {
    const char* record;  // nullptr: none
    const char* tz;
    bool ok;
    int32_t west_s;
    bool warned;
  } cases[] = {
      {R"({"time_zone":"Australia/Sydney","standard_offset_west_s":-36000})", "", true, -36000,
       false},
      // The offset counts, not the name: a zone this PC does not know still converts.
      {R"({"time_zone":"Nowhere/Special","standard_offset_west_s":-19800})", "", true, -19800,
       false},
      {R"({"time_zone":"Europe/Berlin","standard_offset_west_s":-3600})", "Asia/Tokyo", true,
       -32400, false},
      {nullptr, "", true, 18000, true},
      {R"({"serial":"00A101"})", "", true, 18000, true},
      {R"({"standard_offset_west_s":"-3600"})", "", true, 18000, true},
      {R"({"standard_offset_west_s":9999999})", "", true, 18000, true},
      {"not json", "", true, 18000, true},
      {nullptr, "Mars/Olympus", false, 0, false},
  };
  setenv("TZ", "America/New_York", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record ? c.record : "(none)") + " tz " + c.tz);
    std::remove((qlb + ".json").c_str());
    if (c.record) std::ofstream(qlb + ".json") << c.record;
    ClockZone z;
    std::string note;
    ASSERT_EQ(readout_clock_zone(qlb, c.tz, z, note), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(z.west_s, c.west_s);
    EXPECT_EQ(!note.empty(), c.warned) << note;
    if (c.warned) {
      EXPECT_NE(note.find("America/New_York (UTC-05:00)"), std::string::npos) << note;
    }
  }
  unsetenv("TZ");
  (void)!system(("rm -rf '" + dir + "'").c_str());
}
