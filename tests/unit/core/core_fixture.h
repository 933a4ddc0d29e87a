/*
 * SetUp swaps in the recording side and clears the record and log path, which outlive a single
 * test; TearDown puts the earlier side back and deletes the folder. A derived fixture with its own
 * SetUp must call this one first, because dir is empty until then.
 */
#pragma once
// Shared by the core tests: a private temporary folder, a recording program side and a fresh
// configuration record for every test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/core/clock.h"
#include "common/core/config.h"
#include "common/core/home_dir.h"
#include "common/core/log.h"
#include "common/core/program_side.h"

namespace qlx::test {

inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// Does not follow links, so a symbolic link counts as existing even when its target is gone.
inline bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qlx_core_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    previous_side = set_program_side(&side);
    config() = Config{};
    log_set_path("");
    set_time_scale(0.01);
  }
  void TearDown() override {
    set_program_side(previous_side);
    log_set_path("");
    std::error_code ec;
    // The error code form does not throw, so a failed clean-up cannot fail a test.
    std::filesystem::remove_all(dir, ec);
  }

  std::string dir;
  RecordingSide side;
  ProgramSide* previous_side = nullptr;
};

}  // namespace qlx::test
