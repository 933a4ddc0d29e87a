#pragma once
// A scratch home for fuzz inputs that need files.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/core/config.h"
#include "common/core/log.h"

namespace qlx::fuzz {

inline const std::string& scratch_dir() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string& dir = *[] {
    char tmpl[] = "/tmp/qlx_fuzz_XXXXXX";
    auto* d = new std::string(::mkdtemp(tmpl));
    config().data_dir = *d + "/data";
    config().title = "QLX-SHELL V3.99";
    log_set_path("");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch_dir(), ec);
    });
    return d;
  }();
  return dir;
}

inline void clear_data() {
  std::error_code ec;
  std::filesystem::remove_all(config().data_dir, ec);
  std::filesystem::create_directories(config().data_dir, ec);
}

}  // namespace qlx::fuzz
