/*
 * Feeds an ArchiveCopy in pieces, as a conversion would, and checks what lies in the archive
 * folder afterwards. The copy collects its bytes in a hidden part file; finish() then settles the
 * name against a file already there and reports path, size and what was done. Each case works in
 * its own TempHome, and no part file may remain, whether the copy was finished, failed or was
 * dropped.
 */
#include "common/formats/archive_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "formats_harness.h"

namespace qlx::test {
namespace {

// The i / 251 term shifts the values as the data goes on, so that it does not simply repeat every
// 256 bytes. A shorter pattern with the same seed is an exact beginning of a longer one, so
// "shorter" and "longer" differ from the given bytes in length alone.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + seed + i / 251);
  return v;
}

void put(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Gives 0 when there is no such file.
ino_t inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The bytes come in the conversion's pieces; the archive ends up as archiving the finished
// file would leave it: the same bytes are not written again, other bytes under the name stay
// and the new ones go beside them.
TEST(ArchiveCopy, ArchivesWhatItWasGiven) {
  const std::vector<uint8_t> bytes = pattern(150000, 1);
  // Flips one bit at the given place and keeps the length. With pieces of 40000 bytes, place
  // 100001 falls in the third one (80000 to 119999).
  auto changed = [&](size_t at) {
    std::vector<uint8_t> b = bytes;
    b[at] ^= 0x40;
    return b;
  };
  struct {
    const char* what;
    bool archived_before;
    std::vector<uint8_t> before;
    const char* lies_as;
    bool copied, renamed;
  } cases[] = {
      {"empty archive", false, {}, "123456_x.qlb", true, false},
      {"the same bytes", true, bytes, "123456_x.qlb", false, false},
      {"first byte differs", true, changed(0), "123456_x-2.qlb", true, true},
      {"differs in a later piece", true, changed(100001), "123456_x-2.qlb", true, true},
      {"last byte differs", true, changed(bytes.size() - 1), "123456_x-2.qlb", true, true},
      {"shorter", true, pattern(149999, 1), "123456_x-2.qlb", true, true},
      {"longer", true, pattern(150001, 1), "123456_x-2.qlb", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempHome home;
    const std::string raw = home.data + "/raw", name = "123456_x.qlb";
    std::filesystem::create_directories(raw);
    if (c.archived_before) put(raw + "/" + name, c.before);
    ino_t old = inode(raw + "/" + name);
    const std::string made = raw + "/." + name + ".part";
    ArchiveCopy copy(made, raw, name, long(bytes.size()));
    // 150000 bytes make three pieces of 40000 and a last one of 30000.
    for (size_t at = 0; at < bytes.size(); at += 40000)
      ASSERT_TRUE(copy.add(bytes.data() + at, std::min<size_t>(40000, bytes.size() - at)));
    Archived a = copy.finish();
    EXPECT_EQ(a.path, raw + "/" + c.lies_as);
    EXPECT_EQ(a.code, long(bytes.size()));
    EXPECT_EQ(a.copied, c.copied);
    EXPECT_EQ(a.renamed, c.renamed);
    EXPECT_EQ(read_bytes(a.path), bytes);
    EXPECT_FALSE(file_exists(made));
    if (c.archived_before) {
      EXPECT_EQ(read_bytes(raw + "/" + name), c.before);
      // Equal bytes alone would also fit a new file moved over the old one; the same inode shows
      // that the old file itself stayed.
      EXPECT_EQ(inode(raw + "/" + name), old);
    }
  }
}

TEST(ArchiveCopy, FailureLeavesNothing) {
  TempHome home;
  const std::string raw = home.data + "/no_such_folder";
  {
    // The folder does not exist, so the part file cannot be made: add() reports it and finish()
    // gives an empty path.
    ArchiveCopy copy(raw + "/.x.part", raw, "x.qlb", 3);
    const uint8_t b[3] = {1, 2, 3};
    EXPECT_FALSE(copy.add(b, 3));
    EXPECT_TRUE(copy.finish().path.empty());
  }
  // Dropped before it was finished (the conversion never started): no part file stays.
  const std::string ok = home.data + "/raw";
  std::filesystem::create_directories(ok);
  {
    ArchiveCopy copy(ok + "/.y.part", ok, "y.qlb", 3);
    const uint8_t b[3] = {1, 2, 3};
    EXPECT_TRUE(copy.add(b, 3));
  }
  EXPECT_TRUE(std::filesystem::is_empty(ok));
}

}  // namespace
}  // namespace qlx::test
