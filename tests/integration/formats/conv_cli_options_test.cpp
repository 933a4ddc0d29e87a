// qlx_conv's command line as scripts use it: options in any order, "-" for standard input and
// output, exit statuses, texts in UTF-8, the tidy export.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include "common/core/time98.h"
#include "common/formats/readout_tokens.h"
#include "sim/stream/recording_writer.h"
#include "tests/fixtures/par_image_maker.h"
#include "tests/integration/formats/conv_cli_fixture.h"

namespace qlx {
namespace {

using namespace readout;

class ConvOptions : public ConvCli {
 protected:
  void SetUp() override {
    ConvCli::SetUp();
    fixture::ParImageSpec sp = fixture::par_spec_with_channels(2);
    sp.channels[0].einheit =
        "\xB0"
        "C";  // the device's 8-bit text
    sp.cookie = 0x20000000;
    image = fixture::make_par_image(sp);
    qlp = put("123456_base.qlp", fixture::make_par_file(image, 0));
    std::filesystem::create_directories(home + "/data/123456/par");
    char stamp[24];
    time98_format(sp.cookie, stamp, 3);
    std::filesystem::copy_file(qlp, home + "/data/123456/par/123456_" + stamp + ".qlp");

    std::vector<uint8_t> s;
    sim::RecordingWriter w(s);
    w.event(TOK_READOUT);
    w.value_f32(0, 21.25f);
    w.value_f32(1, 55.5f);
    w.value_i32(SLOT_HK_RTC, 400000000);
    w.value_i32(SLOT_HK_COOKIE, 0x20000000);
    w.value_i16(SLOT_HK_PERIOD, 30);
    w.value_f32(0, 21.5f);
    w.value_f32_bits(1, 0xFD0000FB);
    w.message("door, open");
    w.value_f32(0, 22.0f);
    clean = put("123456_clean.qlb", s);
    s.insert(s.end(), {0xFE, 0xFE, 0x41});  // a damaged byte pair at the end
    damaged = put("123456_damaged.qlb", s);
  }
  std::vector<uint8_t> image;
  std::string qlp, clean, damaged;
};

TEST_F(ConvOptions, ProgramOptionsCountWhereverTheyStand) {
  const char* cases[] = {
      "--home {H} info {F}",         "info {F} --home {H}",         "info --home {H} {F}",
      "info --json {F} --home {H}",  "convert {R} --home {H} -f 1", "export {R} -o - --home {H}",
      "--home={H} par2txt {F} -o -",
  };
  for (const char* c : cases) {
    std::string a = c;
    for (auto [key, value] : {std::pair{"{H}", home}, {"{F}", qlp}, {"{R}", clean}})
      for (size_t p; (p = a.find(key)) != std::string::npos;) a.replace(p, 3, "'" + value + "'");
    std::filesystem::remove_all(home);
    CliRun r = run(a);
    EXPECT_EQ(r.status, 0) << c << "\n" << r.out;
    EXPECT_TRUE(std::filesystem::exists(home + "/qlx_v3.ini")) << c;
  }
}

TEST_F(ConvOptions, ExitStatusesTellUsageFailureAndDamagedData) {
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"", 2, "subcommand"},
      {"frobnicate", 2, ""},
      {"info", 2, "FILE"},
      {"convert '" + clean + "' -f 9", 2, ""},
      {"export '" + clean + "' --format xml", 2, ""},
      {"convert -", 2, "standard input"},
      {"txt2par - --base - -o x.qlp", 2, "standard input"},
      {"info '" + dir + "/none.qlp'", 1, "No such file or directory"},
      {"export '" + dir + "/none.qlb'", 1, "No such file or directory"},
      {"par2txt '" + qlp + "' -o '" + dir + "/no/such/dir.txt'", 1, "No such file or directory"},
      // A failed write says why.
      {"export '" + clean + "' -o /dev/full", 1, "Can't write '/dev/full': No space left"},
      {"par2txt '" + qlp + "' -o /dev/full", 1, "Can't write '/dev/full': No space left"},
      {"convert '" + clean + "'", 0, ""},
      {"convert '" + damaged + "'", 3, "errors in its data"},
      {"export '" + damaged + "' -o '" + dir + "/d.csv'", 3, "errors in its data"},
  };
  for (const Case& c : cases) {
    CliRun r = conv(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
  // A damaged stream still gives its CSV and its table.
  EXPECT_NE(text(dir + "/123456_damaged.csv").find("\n3,"), std::string::npos);
  EXPECT_NE(text(dir + "/d.csv").find(",22,"), std::string::npos);
}

// One row per reading, each with its time; events in the row of their time; what describes
// the readout (parameter set, period, clock, decode summary) in no row; the channels named by
// their type and the unit as the user wrote it.
TEST_F(ConvOptions, ExportIsATidyUtf8Table) {
  CliRun r = conv("export '" + clean + "' -o '" + dir + "/t.csv'");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string temp =
      "Temperature (\xC2\xB0"
      "C)";
  EXPECT_EQ(text(dir + "/t.csv"), "time," + temp +
                                      ",Humidity (%rH),event\n"
                                      "2023-05-09T06:13:20Z,21.25,55.5,<READOUT>\n"
                                      "2023-05-09T06:14:20Z,21.5,,Humidity (%rH): NoSensor\n"
                                      "2023-05-09T06:15:20Z,22,,\"<MSG:'door, open'>\"\n");

  std::string err;
  CliRun js = conv_split("export --format jsonl -o - '" + clean + "'", err);
  EXPECT_EQ(js.out, "{\"time\":\"2023-05-09T06:13:20Z\",\"" + temp +
                        "\":21.25,\"Humidity (%rH)\":55.5,\"event\":\"<READOUT>\"}\n"
                        "{\"time\":\"2023-05-09T06:14:20Z\",\"" +
                        temp +
                        "\":21.5,\"Humidity (%rH)\":null,\"event\":\"Humidity (%rH): "
                        "NoSensor\"}\n"
                        "{\"time\":\"2023-05-09T06:15:20Z\",\"" +
                        temp + "\":22,\"event\":\"<MSG:'door, open'>\"}\n");

  // Standard input in, the same table out; on standard output nothing but the table.
  // (Without a file name no logger, so no parameter set.)
  CliRun piped = conv_split("export - < '" + clean + "'", err);
  EXPECT_EQ(piped.status, 0) << err;
  EXPECT_EQ(piped.out.substr(0, 32), "time,#1 (unk.),#2 (unk.),event\n2") << piped.out;
  EXPECT_NE(piped.out.find("\n2023-05-09T06:14:20Z,21.5,,#2 (unk.): NoSensor\n"), std::string::npos)
      << piped.out;

  // For spreadsheets: a date and time they take as such, the zone in the column's name.
  CliRun sheet = conv_split("export --time-format spreadsheet '" + clean + "'", err);
  EXPECT_EQ(sheet.out.substr(0, 11), "time (UTC),") << sheet.out;
  EXPECT_NE(sheet.out.find("\n2023-05-09 06:14:20,21.5,,"), std::string::npos) << sheet.out;
}

// Events at a time no reading has get a row of their own; housekeeping values the CSV shows in
// event lines are columns; a readout without a parameter set keeps the decoder's names.
TEST_F(ConvOptions, ExportGivesEventsWithoutAReadingTheirOwnRow) {
  std::vector<uint8_t> s;
  sim::RecordingWriter w(s);
  w.event(TOK_READOUT);
  w.value_f32(0, 1.5f);
  w.value_i32(SLOT_HK_RTC, 400000000);
  w.value_i16(SLOT_HK_PERIOD, 30);
  w.value_i16(SLOT_HK_BATUSED, 125);
  w.value_f32(0, 2.5f);
  w.event(TOK_NEW_PAR);
  // A new clock: the event above had the time of a reading that never came.
  w.value_f32(0, 3.5f);
  w.value_i32(SLOT_HK_RTC, 400001000);
  std::string in = put("654321_events.qlb", s);
  std::string err;
  CliRun r = conv_split("export '" + in + "'", err);
  EXPECT_EQ(r.status, 0) << err;
  EXPECT_EQ(r.out,
            "time,#1 (unk.),HK-BATUSED (%),event\n"
            "2023-05-09T06:13:20Z,1.5,12.5,<READOUT>\n"
            "2023-05-09T06:14:20Z,2.5,,\n"
            "2023-05-09T06:15:20Z,,,<NEW PAR>\n"
            "2023-05-09T06:46:40Z,3.5,,\n");
}

// The files of the data folder in a stable order.
std::vector<std::string> files_under(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : std::filesystem::recursive_directory_iterator(root, ec))
    out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The table and nothing else: no sub-file of the remote logger, no request for a parameter set
// missing from the data folder, no message on standard output. A conversion writes both.
TEST_F(ConvOptions, ExportWritesItsTableAndNothingElse) {
  std::vector<uint8_t> remote;
  sim::RecordingWriter rw(remote);
  rw.value_f32(0, 7.5f);
  std::vector<uint8_t> s;
  sim::RecordingWriter w(s);
  w.event(TOK_READOUT);
  w.value_f32(0, 1.5f);
  w.value_i32(SLOT_HK_RTC, 400000000);
  w.value_i32(SLOT_HK_COOKIE, 0x20000001);  // no such set in data/123456/par
  w.value_i16(SLOT_HK_PERIOD, 30);
  w.remote_logger(0x00B301, 60, remote);
  w.own_logger_header();
  w.value_f32(0, 2.5f);
  std::string in = put("123456_gateway.qlb", s);
  conv("info '" + qlp + "'");  // the home folder's own first-start files
  std::vector<std::string> before = files_under(home);
  std::string err;
  CliRun r = conv_split("export -o - '" + in + "'", err);
  EXPECT_EQ(r.out.substr(0, 21), "time,#1 (unk.),event\n") << r.out;
  EXPECT_NE(r.out.find("REMOTE LOGGER"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("REMOTEFILE"), std::string::npos) << r.out;
  EXPECT_EQ(files_under(home), before);
  // The conversion of the same readout does write them.
  conv("convert '" + in + "'");
  std::vector<std::string> after = files_under(home);
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const std::string& f) {
    return f.find("00B301_gateway_") != std::string::npos;
  })) << "the remote logger's sub-file";
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const std::string& f) {
    return f.find("_getcurpar.cmd") != std::string::npos;
  })) << "the request for the missing set";
}

