/*
 * Stores and reads one device name per serial number, each in its own small file in the cache
 * folder.
 */
#include "workflows/name_cache.h"

#include <cstdio>
#include <cstring>

namespace qlx {

std::string cache_path(const std::string& cache_dir, uint32_t serial) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "/%X.tmp", serial);
  return cache_dir + buf;
}

int cache_write_name(const std::string& cache_dir, uint32_t serial, const std::string& name) {
  FILE* f = std::fopen(cache_path(cache_dir, serial).c_str(), "wb");
  if (!f) return -1;
  bool ok = std::fwrite(name.c_str(), 1, name.size() + 1, f) == name.size() + 1;
  // Buffered bytes may reach the disk only on closing, so a failed close also counts as a failed
  // write.
  if (std::fclose(f) != 0) ok = false;
  return ok ? 0 : -1;
}

std::optional<std::string> cache_read_name(const std::string& cache_dir, uint32_t serial) {
  FILE* f = std::fopen(cache_path(cache_dir, serial).c_str(), "rb");
  if (!f) return std::nullopt;
  char buf[CACHE_NAME_MAX + 1] = {};
  size_t n = std::fread(buf, 1, CACHE_NAME_MAX, f);
  std::fclose(f);
  // Cuts the name at the bytes read; an empty file gives an empty name, not nullopt.
  buf[n] = 0;
  return std::string(buf, std::strlen(buf));
}

}  // namespace qlx
