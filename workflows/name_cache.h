#pragma once
// Device names remembered between runs, one small file per device in the cache folder.
#include <cstdint>
#include <optional>
#include <string>

namespace qlx {

constexpr size_t CACHE_NAME_MAX = 20;

// "<cache folder (Config::cache_dir)>/<serial in hex>.tmp"
std::string cache_path(const std::string& cache_dir, uint32_t serial);
// Writes the name and one zero byte: 0, or -1 when the file cannot be written.
int cache_write_name(const std::string& cache_dir, uint32_t serial, const std::string& name);
// The name (first 20 bytes of the file, up to a zero byte); nothing when there is no file.
std::optional<std::string> cache_read_name(const std::string& cache_dir, uint32_t serial);

}  // namespace qlx
