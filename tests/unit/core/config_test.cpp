/*
 * Runs core_init, ini_write and logger_dirs against real files in a temporary folder, and judges
 * them by return code, bytes on disk, recorded message boxes and the record behind config(). The
 * tests call core_init before ini_write or logger_dirs, because it settles the ini path and data
 * folder in that shared record. A table of file bodies covers the reader, while single tests cover
 * first start, unusual program paths, failed writes and logger folders. Where a value left over
 * from an earlier start could hide a wrong result, the test resets the record by hand first.
 */
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "core_fixture.h"

namespace qlx::test {
namespace {

// Value, tab, space, key, in the order the writer uses, since the tests compare the whole file.
// The data_path line is kept out because it holds the temporary folder; with it the file has 8
// settings, the number init() returns after a first start.
const char* const DEFAULT_LINES =
    "0\t logfile_level\n3\t conv_bits\n2\t wakepolicy\n1\t rf_netz\n1\t broadcast_flag\n"
    "1\t serverindex\n0\t camqual\n";

class ConfigTest : public CoreTest {
 protected:
  // No such file is created: only the folder part of this path matters to the tests.
  std::string exe() const { return dir + "/qlx_v3shell"; }
  std::string ini() const { return dir + "/qlx_v3.ini"; }
  int init() { return core_init("QLX-SHELL V3.99", "qlx_v3", exe().c_str()); }
  // Looks at the top level only. An empty list after a write shows that no temporary file stayed
  // beside the ini.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      std::string n = e.path().filename().string();
      if (n != "qlx_v3.ini" && n != "data") names.push_back(n);
    }
    return names;
  }
};

TEST_F(ConfigTest, FirstStartWritesDefaultsAndCreatesDataDir) {
  EXPECT_EQ(init(), 8);
  ASSERT_EQ(side.boxes.size(), 1u);
  EXPECT_EQ(side.boxes[0].level, MsgLevel::Info);
  EXPECT_EQ(side.boxes[0].text, "First Start of Software (No INI-File: '" + ini() + "').");
  EXPECT_EQ(read_file(ini()), "+I QLX_V3 c\n" + dir + "/data\t data_path\n" + DEFAULT_LINES);
  const Config& c = config();
  EXPECT_EQ(c.exe_dir, dir);
  EXPECT_EQ(c.data_dir, dir + "/data");
  EXPECT_EQ(c.title, "QLX-SHELL V3.99");
  EXPECT_FALSE(c.config_dirty);
  EXPECT_TRUE(dir_usable(dir + "/data"));
  EXPECT_EQ(log_path(), "");  // logfile_level 0
  EXPECT_TRUE(leftovers().empty());

  // The second start reads what the first one wrote, silently.
  side.boxes.clear();
  EXPECT_EQ(init(), 8);
  EXPECT_TRUE(side.boxes.empty());
}

TEST_F(ConfigTest, FirstStartInAFolderThatCannotBeWritten) {
  std::string missing = dir + "/gone/qlx_v3shell";
  EXPECT_EQ(core_init("t", "qlx_v3", missing.c_str()), -10001);
  // The order is fixed: the first-start notice, the writer's message with the bare file name, then
  // the message with the full path, which a failing ini_write on its own does not give.
  ASSERT_EQ(side.boxes.size(), 3u);
  EXPECT_EQ(side.boxes[0].level, MsgLevel::Info);
  EXPECT_EQ(side.boxes[1].text, "INI-File: Can't open 'qlx_v3.ini' (Write)");
  EXPECT_EQ(side.boxes[2].level, MsgLevel::Error);
  EXPECT_EQ(side.boxes[2].text, "Can't write '" + dir + "/gone/qlx_v3.ini'");
  EXPECT_EQ(config().conv_bits, 3u);  // the caller goes on with the defaults
}

TEST_F(ConfigTest, ExecutableDirectoryFromPath) {
  struct {
    std::string path, exe_dir;
  } cases[] = {
      {dir + "/qlx_v3shell", dir},
      {dir + "/", dir},                  // a trailing separator is dropped
      {dir + "\\qlx_v3shell.exe", dir},  // a Windows separator wins over "/"
  };
  for (const auto& c : cases) {
    // All cases expect the same folder, so without this reset a result from the previous case
    // could pass for the current one. In the backslash case a cut at the last "/" would give /tmp.
    config() = Config{};
    core_init("t", "qlx_v3", c.path.c_str());
    EXPECT_EQ(config().exe_dir, c.exe_dir) << c.path;
    EXPECT_EQ(config().ini_path, c.exe_dir + "/qlx_v3.ini");
  }
}

