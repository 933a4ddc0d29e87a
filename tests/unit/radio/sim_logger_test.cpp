// The simulated loggers of the built-in world hold what the shell's own parsers accept: a
// valid parameter image, an identify record with its tags, and a recording that starts with a
// token.
#include "sim/logger/sim_logger.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/formats/d_node.h"
#include "common/formats/readout_decoder.h"
#include "common/formats/readout_tokens.h"
#include "common/formats/vp_help.h"
#include "driver/radio/identify_record.h"
#include "sim/logger/logger_world.h"

namespace qlx::sim {
namespace {

TEST(SimLogger, BuiltInLoggersHoldValidImagesAndRecords) {
  for (const nlohmann::json& j : builtin_loggers_json()) {
    LoggerSettings spec = logger_settings_from_json(j);
    SimLogger l(spec, 1000);
    SCOPED_TRACE(spec.name);

    ParState ps;
    std::vector<uint8_t> img = l.image();
    std::memcpy(ps.device_image, img.data(), img.size());
    ps.image_len = int(img.size());
    ASSERT_EQ(par_image_parse(ps), 0);
    const DNode& d = ps.d_node;
    EXPECT_EQ(d.os.serno, spec.serial);
    EXPECT_EQ(d.os.device_typ, uint32_t(spec.device_type));
    EXPECT_EQ(d.os.anz_lkan, spec.channels.size());
    EXPECT_EQ(d.user.rf_net, spec.net);
    EXPECT_EQ(d.user.periode_2sec, uint32_t(spec.period_2sec));
    EXPECT_STREQ(d.user.loggername, spec.name.c_str());
    for (size_t i = 0; i < spec.channels.size(); ++i) {
      EXPECT_EQ(d.channel[i].physkan, uint32_t(spec.channels[i].physkan));
      EXPECT_EQ(std::string(d.channel[i].einheit), spec.channels[i].unit);
    }

    std::vector<uint8_t> rec = l.identify_record(1000);
    EXPECT_TRUE(ident_tags_ok(rec.data(), int(rec.size())));
    ASSERT_LE(rec.size(), 128u);
    Decoder dec(ps);
    std::memcpy(dec.frame, rec.data(), rec.size());
    dec.frame_len = int(rec.size());
    IdentifyValues v;
    EXPECT_EQ(identify_values_extract(dec, v), 0);
    EXPECT_EQ(v.sw_type, uint32_t(spec.device_type));
    EXPECT_EQ(v.sw_version, uint32_t(spec.fw_version));
    EXPECT_EQ(v.cookie.value, d.user.cookie);
    EXPECT_EQ(uint32_t(v.max_mem.value), l.memory().size());
    EXPECT_EQ(uint32_t(v.sapos_mem.value), l.memory().fill());
    EXPECT_EQ(uint32_t(v.bat.value), uint32_t(spec.battery_mv));
    EXPECT_EQ(v.code.present, spec.info_code >= 0);

    if (l.memory().fill() > 0 && !l.memory().wrapped()) {
      std::vector<uint8_t> m = l.memory().stored();
      EXPECT_EQ(m[0], readout::ESC);
      EXPECT_EQ(m[1], readout::token_escape(readout::TOK_MEMORY_CLEAR));
    }
  }
}

// Fields the settings do not name come into the image by their text keys.
TEST(SimLogger, ParameterFieldsByKeyReachTheImage) {
  nlohmann::json j = {{"serial", "0x0A0001"},
                      {"gsm_type", 1},
                      {"par",
                       {{"gsm_etal.webhost", "server.example.net"},
                        {"gsm_etal.gsm_mintemp", -1550},
                        {"gsm_etal.FixIP", "0xC0A80A14"},
                        {"os.koeffs[1]", 0.50000012}}}};
  SimLogger l(logger_settings_from_json(j), 1000);
  ParState ps;
  std::vector<uint8_t> img = l.image();
  std::memcpy(ps.device_image, img.data(), img.size());
  ps.image_len = int(img.size());
  ASSERT_EQ(par_image_parse(ps), 0);
  EXPECT_STREQ(ps.d_node.gsm_etal.webhost, "server.example.net");
  EXPECT_EQ(ps.d_node.gsm_etal.gsm_mintemp, -1550);
  EXPECT_EQ(ps.d_node.gsm_etal.FixIP, 0xC0A80A14u);
  EXPECT_EQ(ps.d_node.os.koeffs[1], double(0.50000012f));

  for (const char* bad : {"gsm_etal.nothing", "os.koeffs[16]", "channel[].id"}) {
    nlohmann::json b = {{"serial", 1}, {"par", {{bad, 1}}}};
    EXPECT_THROW(logger_settings_from_json(b), std::runtime_error) << bad;
  }
  nlohmann::json text_for_number = {{"serial", 1}, {"par", {{"gsm_etal.tcp_port", "http"}}}};
  EXPECT_THROW(logger_settings_from_json(text_for_number), std::runtime_error);
}

TEST(SimLogger, WrappedMemoryKeepsOnlyTheNewestBytes) {
  LoggerMemory m(8);
  std::vector<uint8_t> a = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  m.append(a.data(), uint32_t(a.size()), true);
  EXPECT_EQ(m.fill(), 11u);
  EXPECT_EQ(m.oldest(), 3u);
  EXPECT_EQ(m.stored(), (std::vector<uint8_t>{4, 5, 6, 7, 8, 9, 10, 11}));
  // Overwritten and unwritten addresses read as erased memory.
  EXPECT_EQ(m.read(1, 4), (std::vector<uint8_t>{0xFF, 0xFF, 4, 5}));
  EXPECT_EQ(m.read(10, 3), (std::vector<uint8_t>{11, 0xFF, 0xFF}));

  LoggerMemory full(4);
  EXPECT_EQ(full.append(a.data(), 6, false), 4u);
  EXPECT_TRUE(full.full(false));
  EXPECT_EQ(full.stored(), (std::vector<uint8_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace qlx::sim

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "common/core/config.h"
#include "common/formats/reading_sink.h"

namespace qlx::sim {
namespace {

// What a logger records decodes cleanly, remote-logger block included.
TEST(SimLogger, RecordingDecodesWithoutErrors) {
  char tmpl[] = "/tmp/qlx_simlog_XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  std::string dir = tmpl;
  config().data_dir = dir;
  for (const nlohmann::json& j : builtin_loggers_json()) {
    LoggerSettings spec = logger_settings_from_json(j);
    SimLogger l(spec, 1000);
    if (l.memory().fill() == 0 || l.memory().wrapped()) continue;
    SCOPED_TRACE(spec.name);
    char name[64];
    std::snprintf(name, sizeof name, "/%06X_20250101000000.qlb", spec.serial);
    std::string path = dir + name;
    std::vector<uint8_t> m = l.memory().stored();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(m.data()), long(m.size()));
    ParState ps;
    ps.expected_sno = spec.serial;
    Decoder dec(ps);
    ASSERT_EQ(dec.conv_open(path.c_str(), 0, 1), 0);
    EXPECT_EQ(dec.readout_convert(path.c_str(), 0, long(m.size())), 0);
    EXPECT_EQ(dec.error_count, 0u);
    EXPECT_GT(dec.line_count, 10u);
    dec.conv_close();
    {
      // Readings at a steady period: the clock is stated once, and no housekeeping record
      // moves a reading's time (which the decoder would mark with another <TIME> line).
      std::ifstream csv(dec.csv_path());
      int time_lines = 0;
      for (std::string line; std::getline(csv, line);) time_lines += line.rfind("<TIME:", 0) == 0;
      EXPECT_EQ(time_lines, 1);
    }
    if (spec.remote_block) {
      std::ifstream log(dec.log_path());
      std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
      std::ifstream csv(dec.csv_path());
      std::string ctext((std::istreambuf_iterator<char>(csv)), std::istreambuf_iterator<char>());
      EXPECT_NE((text + ctext).find("REMOTE LOGGER"), std::string::npos);
    }
  }
  std::filesystem::remove_all(dir);
}

// The time of the last reading a conversion finds.
struct LastReading : ReadingSink {
  uint32_t time = 0;
  int readings = 0;
  void columns(const Decoder&, const uint8_t*, int) override {}
  void reading(const Decoder&, uint32_t t, const uint8_t*, int) override {
    time = t;
    ++readings;
  }
  void event(const char*, size_t, uint32_t) override {}
};

// The recorded history ends at the logger's clock when the world starts (the PC's time), so
// the live readings that follow go on from there instead of jumping back.
TEST(SimLogger, RecordedHistoryEndsNow) {
  char tmpl[] = "/tmp/qlx_simhist_XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  std::string dir = tmpl;
  // The clock offset moves the logger's "now": one start time after another, over enough of
  // them that a start whose readings take a few bytes more or less is among them.
  for (int offset = 0; offset < 3000; offset += 20)
    for (const nlohmann::json& j : builtin_loggers_json()) {
      LoggerSettings spec = logger_settings_from_json(j);
      spec.clock_offset_s = offset;
      SimLogger l(spec, 1000);
      if (l.memory().fill() == 0 || spec.clock_lost) continue;
      SCOPED_TRACE(spec.name + " " + std::to_string(offset));
      char name[64];
      std::snprintf(name, sizeof name, "/%06X_20250101000000.qlb", spec.serial);
      std::string path = dir + name;
      std::vector<uint8_t> m = l.memory().stored();
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(m.data()), long(m.size()));
      ParState ps;
      ps.expected_sno = spec.serial;
      Decoder dec(ps);
      LastReading last;
      dec.readout_export(path.c_str(), long(m.size()), last);
      dec.conv_close();
      ASSERT_GT(last.readings, 10);
      const uint32_t now = l.clock_2sec(1000) * 2;
      EXPECT_LE(last.time, now);
      EXPECT_GT(last.time + 2u * uint32_t(spec.period_2sec), now);
    }
  std::filesystem::remove_all(dir);
}

// A 2000 mAh battery of a simulated logger lasts months to years, as in a real one.
TEST(SimLogger, BatteryEstimatesLookLikeARealDevice) {
  int with_battery = 0;
  for (const nlohmann::json& j : builtin_loggers_json()) {
    LoggerSettings spec = logger_settings_from_json(j);
    SimLogger l(spec, 1000);
    SCOPED_TRACE(spec.name);
    ParState ps;
    std::vector<uint8_t> img = l.image();
    std::memcpy(ps.device_image, img.data(), img.size());
    ps.image_len = int(img.size());
    ASSERT_EQ(par_image_parse(ps), 0);
    std::vector<uint8_t> rec = l.identify_record(1000);
    Decoder dec(ps);
    std::memcpy(dec.frame, rec.data(), rec.size());
    dec.frame_len = int(rec.size());
    IdentifyValues v;
    ASSERT_EQ(identify_values_extract(dec, v), 0);
    ASSERT_TRUE(v.energy_ticks.present);
    DeviceEstimates e;
    const uint32_t now = 800000000;
    estimates_compute(ps.d_node, v, e, now);
    EXPECT_NEAR(e.capacity, 2000.0, 1.0);
    // What is left of the battery lasts this long from now; a full one, that much longer.
    const double days = double(e.bat_empty_normal - now) / 86400.0;
    const double full_days = days / (1.0 - e.used / 100.0);
    EXPECT_GT(full_days, 60.0) << days;
    EXPECT_LT(full_days, 10 * 365.0) << days;
    ++with_battery;
  }
  EXPECT_GE(with_battery, 4);
}

}  // namespace
}  // namespace qlx::sim
