/*
 * Checks file_copy by its result, which is the number of bytes or a negative code, and by the
 * content of both files afterwards. Each test starts with a fresh source file of known bytes, long
 * enough to need more than a small buffer.
 */
#include <unistd.h>

#include <filesystem>

#include "core_fixture.h"

namespace qlx::test {
namespace {

class FileCopy : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    src = dir + "/data.qlb";
    write_file(src, content);
  }
  std::string src;
  // The length 11 is given because the text starts with a zero byte, which would otherwise end it
  // at once. The zero, high and line-end bytes would reveal any text conversion.
  const std::string content = std::string("\x00\xFF\r\n binary", 11) + std::string(70000, 'q');
};

TEST_F(FileCopy, CopiesAndReplaces) {
  const std::string dst = dir + "/copy.qlb";
  EXPECT_EQ(file_copy(src, dst), long(content.size()));
  EXPECT_EQ(read_file(dst), content);
  write_file(dst, std::string(200000, 'o'));  // a longer old file is replaced, not overlaid
  EXPECT_EQ(file_copy(src, dst), long(content.size()));
  EXPECT_EQ(read_file(dst), content);
  write_file(src, "");
  EXPECT_EQ(file_copy(src, dst), 0);
  EXPECT_EQ(read_file(dst), "");
}

// Names of the same file must not truncate it; names that only look alike are other files.
TEST_F(FileCopy, SameFileByIdentityNotBySpelling) {
  ASSERT_EQ(::symlink(src.c_str(), (dir + "/link.qlb").c_str()), 0);
  ASSERT_EQ(::link(src.c_str(), (dir + "/hard.qlb").c_str()), 0);
  std::filesystem::create_directories(dir + "/sub");
  for (const std::string& same :
       {src, dir + "/./data.qlb", dir + "/sub/../data.qlb", dir + "/link.qlb", dir + "/hard.qlb"}) {
    // Copying a file onto itself reports the full length, just like a real copy.
    EXPECT_EQ(file_copy(src, same), long(content.size())) << same;
    EXPECT_EQ(read_file(src), content) << same;
  }

  const std::string upper = dir + "/DATA.qlb";
  write_file(upper, "another logger's file");
  // Where the folder ignores case, the write above has already changed the source, and the rest
  // would prove nothing.
  if (read_file(src) != content) GTEST_SKIP() << "folder ignores case";
  EXPECT_EQ(file_copy(src, upper), long(content.size()));
  EXPECT_EQ(read_file(upper), content);
  EXPECT_EQ(read_file(src), content);
}

TEST_F(FileCopy, Failures) {
  std::filesystem::create_directories(dir + "/folder/inside");
  struct {
    const char* name;
    std::string from, to;
    long result;
  } cases[] = {
      {"missing source", dir + "/none.qlb", dir + "/x.qlb", -10003},
      {"source is a folder", dir + "/folder", dir + "/x.qlb", -10003},
      {"destination folder missing", src, dir + "/no/such/x.qlb", -10004},
      {"destination is a folder in use", src, dir + "/folder", -10004},
  };
  // -10003 stands for a source that cannot be read as a file, -10004 for a destination that cannot
  // be written.
  for (const auto& c : cases) {
    EXPECT_EQ(file_copy(c.from, c.to), c.result) << c.name;
  }
  // A failed source must not leave an empty destination behind.
  EXPECT_FALSE(exists(dir + "/x.qlb"));
  EXPECT_TRUE(exists(dir + "/folder/inside"));
  EXPECT_EQ(read_file(src), content);
}

}  // namespace
}  // namespace qlx::test
