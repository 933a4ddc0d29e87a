#include "workflows/readout_record.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "common/core/file_replace.h"

namespace qlx {

std::string readout_record_path(const std::string& qlb_path) {
  return qlb_path + ".json";
}

std::string iso8601_utc(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::optional<std::string> file_sha256(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0)
    if (EVP_DigestUpdate(ctx.get(), buf, n) != 1) return std::nullopt;
  if (std::ferror(f.get())) return std::nullopt;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return std::nullopt;
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < len; i++) {
    hex += digits[md[i] >> 4];
    hex += digits[md[i] & 15];
  }
  return hex;
}

int readout_record_write(const std::string& qlb_path, const ReadoutFacts& r) {
  auto sha = file_sha256(qlb_path);
  if (!sha) return -1;
  char serial[8], net[4];
  std::snprintf(serial, sizeof serial, "%06X", r.serial & 0xFFFFFFu);
  std::snprintf(net, sizeof net, "%02X", unsigned(r.net & 0xFF));
  size_t slash = qlb_path.find_last_of('/');
  nlohmann::json doc = {
      {"file", slash == std::string::npos ? qlb_path : qlb_path.substr(slash + 1)},
      {"serial", serial},
      {"net", net},
      {"interface", r.interface},
      {"start_address", r.start_address},
      {"end_address", r.end_address},
      {"bytes", r.bytes},
      {"attempts", r.attempts},
      {"start_time", iso8601_utc(r.start_time)},
      {"end_time", iso8601_utc(r.end_time)},
      {"sha256", *sha},
      {"result", r.result},
      {"result_code", r.result_code},
  };
  if (r.recovered) doc["recovered"] = true;
  // Interface names come from a file the user edits; a stray byte must not make the record
  // unreadable.
  std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return file_replace(readout_record_path(qlb_path), text.data(), text.size(), 0644) == 0 ? 0 : -2;
}

namespace {

std::time_t from_iso8601_utc(const std::string& text) {
  std::tm tm{};
  if (!strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm)) return 0;
  return timegm(&tm);
}

}  // namespace

std::optional<ReadoutFacts> readout_record_read(const std::string& record_path) {
  std::FILE* f = std::fopen(record_path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string text;
  char buf[4096];
  size_t n;
  // A record is a few hundred bytes; anything far larger is not one.
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20))
    text.append(buf, n);
  std::fclose(f);
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  try {
    ReadoutFacts r;
    r.serial = uint32_t(std::stoul(doc.at("serial").get<std::string>(), nullptr, 16));
    r.net = int(std::stoul(doc.value("net", std::string("0")), nullptr, 16));
    r.interface = doc.value("interface", std::string());
    r.start_address = doc.at("start_address").get<int>();
    r.end_address = doc.at("end_address").get<int>();
    r.bytes = doc.value("bytes", 0L);
    r.attempts = doc.value("attempts", 0);
    r.start_time = from_iso8601_utc(doc.value("start_time", std::string()));
    r.end_time = from_iso8601_utc(doc.value("end_time", std::string()));
    r.result = doc.at("result").get<std::string>();
    r.result_code = doc.value("result_code", 0);
    r.recovered = doc.value("recovered", false);
    return r;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace qlx
