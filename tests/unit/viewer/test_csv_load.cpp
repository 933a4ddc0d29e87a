// Loading the shell's CSV files: columns, separators, gaps, statistics, alarms, events,
// messages with line numbers and the work file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fixtures/viewer/shell_csv.h"
#include "viewer/csv/csv_fields.h"
#include "viewer/csv/csv_load.h"

using namespace qlx;

namespace {

// Feeds CSV texts to the loader and checks the three things it produces: the result with its
// channels and messages, the calls made to the sink, and the work file. Recorder stores the sink
// calls in the order they arrive, with the points kept by column. The fixture's load() runs a text
// from memory through csv_load and returns all three outputs together in a Loaded. Tests that need
// a real file, a cancel or two thread counts call the loader directly with a Recorder of their
// own.
struct Recorder : CsvSink {
  struct Point {
    double x, y;
  };
  std::vector<std::vector<Point>> series;
  std::vector<std::pair<double, std::string>> labels;
  std::vector<std::pair<double, EventKind>> events;
  void column_added(int column) override {
    // Columns have to be announced in order, without gaps or repeats, because the index into
    // series is the column number. A Recorder therefore serves one load only.
    ASSERT_EQ(size_t(column), series.size());
    series.emplace_back();
  }
  void value(int column, double x, double y) override {
    // at() throws for a column that was not announced, where plain indexing would write outside
    // the vector.
    series.at(size_t(column)).push_back({x, y});
  }
  void label(double x, std::string_view text) override { labels.emplace_back(x, text); }
  void event(double x, EventKind kind) override { events.emplace_back(x, kind); }
};

// Everything one load leaves behind, held by value, so a test can keep several loads side by side.
struct Loaded {
  CsvResult r;
  Recorder rec;
  std::string work;
};

class CsvLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into the X's, so this has to be a writable array. Each test
    // gets a folder of its own.
    char tmpl[] = "/tmp/qlx_csv_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The configuration is taken by value because an empty work path is filled in here; a path set
  // by the test is kept, which is how the unwritable work file is tested.
  Loaded load(const std::string& text, CsvConfig cfg = {}) {
    Loaded l;
    if (cfg.work_path.empty()) cfg.work_path = dir_ + "/cswork.tmp";
    std::istringstream in(text);
    l.r = csv_load(in, cfg, l.rec);
    // Read after csv_load has returned, and in binary, so that line ends compare as written. If
    // the file could not be created, work stays empty.
    std::ifstream w(cfg.work_path, std::ios::binary);
    l.work.assign(std::istreambuf_iterator<char>(w), {});
    return l;
  }
  // Drops the level of each message; tests that care about it look at messages directly.
  static std::vector<std::string> texts(const CsvResult& r) {
    std::vector<std::string> t;
    for (const auto& m : r.messages) t.push_back(m.text);
    return t;
  }

  std::string dir_;
};

