// Which folders the programs keep their files in, and how an earlier home is taken over.
#include <vector>

#include "core_fixture.h"

namespace qlx::test {
namespace {

class HomeDirTest : public CoreTest {
 protected:
  // A fake machine below the test folder: a user's home, an installed prefix, a build tree
  // and a portable folder.
  void SetUp() override {
    CoreTest::SetUp();
    for (const char* d : {"/user", "/usr/bin", "/usr/share/qlx", "/build/bin", "/portable"})
      make_dirs(dir + d);
    write_file(dir + "/build/CMakeCache.txt", "");
  }
  HomePlaces places(const std::string& exe_dir) const {
    HomePlaces p;
    p.exe_dir = dir + exe_dir;
    p.user_home = dir + "/user";
    return p;
  }
  std::string config_dir() const { return dir + "/user/.config/qlx_v3"; }
  std::string data_dir() const { return dir + "/user/.local/share/qlx_v3"; }
};

TEST_F(HomeDirTest, FoldersByRule) {
  struct Case {
    const char* what;
    std::string exe_dir, qlx_home, ini_beside_exe;
    std::string settings, files;
  } cases[] = {
      {"QLX_HOME wins over a portable folder", "/portable", dir + "/mine", "yes", dir + "/mine",
       dir + "/mine"},
      {"portable: an ini beside the program", "/portable", "", "yes", dir + "/portable",
       dir + "/portable"},
      {"a folder without an ini is no portable install", "/portable", "", "", config_dir(),
       data_dir()},
      {"installed: the XDG folders", "/usr/bin", "", "", config_dir(), data_dir()},
      {"a build folder is never a home", "/build/bin", "", "", config_dir(), data_dir()},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir + c.exe_dir + "/qlx_v3.ini");
    if (!c.ini_beside_exe.empty()) write_file(dir + c.exe_dir + "/qlx_v3.ini", "+I QLX_V3 c\n");
    HomePlaces p = places(c.exe_dir);
    p.qlx_home = c.qlx_home;
    Home h = resolve_home(p);
    EXPECT_EQ(h.settings, c.settings) << c.what;
    EXPECT_EQ(h.files, c.files) << c.what;
    EXPECT_TRUE(dir_usable(h.settings)) << c.what;
    EXPECT_TRUE(h.notes.empty()) << c.what;
  }
}

// A relative QLX_HOME means the folder below where the program was started, once and for all.
TEST_F(HomeDirTest, RelativeQlxHomeBecomesAbsolute) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  HomePlaces p = places("/usr/bin");
  p.qlx_home = "rel/home/";
  Home h = resolve_home(p);
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(h.settings, dir + "/rel/home");
  EXPECT_EQ(h.files, dir + "/rel/home");
  EXPECT_TRUE(dir_usable(dir + "/rel/home"));
}

TEST_F(HomeDirTest, XdgVariablesAndRelativeOnesIgnored) {
  HomePlaces p = places("/usr/bin");
  p.xdg_config_home = dir + "/cfg";
  p.xdg_data_home = dir + "/dat";
  Home h = resolve_home(p);
  EXPECT_EQ(h.settings, dir + "/cfg/qlx_v3");
  EXPECT_EQ(h.files, dir + "/dat/qlx_v3");
  p.xdg_config_home = "relative/cfg";
  p.xdg_data_home = "relative/dat";
  h = resolve_home(p);
  EXPECT_EQ(h.settings, config_dir());
  EXPECT_EQ(h.files, data_dir());
}