// A read-out that stopped early (its record says "partial") converts and exports with status 3.
TEST_F(ConvOptions, PartialReadoutGivesStatusThree) {
  std::ofstream(clean + ".json") << R"({"result":"partial","standard_offset_west_s":0})";
  EXPECT_EQ(conv("export -o '" + dir + "/p.csv' '" + clean + "'").status, 3);
  EXPECT_NE(text(dir + "/p.csv").find(",22,"), std::string::npos);
  EXPECT_EQ(conv("convert '" + clean + "'").status, 3);
  std::ofstream(clean + ".json") << R"({"result":"complete","standard_offset_west_s":0})";
  EXPECT_EQ(conv("export -o '" + dir + "/p.csv' '" + clean + "'").status, 0);
  std::filesystem::remove(clean + ".json");
}

// What describes a readout as a whole is what info tells; a failure asked for as JSON is
// JSON too, with its status.
TEST_F(ConvOptions, InfoOfAReadoutAndFailuresAsJson) {
  std::string err;
  CliRun r = conv_split("info --json '" + clean + "'", err);
  EXPECT_EQ(r.status, 0) << err;
  for (const char* want :
       {"\"start_time\":\"2023-05-09T06:13:20Z\"", "\"end_time\":\"2023-05-09T06:15:20Z\"",
        "\"period_s\":60", "\"readings\":3", "\"events\":2", "\"serial\":\"123456\"",
        "\"summary\":[\"<INFO: Decode OK, 3 Lines>\"]", "\"result\":\"ok\"",
        "\"parameter_sets\":[\"" /* the set of data/123456/par */}) {
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
  }
  r = conv_split("info --json '" + damaged + "'", err);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("\"result\":\"errors\""), std::string::npos) << r.out;

  r = conv_split("info --json '" + dir + "/none.qlp'", err);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "{\"error\":\"Can't open '" + dir +
                       "/none.qlp': No such file or directory\",\"status\":1}\n");
  r = conv_split("info --json '" + qlp + "'", err);
  EXPECT_NE(r.out.find("\"serial\":\"123456\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"parameter_set\":\"2015-01-05T18:48:32Z\""), std::string::npos) << r.out;
}