// The summary adds up as 1 header, 5 data lines and 8 events, 14 lines in all. Seven of the events
// stand above the header, the eighth after the first data line.
TEST_F(CsvLoad, ShellFileInBothSeparators) {
  for (bool comma : {false, true}) {
    SCOPED_TRACE(comma ? "decimal comma" : "comma");
    fixtures::ShellCsv f;
    f.columns = 3;
    f.lines = 5;
    f.decimal_comma = comma;
    Loaded l = load(f.text());
    ASSERT_EQ(l.r.code, CSV_OK);
    EXPECT_TRUE(l.r.messages.empty());
    ASSERT_EQ(l.r.column_count, 3);
    EXPECT_EQ(l.r.channels[1].name, "T2(degC)");
    EXPECT_EQ(l.r.channels[1].unit(), "degC");
    ASSERT_EQ(l.rec.series.size(), 3u);
    ASSERT_EQ(l.rec.series[2].size(), 5u);
    // 7 comment lines and the header come first: data line 1 is file line 9.
    EXPECT_EQ(l.rec.series[2][0].x, 9);
    EXPECT_DOUBLE_EQ(l.rec.series[2][4].y, fixtures::ShellCsv::value(2, 5));
    EXPECT_EQ(l.rec.labels[0].second, "20261218000100");
    EXPECT_TRUE(l.r.has_logger);
    EXPECT_EQ(l.r.serial, 0x00AB12u);
    EXPECT_EQ(l.r.title, "Logger: #00AB12");
    // The header line is neither data nor event.
    EXPECT_EQ(l.r.summary(), "14 Lines, 3 Channels, 5 Data, 8 Events");
    // The limits are worked out from the fixture's own formula. They start far outside its values,
    // so that the first value replaces both.
    double lo = 1e9, hi = -1e9;
    for (long i = 1; i <= 5; ++i) {
      lo = std::min(lo, fixtures::ShellCsv::value(0, i));
      hi = std::max(hi, fixtures::ShellCsv::value(0, i));
    }
    EXPECT_DOUBLE_EQ(l.r.channels[0].min, lo);
    EXPECT_DOUBLE_EQ(l.r.channels[0].max, hi);
    EXPECT_EQ(l.r.channels[0].count, 5);
  }
}

TEST_F(CsvLoad, WorkFileIsNormalisedCopyWithOneLinePerInputLine) {
  Loaded l = load("<LOGGER: $00AB12 'Tank 3' more>\nNO;TIME;a;b\n1;x;23,5;;\n<NEW PAR>\n");
  ASSERT_EQ(l.r.code, CSV_OK);
  EXPECT_EQ(l.r.title, "Logger: #00AB12 'Tank 3'");
  // In the work file each separator becomes a comma and ten spaces, whatever the input used, and
  // 23,5 becomes 23.5. Empty fields keep their separators, and the text ends with one more line
  // end.
  const std::string s = ",          ";
  EXPECT_EQ(l.work, "<LOGGER: $00AB12 'Tank 3' more>\nNo" + s + "Time" + s + "a" + s + "b\n" + "1" +
                        s + "x" + s + "23.5" + s + s + "\n<NEW PAR>\n\n");
}

TEST_F(CsvLoad, FieldValues) {
  // Empty fields are gaps; texts read as numbers the way atof does; "+NAN"/"-NAN" are drawn at
  // 0 without counting; values are limited.
  Loaded l = load(
      "NO,TIME,a,b,c,d\n"
      "1,t1,5,(NoValue),+NAN,30000000\n"
      "2,t2,,7,-NAN,-1e99\n"
      "3,t3,  8 ,1.5e1\n");
  ASSERT_EQ(l.r.code, CSV_OK);
  // A gap still makes a point, with NaN as its value, so the column has three points while its
  // count is 2.
  const auto& a = l.rec.series[0];
  ASSERT_EQ(a.size(), 3u);
  EXPECT_TRUE(std::isnan(a[1].y));
  EXPECT_EQ(a[2].y, 8);
  EXPECT_EQ(l.r.channels[0].count, 2);
  EXPECT_EQ(l.r.channels[1].min, 0);  // (NoValue) counts as 0
  // The exponent is understood: 1.5e1 is 15.
  EXPECT_EQ(l.r.channels[1].max, 15);
  EXPECT_EQ(l.r.channels[2].count, 0);
  EXPECT_EQ(l.rec.series[2][0].y, 0);
  EXPECT_EQ(l.rec.series[2][1].y, 0);
  // Values are held within 20000000 either way: 30000000 and -1e99 both end at the limit.
  EXPECT_EQ(l.r.channels[3].max, 20000000);
  EXPECT_EQ(l.r.channels[3].min, -20000000);
  // Trailing columns without a field get no point in that line.
  EXPECT_EQ(l.rec.series[3].size(), 2u);
}