// The earlier rule kept everything in ~/.local/share/qlx_v3: the settings move to the config
// folder once, the data stay where the configuration already points.
TEST_F(HomeDirTest, OldDataFolderHomeMovesItsSettingsOnce) {
  make_dirs(data_dir() + "/data/00A101/raw");
  std::string ini = "+I QLX_V3 c\n" + data_dir() + "/data\t data_path\n5\t rf_netz\n";
  write_file(data_dir() + "/qlx_v3.ini", ini);
  write_file(data_dir() + "/serverlist.ini", "5000:127.0.0.1:here\n");
  write_file(data_dir() + "/Trendix.ini", "colours\n");

  Home h = resolve_home(places("/usr/bin"));
  EXPECT_EQ(read_file(config_dir() + "/qlx_v3.ini"), ini);
  EXPECT_EQ(read_file(config_dir() + "/serverlist.ini"), "5000:127.0.0.1:here\n");
  EXPECT_TRUE(exists(config_dir() + "/Trendix.ini"));
  EXPECT_FALSE(exists(data_dir() + "/qlx_v3.ini"));
  EXPECT_TRUE(exists(data_dir() + "/data/00A101/raw"));
  ASSERT_EQ(h.notes.size(), 1u);
  EXPECT_NE(h.notes[0].find("Moved qlx_v3.ini, serverlist.ini, Trendix.ini from '" + data_dir()),
            std::string::npos)
      << h.notes[0];

  // core_init reads the moved file: the old settings keep working.
  config() = Config{};
  EXPECT_EQ(core_init("t", "qlx_v3", (h.settings + "/qlx_v3shell").c_str(), h.files.c_str()), 2);
  EXPECT_EQ(config().rf_netz, 5u);
  EXPECT_EQ(config().data_dir, data_dir() + "/data");
  EXPECT_TRUE(side.boxes.empty());  // no first-start notice

  EXPECT_TRUE(resolve_home(places("/usr/bin")).notes.empty());  // once
}

// The earlier rule also used the program's own folder when it was writable: a build folder
// (or an installed bin/ run as root) gives up the configuration and its data.
TEST_F(HomeDirTest, BuildFolderHomeMovesSettingsAndData) {
  std::string old = dir + "/build/bin";
  make_dirs(old + "/data/00A101/raw");
  write_file(old + "/data/00A101/raw/a.qlb", "readout");
  write_file(old + "/qlx_v3.ini", "+I QLX_V3 c\n" + old + "/data\t data_path\n7\t rf_netz\n");

  Home h = resolve_home(places("/build/bin"));
  EXPECT_EQ(h.settings, config_dir());
  EXPECT_FALSE(exists(old + "/qlx_v3.ini"));
  EXPECT_FALSE(exists(old + "/data"));
  EXPECT_EQ(read_file(data_dir() + "/data/00A101/raw/a.qlb"), "readout");
  EXPECT_EQ(read_file(config_dir() + "/qlx_v3.ini"),
            "+I QLX_V3 c\n" + data_dir() + "/data\t data_path\n7\t rf_netz\n");
  EXPECT_EQ(h.notes.size(), 2u);
}

// A data path the user chose elsewhere is kept; only the default one follows.
TEST_F(HomeDirTest, ChosenDataPathIsKept) {
  std::string old = dir + "/build/bin";
  std::string chosen = dir + "/elsewhere";
  make_dirs(chosen);
  make_dirs(old + "/data");
  write_file(old + "/qlx_v3.ini", "+I QLX_V3 c\n" + chosen + "\t data_path\n");
  resolve_home(places("/build/bin"));
  EXPECT_EQ(read_file(config_dir() + "/qlx_v3.ini"), "+I QLX_V3 c\n" + chosen + "\t data_path\n");
}

