// Opening a peer's file name inside our folder: nothing outside it, whatever the name or the
// links on the way, and not even while a folder is being swapped for a link.
#include "common/core/open_beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

using namespace qlx;

namespace {

class OpenBeneath : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qlx_beneath_XXXXXX";
    top_ = mkdtemp(tmpl);
    root_ = top_ + "/root";
    mkdir(root_.c_str(), 0755);
    mkdir((root_ + "/sub").c_str(), 0755);
    std::ofstream(root_ + "/sub/in.txt") << "inside";
    std::ofstream(top_ + "/secret.txt") << "outside";
    ASSERT_EQ(symlink((top_ + "/secret.txt").c_str(), (root_ + "/link.txt").c_str()), 0);
    ASSERT_EQ(symlink("sub/in.txt", (root_ + "/inner_link.txt").c_str()), 0);
    ASSERT_EQ(symlink(top_.c_str(), (root_ + "/up").c_str()), 0);
    mkfifo((root_ + "/fifo").c_str(), 0644);
  }
  void TearDown() override { (void)!std::system(("rm -rf '" + top_ + "'").c_str()); }
  static std::string content(int fd) {
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    return n > 0 ? std::string(buf, size_t(n)) : "";
  }
  std::string top_, root_;
};

TEST_F(OpenBeneath, OnlyPlainPathsBelowTheFolderOpen) {
  struct Case {
    const char* name;
    bool opens;
  } cases[] = {
      {"sub/in.txt", true},         {"./sub//in.txt", true},
      {"sub/../sub/in.txt", false}, {"../secret.txt", false},
      {"link.txt", false},          {"inner_link.txt", false},
      {"up/secret.txt", false},     {"", false},
      {"/etc/passwd", false},       {"missing", false},
  };
  for (auto open_fn : {open_beneath, open_beneath_walk}) {
    for (const Case& c : cases) {
      int fd = open_fn(root_, c.name, O_RDONLY, 0);
      EXPECT_EQ(fd >= 0, c.opens) << c.name;
      if (fd >= 0) {
        EXPECT_EQ(content(fd), "inside") << c.name;
      }
    }
    // A FIFO opens without waiting for a writer; the caller then sees it is no plain file.
    int fd = open_fn(root_, "fifo", O_RDONLY | O_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    close(fd);
    // Created new below the folder, never through a planted link.
    fd = open_fn(root_, "link.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_LT(fd, 0);
    fd = open_fn(root_, "up/new.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_LT(fd, 0);
    struct stat st {};
    EXPECT_NE(stat((top_ + "/new.txt").c_str(), &st), 0);
    std::ifstream s(top_ + "/secret.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(s)), {}), "outside");
  }
}

TEST_F(OpenBeneath, AFolderSwappedForALinkNeverLeadsOutside) {
  // A second thread keeps swapping "sub" between a real folder and a link to the folder
  // that holds the secret under the same name.
  std::ofstream(top_ + "/in.txt") << "outside";
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    std::string sub = root_ + "/sub", aside = root_ + "/sub.real", tmp = root_ + "/sub.link";
    while (!stop) {
      // Fails while the last round's link is still there; the race needs only some rounds.
      (void)!symlink(top_.c_str(), tmp.c_str());
      rename(sub.c_str(), aside.c_str());
      rename(tmp.c_str(), sub.c_str());
      unlink(tmp.c_str());
      rename(sub.c_str(), tmp.c_str());
      rename(aside.c_str(), sub.c_str());
      unlink(tmp.c_str());
    }
  });
  int outside = 0, inside = 0;
  for (int i = 0; i < 20000; i++) {
    for (auto open_fn : {open_beneath, open_beneath_walk}) {
      int fd = open_fn(root_, "sub/in.txt", O_RDONLY, 0);
      if (fd < 0) continue;
      std::string c = content(fd);
      outside += c == "outside";
      inside += c == "inside";
    }
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 0);
}

TEST(PathBelow, SplitsOffTheFolder) {
  std::string rel;
  EXPECT_TRUE(path_below("/srv/pics/a/b.jpg", "/srv/pics", rel));
  EXPECT_EQ(rel, "a/b.jpg");
  EXPECT_TRUE(path_below("/srv/pics/a", "/srv/pics/", rel));
  EXPECT_EQ(rel, "a");
  EXPECT_TRUE(path_below("rel/x", "/srv/pics", rel));
  EXPECT_EQ(rel, "rel/x");
  EXPECT_FALSE(path_below("/srv/picsx/a", "/srv/pics", rel));
  EXPECT_FALSE(path_below("/srv/pics", "/srv/pics", rel));
  EXPECT_FALSE(path_below("/srv/pics/", "/srv/pics", rel));
}

}  // namespace