// A home given relative to where the program was started is kept as an absolute folder, so
// the data path written into the configuration means the same folder on every later run.
TEST_F(ConfigTest, RelativeHomeBecomesAbsolute) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  config() = Config{};
  core_init("t", "qlx_v3", "rel/home/qlx_conv");
  // The working directory belongs to the whole process, so it is put back before the checks, and
  // later tests do not inherit it.
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(config().exe_dir, dir + "/rel/home");
  EXPECT_EQ(config().data_dir, dir + "/rel/home/data");
}

TEST_F(ConfigTest, MissingOrEmptyPathIsFatal) {
  EXPECT_THROW(core_init("t", "qlx_v3", nullptr), ProcessExit);
  // Calling back() on an empty vector is undefined, hence the assertion before the next two lines.
  ASSERT_FALSE(side.boxes.empty());
  EXPECT_EQ(side.boxes.back().level, MsgLevel::Fatal);
  // Only the start of the text is compared, because the message goes on with a line number and a
  // file name.
  EXPECT_NE(side.boxes.back().text.find("ASSERTION FAILED: 'parg0'"), std::string::npos);
  side.boxes.clear();
  EXPECT_THROW(core_init("t", "qlx_v3", ""), ProcessExit);
  ASSERT_EQ(side.boxes.size(), 1u);
  EXPECT_EQ(side.boxes[0].text, "No Path for INI-File!");
}

// A file body ("@" stands for the test folder), the expected result, and what must hold.
struct ReadCase {
  const char* name;
  std::string body;
  // Zero or more is the number of counted lines after the header, whether or not their keys are
  // known. A bad line gives its number negated.
  int result;
  std::function<void(const Config&)> check;
  // Needed beside the result: a file with only a header and a file with a bad header both return
  // 0.
  bool format_error = false;
};
// GoogleTest finds this by argument type and prints the case name on failure instead of the raw
// bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class ConfigRead : public ConfigTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ConfigRead, Reads) {
  const ReadCase& rc = GetParam();
  std::string body = rc.body;
  // Ends because the folder name put in, a fixed prefix plus the letters and digits of mkdtemp,
  // holds no "@" itself.
  for (size_t p; (p = body.find('@')) != std::string::npos;) body.replace(p, 1, dir);
  write_file(ini(), body);
  EXPECT_EQ(init(), rc.result);
  const Config& c = config();
  if (!rc.format_error) {
    EXPECT_TRUE(side.boxes.empty());
    EXPECT_FALSE(c.config_dirty);
    // Holds for files without a data_path line too: the default folder is then created.
    EXPECT_TRUE(dir_usable(c.data_dir));
  } else {
    ASSERT_EQ(side.boxes.size(), 1u);
    EXPECT_EQ(side.boxes[0].level, MsgLevel::Warning);
    EXPECT_EQ(side.boxes[0].text,
              "INI-File: Error in Line " + std::to_string(-rc.result) + " 'qlx_v3.ini' (Format)");
    EXPECT_TRUE(c.config_dirty);  // the next ini_write repairs the file
    // A format error ends the start before any folder is made or the log is switched on.
    EXPECT_FALSE(exists(c.data_dir));
    EXPECT_EQ(log_path(), "");
  }
  if (rc.check) rc.check(c);
}

// Not included in the counted lines, so this header plus one setting gives 1.
const std::string H = "+I QLX_V3 c\n";