// The logger's clock runs on the standard time of the PC that synchronised it (2023-05-09
// 07:13:20 on a PC in Berlin is 06:13:20 UTC, summer or not). The record of the read-out
// keeps that zone; a conversion elsewhere or later reads it from there.
TEST_F(ConvOptions, ExportTimesAreUtcFromTheZoneOfTheReadout) {
  struct Case {
    const char* pc_tz;   // where the conversion runs
    const char* record;  // nullptr: none
    const char* option;
    int status;
    const char* first;  // the first reading's time
    const char* warns;  // on standard error, nullptr none
  } cases[] = {
      {"UTC", nullptr, "", 0, "2023-05-09T06:13:20Z", "no read-out record"},
      {"Europe/Berlin", nullptr, "", 0, "2023-05-09T05:13:20Z", "Europe/Berlin (UTC+01:00)"},
      {"Asia/Tokyo", R"({"time_zone":"Europe/Berlin","standard_offset_west_s":-3600})", "", 0,
       "2023-05-09T05:13:20Z", nullptr},
      {"America/New_York", R"({"time_zone":"Australia/Sydney","standard_offset_west_s":-36000})",
       "", 0, "2023-05-08T20:13:20Z", nullptr},
      {"Europe/Berlin", R"({"time_zone":"Europe/Berlin","standard_offset_west_s":-3600})",
       "--tz Asia/Tokyo", 0, "2023-05-08T21:13:20Z", nullptr},
      {"UTC", nullptr, "--tz Mars/Olympus", 2, nullptr, "Mars/Olympus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pc_tz) + " " + (c.record ? c.record : "(no record)") + " " +
                 c.option);
    std::filesystem::remove(clean + ".json");
    if (c.record) std::ofstream(clean + ".json") << c.record;
    ::setenv("TZ", c.pc_tz, 1);
    for (const char* format : {"csv", "jsonl"}) {
      std::string err;
      CliRun r = conv_split(
          std::string("export --format ") + format + " " + c.option + " '" + clean + "'", err);
      EXPECT_EQ(r.status, c.status) << err;
      if (c.first) {
        EXPECT_NE(r.out.find(c.first), std::string::npos) << r.out;
      } else {
        EXPECT_EQ(r.out, "");
      }
      if (c.warns) {
        EXPECT_NE(err.find(c.warns), std::string::npos) << err;
      } else {
        EXPECT_EQ(err, "");
      }
    }
  }
  ::setenv("TZ", "UTC", 1);
  std::filesystem::remove(clean + ".json");
}