// plain_decimal has to agree with text_to_double to the last bit for each text it accepts, and
// refuse the others. All accepted texts here have at most 15 digits; such a whole number is exact
// in a double, as 10^15 is below 2^53.
TEST(CsvFields, PlainDecimalsConvertLikeTheGeneralConversion) {
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "23.5",
                                    "-12.345",
                                    "5.",
                                    ".5",
                                    "0.1",
                                    "0.3",
                                    "123456789012345",
                                    "900719925474.993",
                                    "1.00000000000001"};
  // A fixed seed gives the same 20000 texts in every run, so a failure can be repeated.
  uint64_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    char buf[40];
    // Zero to seven decimals. The fraction is kept below 8^frac, which always fits in frac digits:
    // with 2 decimals it is below 64, and 7 is padded to "07". With none, the text ends in ".0".
    int frac = int(seed >> 60) % 8;
    std::snprintf(buf, sizeof buf, "%s%llu.%0*llu", (seed & 1) ? "-" : "",
                  (unsigned long long)(seed >> 40) % 100000, frac,
                  (unsigned long long)(seed >> 8) % 10000000 % (frac ? 1ULL << (3 * frac) : 1));
    texts.push_back(buf);
  }
  for (const std::string& t : texts) {
    double fast = 0;
    ASSERT_TRUE(plain_decimal(t, '.', fast)) << t;
    double general = text_to_double(t);
    // Comparing the bytes also tells -0 from 0, which == would treat as equal.
    ASSERT_EQ(std::memcmp(&fast, &general, sizeof fast), 0) << t;
  }
  std::string comma = "23,5";
  double v = 0;
  EXPECT_TRUE(plain_decimal(comma, ',', v));
  EXPECT_EQ(v, 23.5);
  // The last text has 16 digits, one more than the longest accepted above. Signs alone, exponents,
  // spaces and second points are refused as well.
  for (const char* other : {"", "-", "1e5", "1.2.3", " 5", "5 ", "(NoValue)", "1234567890123456"})
    EXPECT_FALSE(plain_decimal(other, '.', v)) << other;
}