// In bad_third_counted_line the empty line and "x" are passed over, so the counted lines are
// rf_netz 1, rf_netz 2 and "no tab here", which gives -3. Reading stops there and keeps what it
// had: rf_netz is 2, not 3. A key given twice takes the later value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigRead,
    ::testing::Values(
        ReadCase{"header_only", H, 0, nullptr},
        ReadCase{"header_with_more_text", "+I QLX_V3 c V3.99 extra\n5\tlogfile_level\n", 1,
                 [](const Config& c) { EXPECT_EQ(c.logfile_level, 5u); }},
        ReadCase{"key_with_one_space_or_none", H + "5\t logfile_level\n9\tconv_bits\n", 2,
                 [](const Config& c) {
                   EXPECT_EQ(c.logfile_level, 5u);
                   EXPECT_EQ(c.conv_bits, 9u);
                 }},
        ReadCase{"two_spaces_make_an_empty_key", H + "5\t  logfile_level\n", 1,
                 [](const Config& c) { EXPECT_EQ(c.logfile_level, 0u); }},
        ReadCase{"key_ends_at_blank_or_high_byte",
                 H + "7\t rf_netz trailing words\n4\t wakepolicy\xC3\xA4x\n", 2,
                 [](const Config& c) {
                   // The first key ends at the space before "trailing", the second at the byte
                   // 0xC3.
                   EXPECT_EQ(c.rf_netz, 7u);
                   EXPECT_EQ(c.wakepolicy, 4u);
                 }},
        ReadCase{"keys_compared_exactly_unknown_ignored",
                 H + "6\t Conv_bits\n6\t conv_bitsX\n6\t colour\n0\t broadcast_flag\n", 4,
                 [](const Config& c) {
                   // The misspelt keys still count towards the result of 4, but conv_bits keeps
                   // its default of 3.
                   EXPECT_EQ(c.conv_bits, 3u);
                   EXPECT_EQ(c.broadcast_flag, 0u);
                 }},
        ReadCase{"signed_and_unsigned_values",
                 H + "-2\t serverindex\n-1\t camqual\n4294967295\t conv_bits\n", 3,
                 [](const Config& c) {
                   EXPECT_EQ(c.serverindex, -2);
                   EXPECT_EQ(c.camqual, -1);
                   // The largest unsigned 32-bit value; it would not survive a detour through a
                   // signed 32-bit type.
                   EXPECT_EQ(c.conv_bits, 4294967295u);
                 }},
        ReadCase{
            "data_path_with_spaces", H + "@/my data dir\t data_path\n", 1,
            [](const Config& c) { EXPECT_NE(c.data_dir.find("/my data dir"), std::string::npos); }},
        ReadCase{"windows_line_ends", "+I QLX_V3 c\r\n3\t rf_netz\r\n\r\n40\t camqual\r\n", 2,
                 [](const Config& c) {
                   // The line holding only a carriage return is skipped, so two settings are
                   // counted, and no "\r" sticks to a key.
                   EXPECT_EQ(c.rf_netz, 3u);
                   EXPECT_EQ(c.camqual, 40);
                 }},
        ReadCase{"logfile_on_switches_the_log", H + "@/d\t data_path\n1\t logfile_level\n", 2,
                 [](const Config& c) {
                   EXPECT_TRUE(dir_usable(c.data_dir + "/log"));
                   EXPECT_EQ(log_path(), c.data_dir + "/log/qlx_v3_log.txt");
                 }},
        ReadCase{"xnets_kept_and_cut_to_128", H + std::string(140, 'n') + "\t xnets\n", 1,
                 [](const Config& c) { EXPECT_EQ(c.xnets, std::string(128, 'n')); }},
        // Short lines are skipped and do not count for the line number.
        ReadCase{"bad_third_counted_line",
                 H + "1\t rf_netz\n\nx\n2\t rf_netz\nno tab here\n3\t rf_netz\n", -3,
                 [](const Config& c) { EXPECT_EQ(c.rf_netz, 2u); }, true},
        ReadCase{"bad_header", "+I QLX_V2 c\n5\t rf_netz\n", 0,
                 [](const Config& c) { EXPECT_EQ(c.rf_netz, 1u); }, true},
        ReadCase{"header_after_blank_line", "\n+I QLX_V3 c\n", 0, nullptr, true},
        ReadCase{"empty_file", "", 0, nullptr, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, WriteOnlyWhileDirtyAndInTheFileOrder) {
  write_file(ini(), H + "5\t rf_netz\n");
  ASSERT_EQ(init(), 1);
  // Changes the file behind the program's back, so that any write while the record is not dirty
  // would show.
  write_file(ini(), "untouched");
  EXPECT_EQ(ini_write(), 0);
  EXPECT_EQ(read_file(ini()), "untouched");

  Config& c = config();
  c.data_dir = dir + "/d";
  c.logfile_level = 1;
  c.conv_bits = 44;
  c.wakepolicy = 0;
  // Written in decimal: 0xA5 appears in the file as 165.
  c.rf_netz = 0xA5;
  c.broadcast_flag = 0;
  c.serverindex = -1;
  c.camqual = 90;
  c.config_dirty = true;
  EXPECT_EQ(ini_write(), 0);
  EXPECT_TRUE(c.config_dirty);  // the writer leaves the flag to its callers
  EXPECT_EQ(read_file(ini()), H + dir +
                                  "/d\t data_path\n1\t logfile_level\n44\t conv_bits\n"
                                  "0\t wakepolicy\n165\t rf_netz\n0\t broadcast_flag\n"
                                  "-1\t serverindex\n90\t camqual\n");
  // Without this switch no xnets line is written, as the comparison above shows. The next
  // ini_write still works because config_dirty was left set.
  c.with_xnets = true;
  c.xnets = "1 2 3";
  ini_write();
  // 13 is the length of the expected last line: 5 for the value, 2 for tab and space, 5 for the
  // key and 1 for the line end.
  EXPECT_EQ(read_file(ini()).substr(read_file(ini()).size() - 13), "1 2 3\t xnets\n");
  EXPECT_TRUE(leftovers().empty());
}

// A deep data folder makes a line longer than the reader's old line limit; the program must
// read back what it wrote.
TEST_F(ConfigTest, LongDataPathRoundTrips) {
  init();
  // Three parts of 120 characters add 363 to the test folder's path, while each stays below the
  // usual limit of 255 for a single name.
  std::string deep =
      dir + "/" + std::string(120, 'a') + "/" + std::string(120, 'b') + "/" + std::string(120, 'c');
  config().data_dir = deep;
  config().config_dirty = true;
  ASSERT_EQ(ini_write(), 0);
  // Emptied so that the long path can only come back from the file.
  config() = Config{};
  side.boxes.clear();
  EXPECT_EQ(init(), 8);
  EXPECT_TRUE(side.boxes.empty());
  EXPECT_EQ(config().data_dir, deep);
  EXPECT_TRUE(dir_usable(deep));
}

// The disk fills up half-way through the write: the old file must survive whole.
TEST_F(ConfigTest, FailedWriteKeepsThePreviousFile) {
  init();
  const std::string before = read_file(ini());
  config().rf_netz = 77;
  config().config_dirty = true;

  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default this signal ends the process when a write passes the size limit. Ignored, it lets
  // the write fail with an error that ini_write can report.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 40;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after limit and handler are restored, since both apply to
  // the whole test process.
  int r = ini_write();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(r, -1);
  ASSERT_EQ(side.boxes.size(), 2u);  // the first-start Info, then the write error
  EXPECT_EQ(side.boxes[1].level, MsgLevel::Error);
  EXPECT_EQ(side.boxes[1].text, "INI-File: Can't open 'qlx_v3.ini' (Write)");
  EXPECT_EQ(read_file(ini()), before);
  EXPECT_EQ(config().rf_netz, 77u);  // the settings in memory stay in force
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ConfigTest, WriteFailsWhenTheFileCannotBeReplaced) {
  init();
  std::filesystem::remove(ini());
  // A folder with content now has the ini's name, and a file cannot be renamed over it.
  std::filesystem::create_directories(ini() + "/occupied");
  config().config_dirty = true;
  EXPECT_EQ(ini_write(), -1);
  EXPECT_TRUE(std::filesystem::is_directory(ini() + "/occupied"));
  std::filesystem::remove_all(ini());
  EXPECT_TRUE(leftovers().empty());
}

// Access rights hold only for ordinary users; root writes anyway.
TEST_F(ConfigTest, ReadOnlyFolderOrFileIsNotWritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores access rights";
  init();
  const std::string before = read_file(ini());
  // The folder case stops a new file from being created beside the ini. In the second case the
  // folder is writable and a rename would succeed, so the refusal must come from the file's own
  // rights. Each mode is restored at the end of its round, as the next round and the clean-up need
  // it.
  for (auto [path, mode] : {std::pair{dir, 0555}, std::pair{ini(), 0444}}) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    config().config_dirty = true;
    EXPECT_EQ(ini_write(), -1) << path;
    EXPECT_EQ(read_file(ini()), before);
    ::chmod(path.c_str(), path == dir ? 0755 : 0644);
  }
}

