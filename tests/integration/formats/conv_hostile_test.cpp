// qlx_conv with files that collide, folders given relative, values that do not fit, links
// planted among its outputs and a disk that fills up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/formats/readout_tokens.h"
#include "sim/stream/recording_writer.h"
#include "tests/fixtures/par_image_maker.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace readout;

// Runs the converter executable as a child process in a temporary folder of its own for each test,
// and judges it by exit status, merged output and the files it leaves. Inputs are planted on disk
// first, the command line goes through a generated bash script, and results are read back as raw
// bytes. Runs within one test share the same home folder, so what one run archives is what the
// next one finds. That makes the order of the runs part of what is tested.
struct CliRun {
  int status;
  std::string out;
};

// The input names begin with 123456 because `raw` expects the archive under data/123456 of the
// home folder.
class ConvHostile : public ::testing::Test {
 protected:
  // mkdtemp fills in the X's in place, so the template must be a writable array. Only `dir` exists
  // afterwards; `home` and `raw` are mere paths until a test or the converter creates them.
  void SetUp() override {
    char tmpl[] = "/tmp/qlx_conv_hostile_XXXXXX";
    dir = ::mkdtemp(tmpl);
    home = dir + "/home";
    raw = home + "/data/123456/raw";
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs in `dir` under bash, with `limits` (shell commands) set first.
  CliRun conv(const std::string& args, const std::string& limits = "") {
    // `limits` stands directly before the quoted executable, so it can be commands ending in a
    // semicolon or a prefix such as `env NAME=value`. `args` is pasted in as it is, so callers
    // quote their own paths.
    std::string cmd = "cd '" + dir + "' && " + limits + " '" + QLX_CONV_EXE + "' " + args;
    // The temporary stream closes at the end of this statement, so the script is complete before
    // bash opens it.
    std::ofstream(dir + "/run.sh") << cmd << " 2>&1\n";
    CliRun r{0, {}};
    FILE* p = ::popen(("bash '" + dir + "/run.sh'").c_str(), "r");
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.out += buf;
    int st = ::pclose(p);
    // -1 lies outside the exit codes 0 to 255, so an end by signal is not mistaken for one of
    // them.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
  }
  CliRun conv_home(const std::string& args, const std::string& limits = "") {
    return conv("--home '" + home + "' " + args, limits);
  }
  std::string put(const std::string& name, const std::vector<uint8_t>& b) {
    std::string p = dir + "/" + name;
    fs::create_directories(fs::path(p).parent_path());
    // An existing file of that name is replaced, and the file is closed before the path is
    // returned, ready for a child process to read.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return p;
  }
  // A file that cannot be opened gives an empty string, so comparing with non-empty bytes also
  // proves that the file exists.
  static std::string text(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // A readout of `lines` measurements of two channels.
  static std::vector<uint8_t> readout(int lines, float first = 21.25f) {
    // The writer appends to `s` by reference. Channel 0 cycles through seven values and channel 1
    // through five; another `first` gives different bytes for the same layout.
    std::vector<uint8_t> s;
    sim::RecordingWriter w(s);
    w.event(TOK_READOUT);
    w.value_i32(SLOT_HK_RTC, 400000000);
    w.value_i16(SLOT_HK_PERIOD, 300);
    for (int i = 0; i < lines; i++) {
      w.value_f32(0, first + float(i % 7));
      w.value_f32(1, 50.0f + float(i % 5));
    }
    return s;
  }
  std::string dir, home, raw;
};

TEST_F(ConvHostile, TheArchiveKeepsItsReadoutAndTakesAnotherOfTheSameNameBeside) {
  std::vector<uint8_t> a = readout(3), b = readout(4, 5.0f);
  ASSERT_EQ(conv_home("convert '" + put("123456_r.qlb", a) + "'").status, 0);
  // The same bytes again: nothing new in the archive.
  CliRun again = conv_home("convert '" + put("123456_r.qlb", a) + "'");
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_FALSE(fs::exists(raw + "/123456_r-2.qlb"));
  // Another readout of that name (from another folder): the archived one stays.
  CliRun other = conv_home("convert '" + put("other/123456_r.qlb", b) + "'");
  ASSERT_EQ(other.status, 0) << other.out;
  EXPECT_NE(other.out.find("Warning: another readout named '123456_r.qlb'"), std::string::npos)
      << other.out;
  EXPECT_EQ(text(raw + "/123456_r.qlb"), std::string(a.begin(), a.end()));
  EXPECT_EQ(text(raw + "/123456_r-2.qlb"), std::string(b.begin(), b.end()));
  EXPECT_TRUE(fs::exists(raw + "/123456_r-2.csv"));
  // Only the archive's copies take the -2; the CSV beside the input keeps the input's own name.
  EXPECT_TRUE(fs::exists(dir + "/other/123456_r.csv"));
  // And that one again is found under its new name, not copied a third time.
  ASSERT_EQ(conv_home("convert '" + dir + "/other/123456_r.qlb'").status, 0);
  EXPECT_FALSE(fs::exists(raw + "/123456_r-3.qlb"));
}

// The CSV and log are written once and lie beside the archive as the same files; the archive
// is made from the conversion's own reads, whole also when the stream ends early.
TEST_F(ConvHostile, ConvertWritesOnceAndArchivesFromItsOwnReads) {
  std::vector<uint8_t> damaged = readout(40);
  damaged.insert(damaged.end(), {0xFE, 0xFE, 0x41, 0x01, 0x02});
  for (const std::vector<uint8_t>& bytes : {readout(40), damaged}) {
    // Without this the second pass would find the first pass's archive under the same name with
    // other bytes, and its copy would become 123456_w-2.qlb.
    fs::remove_all(raw);
    std::string in = put("123456_w.qlb", bytes);
    CliRun r = conv_home("convert '" + in + "'");
    ASSERT_LE(r.status, 3) << r.out;
    EXPECT_EQ(text(raw + "/123456_w.qlb"), std::string(bytes.begin(), bytes.end()));
    for (const char* ext : {".csv", ".log"}) {
      struct stat here {
      }, there{};
      ASSERT_EQ(::stat((dir + "/123456_w" + ext).c_str(), &here), 0) << ext;
      ASSERT_EQ(::stat((raw + "/123456_w" + ext).c_str(), &there), 0) << ext;
      // Equal inode numbers within one temporary folder mean one file reached under two names, not
      // two equal copies.
      EXPECT_EQ(here.st_ino, there.st_ino) << ext << ": written twice";
    }
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(raw)) left.push_back(e.path().filename().string());
    // The three are the archived readout, its CSV and its log.
    EXPECT_EQ(left.size(), 3u) << "no part file stays behind";
  }
}

TEST_F(ConvHostile, ARelativeHomeIsStoredAsAnAbsoluteDataPath) {
  for (const char* how : {"--home rel", "env QLX_HOME=rel2"}) {
    // The option goes before the subcommand in `args`, while the environment form goes into
    // `limits`, giving `env QLX_HOME=rel2 '<exe>' convert ...`. conv() is called directly because
    // conv_home() would add an absolute home.
    std::string args = std::string(how).rfind("--", 0) == 0 ? std::string(how) + " " : "";
    std::string env = args.empty() ? std::string(how) : "";
    CliRun r = conv(args + "convert '" + put("123456_h.qlb", readout(2)) + "'", env);
    ASSERT_EQ(r.status, 0) << how << "\n" << r.out;
    std::string folder = dir + (args.empty() ? "/rel2" : "/rel");
    std::string ini = text(folder + "/qlx_v3.ini");
    EXPECT_NE(ini.find(folder + "/data\t data_path\n"), std::string::npos) << how << "\n" << ini;
  }
}

TEST_F(ConvHostile, ParameterValuesOutsideTheirFieldAreRefusedAndNothingIsWritten) {
  fixture::ParImageSpec sp = fixture::par_spec_with_channels(2);
  std::string qlp = put("123456_base.qlp", fixture::make_par_file(fixture::make_par_image(sp), 0));
  // The values sit at the edges of their fields: 65536 is one past 16 unsigned bits, 256 one past
  // a byte, -129 one below a signed byte and 2147483648 one past a signed 32-bit number. 1e39
  // exceeds the largest float, about 3.4e38. "nan" is refused for an integer field but accepted
  // for a float alarm limit.
  struct Case {
    const char* line;
    const char* key;  // empty: accepted
  } cases[] = {
      {"600\t user.periode_2sec", ""},
      {"-5\t user.periode_2sec", "user.periode_2sec"},
      {"65536\t user.periode_2sec", "user.periode_2sec"},
      {"abc\t user.periode_2sec", "user.periode_2sec"},
      {"nan\t user.periode_2sec", "user.periode_2sec"},
      {"\t user.rf_pwr", "user.rf_pwr"},
      {"256\t user.rf_pwr", "user.rf_pwr"},
      {"-129\t channel[1].physkan", "channel[1].physkan"},
      {"-1\t channel[1].physkan", ""},
      {"2147483648\t gsm_etal.gmt_offset1", "gsm_etal.gmt_offset1"},
      {"-3600\t gsm_etal.gmt_offset1", ""},
      {"1e39\t channel[0].offset", "channel[0].offset"},
      {"12abc\t channel[0].offset", "channel[0].offset"},
      {"nan\t channel[0].alarm_hi", ""},
      {"-2.5\t channel[0].offset", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string txt = put("in" + std::to_string(n) + ".txt", {});
    std::ofstream(txt) << "<a comment>\n+D V2.00\n5\t user.rf_kanal\n" << c.line << "\n";
    // A fresh output name for each case keeps the file of an accepted one from being taken for
    // output of a refused one.
    std::string out = dir + "/123456_out" + std::to_string(n++) + ".qlp";
    CliRun r = conv_home("txt2par '" + txt + "' --base '" + qlp + "' -o '" + out + "'");
    if (*c.key) {
      EXPECT_NE(r.status, 0) << c.line;
      EXPECT_NE(r.out.find(std::string("line 4: ") + c.key), std::string::npos) << r.out;
      EXPECT_FALSE(fs::exists(out)) << c.line;
    } else {
      EXPECT_EQ(r.status, 0) << c.line << "\n" << r.out;
      EXPECT_TRUE(fs::exists(out)) << c.line;
    }
  }
}

TEST_F(ConvHostile, OutputsAreNeverWrittenThroughAPlantedLink) {
  fs::create_directories(raw);
  std::string victim = put("victim.txt", {'k', 'e', 'e', 'p'});
  for (const char* ext : {".csv", ".log"}) fs::create_symlink(victim, raw + "/123456_s" + ext);
  fs::create_symlink(victim, dir + "/123456_s.log");
  CliRun r = conv_home("convert '" + put("123456_s.qlb", readout(3)) + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(text(victim), "keep");
  // symlink_status looks at the name itself, so a link still in place would fail here even though
  // it leads to a regular file.
  for (std::string p : {raw + "/123456_s.csv", raw + "/123456_s.log", dir + "/123456_s.log"})
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p))) << p;
}

// The file size limit stands in for a full disk: writes fail with the system's reason.
TEST_F(ConvHostile, AFullDiskSaysWhyAndLeavesNoPartOfACsvBehind) {
  std::vector<uint8_t> big = readout(300);
  // bash counts `ulimit -f 4` in units of 1024 bytes, 4096 in all, so a copy of the readout fits
  // under the limit and the longer CSV does not.
  ASSERT_LT(big.size(), 4000u);
  // The ignored XFSZ signal is inherited by the converter. Without the trap the signal would kill
  // it at the limit, instead of the write failing with EFBIG.
  CliRun r = conv_home("convert '" + put("123456_f.qlb", big) + "'", "trap '' XFSZ; ulimit -f 4;");
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(std::strerror(EFBIG)), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(raw + "/123456_f.csv")) << r.out;
  EXPECT_FALSE(fs::exists(dir + "/123456_f.csv")) << r.out;
  // With room, the same file converts.
  ASSERT_EQ(conv_home("convert '" + dir + "/123456_f.qlb'").status, 0);
  // This also proves that the CSV is larger than the limit, so the first run did have to hit it.
  EXPECT_GT(fs::file_size(dir + "/123456_f.csv"), 4096u);
}

}  // namespace
}  // namespace qlx