TEST_F(CsvLoad, HeaderVariants) {
  struct Case {
    const char* header;
    int columns;
    std::vector<std::string> names;
  } cases[] = {
      {"NO,TIME,a,b,c", 3, {"a", "b", "c"}},
      {"Nr\tTIME\t  a\tb", 2, {"a", "b"}},
      {"NO,  time,a", 2, {"a", "??1"}},
      // A name of more than 19 characters is cut; the later names keep their columns.
      {"NO,TIME,abcdefghijklmnopqrstuvwxy,b", 2, {"abcdefghijklmnopqrs", "b"}},
      // A UTF-8 name is cut before a character, not inside it.
      {"NO,TIME,Gew\xC3\xA4"
       "chshaus Temperatur,b",
       2,
       {"Gew\xC3\xA4"
        "chshaus Temper",
        "b"}},
      // Not headers: the data lines name their columns by index.
      {"NO TIME,a,b", 2, {"??0", "??1"}},
      {"NO,DATE,a,b", 2, {"??0", "??1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // The data line must use the separator of its header, or the case would test the separator and
    // not the names.
    char sep = std::string(c.header).find('\t') != std::string::npos ? '\t' : ',';
    std::string data = std::string("1") + sep + "t" + sep + "1" + sep + "2\n";
    Loaded l = load(std::string(c.header) + "\n" + data);
    ASSERT_EQ(l.r.column_count, c.columns);
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(l.r.channels[i].name, c.names[i]);
  }
}

TEST_F(CsvLoad, AFieldEndingEarlyKeepsTheLaterFields) {
  // A character above 127 or a field longer than 64 ends that field only.
  std::string longer(70, '9');
  Loaded l = load(
      "NO,TIME,a,b,c\n1,t,21.5\xB0"
      "C,7,8\n2,t," +
      longer + ",5,6\n");
  ASSERT_EQ(l.r.column_count, 3);
  // The degree sign after 21.5 ends that field's number, but 7 and 8 still land in the second and
  // third columns.
  ASSERT_EQ(l.rec.series[1].size(), 2u);
  EXPECT_EQ(l.rec.series[0][0].y, 21.5);
  EXPECT_EQ(l.rec.series[1][0].y, 7);
  EXPECT_EQ(l.rec.series[2][0].y, 8);
  EXPECT_EQ(l.rec.series[1][1].y, 5);
  EXPECT_EQ(l.rec.series[2][1].y, 6);
  // The text after << is evaluated only when the check fails, and then there is a first message to
  // show.
  EXPECT_TRUE(l.r.messages.empty()) << texts(l.r)[0];
}

// A table with one header row (a spreadsheet's, or qlx_conv export): the first column labels
// the points, the others are drawn; rows of text only are events.
TEST_F(CsvLoad, GenericTablesAreDrawnWithTheirFirstColumnAsLabels) {
  // In the export case the event column is no channel. The row with 21.5 and a NoSensor text holds
  // a value and so stays data; the two rows without values are the two events.
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> names;
    std::vector<size_t> points;  // values per column
    long events;
  } cases[] = {
      {"export",
       "time,#1 (\xC2\xB0"
       "C),#2 (%rH),event\n"
       ",,,<READOUT>\n"
       "2023-05-09T06:13:20Z,21.25,55.5,\n"
       "2023-05-09T06:14:20Z,21.5,,#2 (%rH): NoSensor\n"
       "2023-05-09T06:15:20Z,,,\"<MSG:'door, open'>\"\n"
       "2023-05-09T06:15:20Z,22,,\n",
       {"#1 (\xC2\xB0"
        "C)",
        "#2 (%rH)"},
       {3, 1},
       2},
      {"spreadsheet with semicolons",
       "Datum;Temperatur;Feuchte\n01.01.2024;1,5;40\n02.01.2024;2,5;41\n03.01.2024;-3;42\n",
       {"Temperatur", "Feuchte"},
       {3, 3},
       0},
      {"quoted names and a long one",
       "\"t\",\"a, b\",a_very_long_column_name_here,c\n1.5,1,2,3\n2.5,4,5,6\n",
       {"a, b", "a_very_long_column_", "c"},
       {2, 2, 2},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l = load(c.text);
    ASSERT_EQ(l.r.code, CSV_OK);
    ASSERT_EQ(l.r.column_count, int(c.names.size()));
    for (size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(l.r.channels[i].name, c.names[i]);
      size_t n = 0;
      // Gaps arrive as NaN points, so they are left out of the count: the second export column has
      // one value, 55.5.
      for (const auto& p : l.rec.series[i]) n += !std::isnan(p.y);
      EXPECT_EQ(n, c.points[i]) << c.names[i];
    }
    EXPECT_EQ(l.r.event_lines, c.events);
    EXPECT_EQ(long(l.rec.events.size()), c.events);
  }
  // With semicolons between the fields the comma is the decimal sign, so "1,5" is 1.5 and not two
  // fields.
  Loaded l = load(cases[1].text);
  EXPECT_EQ(l.rec.series[0][0].y, 1.5);
  EXPECT_EQ(l.rec.series[0][2].y, -3);
  ASSERT_FALSE(l.rec.labels.empty());
  EXPECT_EQ(l.rec.labels[0].second, "01.01.2024");
  EXPECT_EQ(l.r.channels[1].min, 40);
  EXPECT_EQ(l.r.channels[1].max, 42);
}

// The unit comes from a closed pair of parentheses after some text, or from what follows a colon.
// A name without either, one that is all parentheses, and one cut before its closing parenthesis
// are returned whole.
TEST(CsvChannel, UnitIsWhatTheShellWritesInParentheses) {
  struct Case {
    const char* name;
    const char* unit;
  } cases[] = {
      {"#1(oC)", "oC"},   {"T2(degC)", "degC"}, {"HK-BAT(mV)", "mV"},          {"Temp:oC", "oC"},
      {"plain", "plain"}, {"(x)", "(x)"},       {"cut(long na", "cut(long na"}};
  for (const Case& c : cases) {
    ChannelStats s;
    s.name = c.name;
    EXPECT_EQ(s.unit(), c.unit) << c.name;
  }
}

// A note someone typed above the shell's table does not turn the file into a generic table.
TEST_F(CsvLoad, ANoteAboveTheShellsTableIsAnEventLine) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"note, header", "Test run, building 3\nNO,TIME,a,b\n1,t,1.5,2\n2,t,2.5,3\n"},
      {"note, logger line, header",
       "Test run, building 3\n<LOGGER: $00AB12>\nNO,TIME,a,b\n1,t,1.5,2\n2,t,2.5,3\n"},
      {"two notes and a comment",
       "Test run, building 3\nsecond; note\n<READOUT>\nNO;TIME;a;b\n1;t;1,5;2\n2;t;2,5;3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l = load(c.text);
    ASSERT_EQ(l.r.code, CSV_OK);
    ASSERT_EQ(l.r.column_count, 2);
    EXPECT_EQ(l.r.channels[0].name, "a");
    EXPECT_EQ(l.r.channels[0].count, 2);
    // In the third case the first note contains a comma although the table uses semicolons.
    // Reading 2,5 as 2.5 shows that the note did not decide the separator.
    EXPECT_EQ(l.r.channels[0].max, 2.5);
    EXPECT_EQ(l.r.data_lines(), 2);
    ASSERT_FALSE(l.rec.events.empty());
    EXPECT_EQ(l.rec.events[0].first, 1);  // the note is an event mark at line 1
  }
  // Without the shell's lines the first line stays a generic header.
  Loaded g = load("Test run,building 3\n1,2\n");
  // One column, because the first field of a generic table is the label.
  EXPECT_EQ(g.r.column_count, 1);
  EXPECT_EQ(g.r.channels[0].name, "building 3");
}