TEST_F(ConvOptions, JsonLinesValuesAreNumbersOnlyWhereJsonReadsThemAsSuch) {
  struct Case {
    float value;
    const char* json;  // what follows the key to the row's end
  };
  // What the decoder refuses to show as a number stands as null, its reason in the event.
  const char* refused =
      "null,\"event\":\"Temperature (\xC2\xB0"
      "C): NaN\"";
  const Case cases[] = {
      {21.25f, "21.25"},
      {-3.5f, "-3.5"},
      {0.0f, "0"},
      {-0.25f, "-0.25"},
      {1e-05f, "1e-05"},
      {-2.5e-07f, "-2.5e-07"},
      {1.5e+12f, "1.5e+12"},
      {12345678.0f, "1.23457e+07"},
      {std::numeric_limits<float>::infinity(), refused},
      {std::numeric_limits<float>::quiet_NaN(), refused},
  };
  std::vector<uint8_t> s;
  sim::RecordingWriter w(s);
  w.event(TOK_READOUT);
  w.value_i32(SLOT_HK_RTC, 400000000);
  w.value_i32(SLOT_HK_COOKIE, 0x20000000);
  w.value_i16(SLOT_HK_PERIOD, 30);
  for (const Case& c : cases) w.value_f32(0, c.value);
  w.value_f32(0, 1.0f);  // closes the last case's row
  std::string in = put("123456_numbers.qlb", s);
  CliRun r = conv("export --format jsonl -o - '" + in + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const Case& c : cases) {
    std::string want = std::string(
                           "\"Temperature (\xC2\xB0"
                           "C)\":") +
                       c.json;
    size_t at = r.out.find(want);
    ASSERT_NE(at, std::string::npos) << c.json << "\n" << r.out;
    EXPECT_NE(std::string(",}").find(r.out[at + want.size()]), std::string::npos) << r.out;
  }
}

