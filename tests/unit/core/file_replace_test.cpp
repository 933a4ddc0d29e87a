// Replacing a file by renaming a new one over it: only over a regular file or nothing.
#include "common/core/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qlx {
namespace {

class FileReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qlx_replace_XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  static std::string text(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string dir;
};

// Covers both sides of the rule in one folder: a missing name and a regular file are written, then
// three other kinds are refused. The order matters, because the link made later points to the file
// replaced first.
TEST_F(FileReplace, WritesOverARegularFileOrNothingAndRefusesTheRest) {
  std::string missing = dir + "/new.ini", regular = dir + "/old.ini";
  std::ofstream(regular) << "old";
  EXPECT_EQ(file_replace(missing, "abc", 3, 0644), 0);
  EXPECT_EQ(text(missing), "abc");
  EXPECT_EQ(file_replace(regular, "new", 3, 0644), 0);
  EXPECT_EQ(text(regular), "new");

  std::string fifo = dir + "/fifo", folder = dir + "/folder", link = dir + "/link";
  // Opening a FIFO for writing normally blocks until a reader appears, so a writer that did not
  // refuse it could hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(folder);
  // The target is a regular file, so a check that followed links would wrongly accept this one.
  std::filesystem::create_symlink(regular, link);
  for (const std::string& p : {fifo, folder, link}) {
    EXPECT_EQ(file_replace(p, "x", 1, 0644), FILE_REPLACE_NOT_REGULAR) << p;
    EXPECT_NE(file_replace_problem(FILE_REPLACE_NOT_REGULAR).find("not a regular file"),
              std::string::npos);
  }
  // Each stays what it was, and no temporary is left beside it.
  struct stat st;
  // lstat looks at the name itself and not at what a link leads to.
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // The link's target must not have been written through the link either.
  EXPECT_EQ(text(regular), "new");
  int files = 0;
  // Each comparison adds 1 for a name containing ".tmp", so the sum counts leftover temporaries.
  for (auto& e : std::filesystem::directory_iterator(dir))
    files += e.path().string().find(".tmp") != std::string::npos;
  EXPECT_EQ(files, 0);
}

}  // namespace
}  // namespace qlx