TEST_F(CsvLoad, ExtraFieldsAddColumnsWithOneWarning) {
  Loaded l = load("NO,TIME,a\n1,t,1,2,3\n2,t,1,2,3,4\n");
  ASSERT_EQ(l.r.code, CSV_OK);
  EXPECT_EQ(l.r.column_count, 4);
  EXPECT_EQ(l.r.channels[3].name, "??3");
  EXPECT_EQ(texts(l.r), std::vector<std::string>{"Too many data in line 2"});
  EXPECT_EQ(l.r.messages[0].level, 2);
}

TEST_F(CsvLoad, MoreThan128ValueFieldsIsAnError) {
  // The number and time fields are not values, so this line has 129 value fields, one over the
  // limit.
  std::string line = "1,t";
  for (int i = 0; i < 129; ++i) line += ",1";
  Loaded l = load("<x>\n" + line + "\n");
  EXPECT_EQ(l.r.code, CSV_CANT_OPEN);
  // The same text appears twice; the second message, at level 3, is the one that goes with the
  // failure.
  EXPECT_EQ(texts(l.r),
            (std::vector<std::string>{"Too many data in line 2", "Too many data in line 2"}));
  EXPECT_EQ(l.r.messages[1].level, 3);
}

// Each serial is compared with the one before it, not with the first: the repeated $0000FF gives
// no message, and $12 is reported against #0000FF. The last serial stays in the result.
TEST_F(CsvLoad, LoggerLines) {
  Loaded l = load("<LOGGER: $00AB12>\n<logger: $0000ff>\n<LOGGER: $0000FF>\n<LOGGER: $12>\n");
  EXPECT_EQ(texts(l.r),
            (std::vector<std::string>{"Files from different Loggers (#0000FF and #00AB12)",
                                      "Files from different Loggers (#000012 and #0000FF)"}));
  EXPECT_EQ(l.r.serial, 0x12u);
  EXPECT_EQ(l.r.event_lines, 4);
  EXPECT_TRUE(l.rec.events.empty());  // counted, not drawn
}