TEST_F(ConvOptions, Utf8NamesReachTheLoggerInItsCodePageAndComeBack) {
  // (The output of conv() has the messages of standard error mixed in.)
  ASSERT_EQ(conv("par2txt - -o '" + dir + "/t.txt' < '" + qlp + "'").status, 0);
  std::string t = text(dir + "/t.txt");
  size_t at = t.find("Greenhouse 3\t user.loggername");
  ASSERT_NE(at, std::string::npos) << t;
  std::string utf8 = t;
  utf8.replace(at, 12,
               "Gew\xC3\xA4"
               "chshaus 3");
  std::ofstream(dir + "/edit.txt") << utf8;
  CliRun r = conv("txt2par '" + dir + "/edit.txt' --base '" + qlp + "' -o '" + dir +
                  "/123456_new.qlp' --keep-cookie");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string made = text(dir + "/123456_new.qlp");
  EXPECT_EQ(made.substr(152, 14), std::string("Gew\xE4"
                                              "chshaus 3\0",
                                              14));

  CliRun info = conv("info '" + dir + "/123456_new.qlp'");
  EXPECT_NE(info.out.find("'Gew\xC3\xA4"
                          "chshaus 3'"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("unit '\xC2\xB0"
                          "C'"),
            std::string::npos)
      << info.out;
  CliRun js = conv("info --json '" + dir + "/123456_new.qlp'");
  EXPECT_NE(js.out.find("\"name\":\"Gew\xC3\xA4"
                        "chshaus 3\""),
            std::string::npos)
      << js.out;
  EXPECT_NE(js.out.find("\"serial\":\"123456\""), std::string::npos) << js.out;

  // Back as text (UTF-8) and in again, through the pipes: the same file.
  conv("par2txt '" + dir + "/123456_new.qlp' -o '" + dir + "/back.txt'");
  std::string back = text(dir + "/back.txt");
  EXPECT_NE(back.find("Gew\xC3\xA4"
                      "chshaus 3\t user.loggername"),
            std::string::npos);
  CliRun again = conv("txt2par - --base '" + qlp + "' -o - --keep-cookie < '" + dir +
                      "/back.txt' > '" + dir + "/again.qlp'");
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(text(dir + "/again.qlp"), made);

  // A text written in the code page itself (an older program's) is taken as it is.
  std::string latin = t;
  latin.replace(at, 12,
                "Gew\xE4"
                "chshaus 3");
  std::ofstream(dir + "/latin.txt") << latin;
  r = conv("txt2par '" + dir + "/latin.txt' --base '" + qlp + "' -o '" + dir +
           "/123456_l.qlp' --keep-cookie");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(text(dir + "/123456_l.qlp"), made);
}

TEST_F(ConvOptions, ANameTheLoggerCannotHoldIsRefusedNamingTheField) {
  conv("par2txt '" + qlp + "' -o '" + dir + "/t.txt'");
  std::string t = text(dir + "/t.txt");
  for (const char* name : {"Gew\xC3\xA4"
                           "chshaus \xE2\x98\x83",
                           "\xC3\xBF"
                           "a"}) {
    std::string bad = t;
    bad.replace(bad.find("Greenhouse 3\t"), 12, name);
    std::ofstream(dir + "/bad.txt") << bad;
    CliRun r =
        conv("txt2par '" + dir + "/bad.txt' --base '" + qlp + "' -o '" + dir + "/123456_bad.qlp'");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("user.loggername"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cannot store"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/123456_bad.qlp"));
  }
}

// txt2par never replaces a FIFO (or a device) with a plain file, and says so.
TEST_F(ConvOptions, Txt2parRefusesATargetThatIsNoRegularFile) {
  conv("par2txt '" + qlp + "' -o '" + dir + "/t.txt'");
  std::string fifo = dir + "/out.qlp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  CliRun r = conv("txt2par '" + dir + "/t.txt' --base '" + qlp + "' -o '" + fifo + "'");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("not a regular file"), std::string::npos) << r.out;
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace qlx