TEST_F(ConfigTest, LoggerDirsReportsWhatItCreated) {
  write_file(ini(), H + "1\t logfile_level\n");
  ASSERT_EQ(init(), 1);
  const std::string d = config().data_dir + "/00AB12";
  // The result adds up what was created: 1 for the logger's folder, 2 for par and 4 for raw. The
  // later calls show the parts singly, and 0 means that everything was there.
  EXPECT_EQ(logger_dirs(0xAB12), 7);
  EXPECT_TRUE(dir_usable(d + "/raw"));
  EXPECT_TRUE(dir_usable(d + "/par"));
  EXPECT_NE(read_file(log_path()).find("New Logger: '00AB12'\n"), std::string::npos);
  EXPECT_EQ(logger_dirs(0xAB12), 0);
  std::filesystem::remove(d + "/par");
  EXPECT_EQ(logger_dirs(0xAB12), 2);
  std::filesystem::remove(d + "/raw");
  EXPECT_EQ(logger_dirs(0xAB12), 4);
  // The largest number that fits the six hexadecimal digits of a folder name; smaller ones are
  // padded with zeros, as in 00AB12.
  EXPECT_EQ(logger_dirs(0xFFFFFF), 7);
  EXPECT_TRUE(dir_usable(config().data_dir + "/FFFFFF/raw"));
}

}  // namespace
}  // namespace qlx::test