// The cache and the logs have XDG folders of their own and take over, once, what the data
// folder and the data path held; QLX_HOME keeps everything in its one folder.
TEST_F(HomeDirTest, CacheAndLogsInTheirOwnFoldersMovedOnce) {
  make_dirs(config_dir());
  write_file(config_dir() + "/qlx_v3.ini", "+I QLX_V3 c\n1\t logfile_level\n");
  make_dirs(data_dir() + "/cache");
  write_file(data_dir() + "/cache/A101.tmp", "Cellar");
  make_dirs(data_dir() + "/data/log");
  write_file(data_dir() + "/data/log/qlx_v3_log.txt", "old lines\n");
  write_file(data_dir() + "/data/log/log_1.txt", "terminal\n");
  HomePlaces p = places("/usr/bin");
  p.xdg_cache_home = dir + "/cch";

  Home h = resolve_home(p);
  EXPECT_EQ(h.cache, dir + "/cch/qlx_v3");
  EXPECT_EQ(h.logs, dir + "/user/.local/state/qlx_v3");
  EXPECT_EQ(read_file(h.cache + "/A101.tmp"), "Cellar");
  EXPECT_FALSE(exists(data_dir() + "/cache"));
  ASSERT_EQ(h.notes.size(), 1u);

  config() = Config{};
  core_init("t", "qlx_v3", (h.settings + "/qlx_v3shell").c_str(), h.files.c_str(), h.cache.c_str(),
            h.logs.c_str());
  EXPECT_EQ(config().cache_folder(), h.cache);
  EXPECT_EQ(config().log_folder(), h.logs);
  EXPECT_EQ(log_path(), h.logs + "/qlx_v3_log.txt");
  EXPECT_EQ(read_file(h.logs + "/log_1.txt"), "terminal\n");
  std::string log = read_file(h.logs + "/qlx_v3_log.txt");
  EXPECT_EQ(log.rfind("old lines\n", 0), 0u) << log;  // moved, then written on
  EXPECT_NE(log.find("Moved 2 file(s) from '" + data_dir() + "/data/log'"), std::string::npos)
      << log;
  EXPECT_FALSE(exists(data_dir() + "/data/log"));
  EXPECT_TRUE(resolve_home(p).notes.empty());  // once

  p.qlx_home = dir + "/one";
  h = resolve_home(p);
  EXPECT_EQ(h.cache, dir + "/one/cache");
  EXPECT_EQ(h.logs, "");
  config() = Config{};
  core_init("t", "qlx_v3", (h.settings + "/qlx_v3shell").c_str(), h.files.c_str(), h.cache.c_str(),
            h.logs.c_str());
  EXPECT_EQ(config().log_folder(), dir + "/one/data/log");
}

// A settings folder that already has a configuration takes nothing over.
TEST_F(HomeDirTest, ExistingSettingsAreNotReplaced) {
  make_dirs(config_dir());
  make_dirs(data_dir());
  write_file(config_dir() + "/qlx_v3.ini", "+I QLX_V3 c\nnew\n");
  write_file(data_dir() + "/qlx_v3.ini", "+I QLX_V3 c\nold\n");
  Home h = resolve_home(places("/usr/bin"));
  EXPECT_TRUE(h.notes.empty());
  EXPECT_EQ(read_file(config_dir() + "/qlx_v3.ini"), "+I QLX_V3 c\nnew\n");
  EXPECT_TRUE(exists(data_dir() + "/qlx_v3.ini"));
}

TEST_F(HomeDirTest, InstalledFilesBesideTheProgramsFolder) {
  EXPECT_EQ(install_data_dir(dir + "/usr/bin"), dir + "/usr/share/qlx");
  write_file(dir + "/usr/share/qlx/serverlist.ini", "5000:127.0.0.1:local_netd\n");
  // The test program's own build tree has the same layout.
  std::string exe = executable_path();
  std::string installed = install_data_dir(exe.substr(0, exe.rfind('/')));
  EXPECT_TRUE(exists(installed + "/serverlist.ini")) << installed;

  std::string settings = dir + "/settings";
  make_dirs(settings);
  EXPECT_TRUE(seed_settings_file(settings, "serverlist.ini"));
  EXPECT_FALSE(seed_settings_file(settings, "serverlist.ini"));  // only when missing
  EXPECT_EQ(read_file(settings + "/serverlist.ini"), read_file(installed + "/serverlist.ini"));
  EXPECT_EQ(shared_file(settings, "serverlist.ini"), settings + "/serverlist.ini");
  EXPECT_EQ(shared_file(settings, "nothing.pdf"), settings + "/nothing.pdf");
}

}  // namespace
}  // namespace qlx::test