// Touching a limit counts as an alarm: in the first case the lowest value, 10, equals the low
// limit. In the second, 11 lies within 10.5 to 30.5 and 1.5 within 1 to 2, so no channel is in
// alarm. The entry for #60 also keeps the #1 after it from taking effect.
TEST_F(CsvLoad, AlarmLines) {
  struct Case {
    const char* text;
    bool defined0, defined1;
    double low0, high0;
    int in_alarm;
  } cases[] = {
      {"Alarms,#1:10:30,#2:5\nNO,TIME,a,b\n1,t,10,1\n2,t,20,1\n", true, false, 10, 30, 1},
      {"Alarms;#1:10,5:30,5;#2:1:2\nNO;TIME;a;b\n1;t;11;1,5\n", true, true, 10.5, 30.5, 0},
      // Parsing stops at the first malformed entry.
      {"Alarms,#1:1,x,#2:1:2\nNO,TIME,a,b\n1,t,5,5\n", false, false, 1, 0, 0},
      {"Alarms,#60:1:2,#1:1:2\nNO,TIME,a\n1,t,5\n", false, false, 0, 0, 0},
      // Limits for a column that gets no values: no alarm.
      {"Alarms,#1:10:30\n<x>\n", true, false, 10, 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Loaded l = load(c.text);
    ASSERT_EQ(l.r.code, CSV_OK);
    if (!l.r.channels.empty()) {
      EXPECT_EQ(l.r.channels[0].alarm_defined, c.defined0);
      EXPECT_EQ(l.r.channels[0].alarm_low, c.low0);
      // The high limit is compared only for a complete pair. "#1:1" without a second number leaves
      // its low limit of 1 behind, though the alarm is not defined.
      if (c.defined0) {
        EXPECT_EQ(l.r.channels[0].alarm_high, c.high0);
      }
    }
    if (l.r.channels.size() > 1) {
      EXPECT_EQ(l.r.channels[1].alarm_defined, c.defined1);
    }
    EXPECT_EQ(l.r.channels_in_alarm, c.in_alarm);
    ASSERT_FALSE(l.rec.events.empty());
    EXPECT_EQ(l.rec.events[0].second, EventKind::Readout);  // the Alarms line itself
  }
}

// A file without any columns still loads as CSV_OK. The empty line at the end counts as a line and
// as an event of kind Other, which makes seven of each.
TEST_F(CsvLoad, EventKindsAndCommentOnlyFile) {
  Loaded l = load("<TIME: 1>\n<FIRMWARE RESET>\n<ERROR: x>\n<NEW PAR>\n<READOUT>\n<MSG:'a'>\n\n");
  ASSERT_EQ(l.r.code, CSV_OK);
  EXPECT_EQ(l.r.column_count, 0);
  EXPECT_EQ(l.r.event_lines, 7);
  EXPECT_EQ(l.r.lines, 7);
  std::vector<EventKind> kinds;
  for (auto& e : l.rec.events) kinds.push_back(e.second);
  EXPECT_EQ(kinds, (std::vector<EventKind>{EventKind::Time, EventKind::Fault, EventKind::Fault,
                                           EventKind::NewPar, EventKind::Readout, EventKind::Other,
                                           EventKind::Other}));
  // The x of an event is its file line, counted from 1.
  EXPECT_EQ(l.rec.events[3].first, 4);
}

TEST_F(CsvLoad, OverLongLines) {
  std::string longline(1100, 'x');
  Loaded l = load("<a>\n" + longline + "\nNO,TIME,a\n1,t,5\n");
  ASSERT_EQ(l.r.code, CSV_OK);
  EXPECT_EQ(texts(l.r), std::vector<std::string>{"Line 2 too long (ignored)"});
  EXPECT_EQ(l.rec.series[0][0].x, 4);  // later lines keep their numbers
  // The ignored line leaves an empty one in the work file, so that line numbers there still match
  // the input.
  EXPECT_EQ(l.work.substr(0, 5), "<a>\n\n");

  // The longest line that fits, with and without its line end.
  EXPECT_TRUE(load(std::string(1022, 'y') + "\n").r.messages.empty());
  EXPECT_TRUE(load(std::string(1023, 'y')).r.messages.empty());
  // The line end counts towards the length: 1023 characters and a line end make 1024 bytes, one
  // too many, while the same 1023 at the end of the file fit.
  EXPECT_EQ(load(std::string(1023, 'y') + "\n").r.messages.size(), 1u);

  // A single line bigger than the read buffer is one long line.
  Loaded huge = load("<a>\n" + std::string(9 << 20, 'z') + "\n<b>\n");
  EXPECT_EQ(texts(huge.r), std::vector<std::string>{"Line 2 too long (ignored)"});
  EXPECT_EQ(huge.r.lines, 3);

  std::string many;
  // Twenty-one such lines end the load before the last line is reached.
  for (int i = 0; i < 21; ++i) many += longline + "\n";
  Loaded l3 = load(many + "<never>\n");
  EXPECT_EQ(l3.r.code, CSV_TOO_MANY_LONG_LINES);
  EXPECT_EQ(l3.r.messages.size(), 21u);
}

TEST_F(CsvLoad, EmptyFileAndUnwritableWorkFile) {
  Loaded e = load("");
  EXPECT_EQ(e.r.code, CSV_EMPTY);
  EXPECT_EQ(texts(e.r), std::vector<std::string>{"Sourcefile is empty"});

  CsvConfig cfg;
  cfg.work_path = dir_ + "/no/such/dir/cswork.tmp";
  Loaded w = load("<a>\n", cfg);
  EXPECT_EQ(w.r.code, CSV_WORK_FILE);
  EXPECT_EQ(texts(w.r), std::vector<std::string>{"Can't open temporary Workfile"});

  // A missing file gives the same code as too many value fields, so the message is what tells the
  // two apart.
  Recorder rec;
  CsvResult missing = csv_load_file(dir_ + "/missing.csv", {}, rec);
  EXPECT_EQ(missing.code, CSV_CANT_OPEN);
  EXPECT_EQ(texts(missing), std::vector<std::string>{"Can't open File '" + dir_ + "/missing.csv'"});
}

TEST_F(CsvLoad, LargeFileAcrossReadChunksAndCancel) {
  fixtures::ShellCsv f;
  f.lines = 120000;  // about 9 MB: several read chunks
  f.time_every = 1000;
  std::string path = dir_ + "/big.csv";
  ASSERT_TRUE(f.write_file(path));
  Recorder rec;
  int calls = 0;
  CsvConfig cfg;
  // Returning false cancels the load, so progress beyond the total would show up as a wrong result
  // code below.
  cfg.progress = [&](uint64_t done, uint64_t total) {
    ++calls;
    return done <= total;
  };
  CsvResult r = csv_load_file(path, cfg, rec);
  ASSERT_EQ(r.code, CSV_OK);
  EXPECT_GT(calls, 1);
  ASSERT_EQ(rec.series.size(), 8u);
  for (const auto& s : rec.series) ASSERT_EQ(s.size(), 120000u);
  EXPECT_DOUBLE_EQ(rec.series[7].back().y, fixtures::ShellCsv::value(7, 120000));
  // One <TIME> line for every 1000 data lines gives 120, on top of the 8 events the fixture writes
  // anyway.
  EXPECT_EQ(r.event_lines, 8 + 120);

  CsvConfig stop;
  stop.progress = [](uint64_t, uint64_t) { return false; };
  // A new Recorder, since the first already holds columns and would fail the order check in
  // column_added.
  Recorder rec2;
  EXPECT_EQ(csv_load_file(path, stop, rec2).code, CSV_CANCELLED);
}

TEST_F(CsvLoad, ParallelReadingGivesTheSameResultAsLineByLine) {
  // Big enough for several read chunks and segments, with every kind of line that changes
  // how later lines are read placed in the middle of it.
  std::string text = "<LOGGER: $00AB12>\nNO,TIME,a,b\n";
  auto data = [&](long from, long to, char sep, const char* extra) {
    char buf[160];
    for (long i = from; i < to; ++i) {
      std::snprintf(buf, sizeof buf, "%ld%c2026%c%ld.%ld%c%s%c%ld%s\n", i, sep, sep, i % 97, i % 10,
                    sep, i % 13 == 0 ? "" : (i % 17 == 0 ? "+NAN" : "7"), sep, -i, extra);
      text += buf;
      if (i % 5000 == 0) text += "<TIME: x>\n";
    }
  };
  data(1, 60000, ',', "");
  text += "1,t,1,2,3\n";  // a third column
  data(60000, 90000, ',', "");
  // Over-long, so it is ignored with a message whose line number has to come out the same in both
  // runs.
  text += std::string(1500, 'L') + "\n";
  text += "<LOGGER: $00CD34>\nAlarms,#1:10:50\n";
  // The extra ",5" gives these lines a fourth value, so the column count also changes far into the
  // file.
  data(90000, 120000, ',', ",5");
  // A second header switches names, separator and decimal sign at once; the last block goes back
  // to commas.
  text += "NO;TIME;x;y;z;w\n";
  for (long i = 0; i < 30000; ++i) text += std::to_string(i + 1) + ";t;1,5;;2,25;3\n";
  text += "Alarms,#2:1:2\n";
  data(1, 20000, ',', "");

  auto run = [&](int threads, Recorder& rec, std::string& work) {
    CsvConfig cfg;
    cfg.threads = threads;
    // One work file per thread count, so that the second run does not overwrite the first.
    cfg.work_path = dir_ + "/work" + std::to_string(threads);
    std::istringstream in(text);
    CsvResult r = csv_load(in, cfg, rec);
    std::ifstream w(cfg.work_path, std::ios::binary);
    work.assign(std::istreambuf_iterator<char>(w), {});
    return r;
  };
  Recorder one, many;
  std::string work_one, work_many;
  CsvResult a = run(1, one, work_one);
  CsvResult b = run(8, many, work_many);
  ASSERT_EQ(a.code, CSV_OK);
  ASSERT_EQ(b.code, CSV_OK);
  EXPECT_EQ(texts(a), texts(b));
  EXPECT_EQ(a.summary(), b.summary());
  EXPECT_EQ(a.serial, b.serial);
  EXPECT_EQ(a.channels_in_alarm, b.channels_in_alarm);
  ASSERT_EQ(a.channels.size(), b.channels.size());
  for (size_t i = 0; i < a.channels.size(); ++i) {
    EXPECT_EQ(a.channels[i].name, b.channels[i].name);
    EXPECT_EQ(a.channels[i].count, b.channels[i].count);
    EXPECT_EQ(a.channels[i].min, b.channels[i].min);
    EXPECT_EQ(a.channels[i].max, b.channels[i].max);
    EXPECT_EQ(a.channels[i].alarm_defined, b.channels[i].alarm_defined);
  }
  ASSERT_EQ(one.series.size(), many.series.size());
  for (size_t c = 0; c < one.series.size(); ++c) {
    ASSERT_EQ(one.series[c].size(), many.series[c].size()) << c;
    for (size_t i = 0; i < one.series[c].size(); ++i) {
      ASSERT_EQ(one.series[c][i].x, many.series[c][i].x) << c << " " << i;
      // NaN is not equal to itself, so two gaps need a check of their own.
      ASSERT_TRUE(one.series[c][i].y == many.series[c][i].y ||
                  (std::isnan(one.series[c][i].y) && std::isnan(many.series[c][i].y)));
    }
  }
  // The vectors compare element by element, so the order of the sink calls must match too, not
  // just their content.
  EXPECT_EQ(one.labels, many.labels);
  EXPECT_EQ(one.events, many.events);
  // With EXPECT_TRUE a mismatch is reported without printing both whole files.
  EXPECT_TRUE(work_one == work_many);
  // Guards the test's own size: the data lines alone come to 169998.
  EXPECT_GT(a.lines, 150000);
}

}  // namespace
