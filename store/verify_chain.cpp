#include "store/verify_chain.h"

#include <openssl/evp.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "common/core/file_sha256.h"
#include "store/store_queries.h"

namespace qlx::store {

namespace {

// Taken on PostgreSQL while a read-out joins the chain, so that collectors at once link one
// after the other.
constexpr int64_t CHAIN_LOCK = 0x514C5843;

// Small updates are gathered, so that a reading costs a few bytes of a 64 KiB update.
class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1)
      throw StoreError("SHA-256 is not available");
    buf_.reserve(kChunk + 128);
  }
  std::string& buffer() { return buf_; }
  void add(const std::string& s) {
    buf_ += s;
    spill();
  }
  void spill() {
    if (buf_.size() < kChunk) return;
    EVP_DigestUpdate(ctx_.get(), buf_.data(), buf_.size());
    buf_.clear();
  }
  std::string hex() {
    if (!buf_.empty()) EVP_DigestUpdate(ctx_.get(), buf_.data(), buf_.size());
    buf_.clear();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx_.get(), md, &len);
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (unsigned i = 0; i < len; ++i) {
      h += digits[md[i] >> 4];
      h += digits[md[i] & 15];
    }
    return h;
  }

 private:
  static constexpr size_t kChunk = 65536;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
  std::string buf_;
};

// One reading as the digest sees it: the logger's time (the corrected one is recomputed when
// contacts arrive), channel, value (the shortest text that reads back as the same double),
// error code; "-" for none.
void add_row(Sha256& h, const SqlRow& r) {
  std::string& b = h.buffer();
  char tmp[64];
  auto put_int = [&](int64_t v) {
    auto e = std::to_chars(tmp, tmp + sizeof tmp, v);
    b.append(tmp, e.ptr);
  };
  put_int(as_int(r[0]));
  b += ' ';
  put_int(as_int(r[1]));
  b += ' ';
  if (is_null(r[2])) {
    b += '-';
  } else {
    auto e = std::to_chars(tmp, tmp + sizeof tmp, as_double(r[2]));
    b.append(tmp, e.ptr);
  }
  b += ' ';
  if (is_null(r[3]))
    b += '-';
  else
    put_int(as_int(r[3]));
  b += '\n';
  h.spill();
}

std::string link_of(const std::string& prev, int64_t readout_id, const std::string& file_sha,
                    const std::string& rows_sha) {
  Sha256 h;
  h.add(prev + "\n" + std::to_string(readout_id) + "\n" + file_sha + "\n" + rows_sha + "\n");
  return h.hex();
}

int64_t now_s() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void seal_readout(SqlDb& db, int64_t logger_id, int64_t readout_id, const std::string& path,
                  std::optional<int64_t> first_t, std::optional<int64_t> last_t) {
  Sha256 rows;
  if (first_t && last_t)
    db.each(
        "SELECT t, channel, value, error FROM readings WHERE logger_id = $1 AND t >= $2 AND t <= "
        "$3 AND readout_id = $4 ORDER BY t, channel",
        {logger_id, *first_t, *last_t, readout_id}, [&](const SqlRow& r) { add_row(rows, r); });
  std::string rows_sha = rows.hex();
  if (db.dialect() == Dialect::Postgres) db.query("SELECT pg_advisory_xact_lock($1)", {CHAIN_LOCK});
  auto prev = db.query(
      "SELECT chain_seq, chain_sha256 FROM readouts WHERE chain_seq IS NOT NULL ORDER BY "
      "chain_seq DESC LIMIT 1",
      {});
  int64_t seq = prev.empty() ? 1 : as_int(prev[0][0]) + 1;
  std::string prev_link = prev.empty() ? "" : as_text(prev[0][1]);
  std::string file_sha = as_text(
      db.query("SELECT sha256 FROM readouts WHERE readout_id = $1", {readout_id}).at(0).at(0));
  std::error_code ec;
  std::string abs = std::filesystem::absolute(path, ec).lexically_normal().string();
  db.exec(
      "UPDATE readouts SET path = $1, rows_sha256 = $2, chain_seq = $3, chain_sha256 = $4 WHERE "
      "readout_id = $5",
      {ec ? path : abs, rows_sha, seq, link_of(prev_link, readout_id, file_sha, rows_sha),
       readout_id});
}

void audit(SqlDb& db, const std::string& kind, std::optional<int64_t> logger_id,
           const std::string& text) {
  db.exec("INSERT INTO audit (at_t, kind, logger_id, text) VALUES ($1, $2, $3, $4)",
          {now_s(), kind, logger_id ? SqlValue(*logger_id) : SqlValue(), text});
}

VerifyReport verify_store(SqlDb& db, const std::string& serial) {
  VerifyReport rep;
  std::optional<int64_t> only;
  if (!serial.empty()) only = logger_id_of(db, serial);
  struct Stored {
    int64_t logger = 0;
    std::string file, path, sha, rows_sha;
    Sha256 rows;
    int64_t count = 0;
  };
  std::map<int64_t, std::unique_ptr<Stored>> readouts;
  auto problem = [&](int64_t id, const std::string& what) { rep.problems.push_back({id, what}); };

  // The chain: every link from the one before, no number left out.
  std::string prev;
  int64_t expected_seq = 1;
  for (const SqlRow& r :
       db.query("SELECT readout_id, logger_id, file_name, path, sha256, rows_sha256, chain_seq, "
                "chain_sha256 FROM readouts ORDER BY chain_seq IS NULL, chain_seq, readout_id",
                {})) {
    auto s = std::make_unique<Stored>();
    int64_t id = as_int(r[0]);
    s->logger = as_int(r[1]);
    s->file = as_text(r[2]);
    s->path = as_text(r[3]);
    s->sha = as_text(r[4]);
    s->rows_sha = as_text(r[5]);
    if (is_null(r[6])) {
      problem(id, "read-out " + s->file +
                      " was stored without digests (before this program "
                      "kept them); its readings cannot be verified");
    } else {
      int64_t seq = as_int(r[6]);
      if (seq != expected_seq)
        problem(id, "the chain of read-outs is broken before " + s->file + ": " +
                        std::to_string(seq - expected_seq) +
                        " read-out(s) stored before it are missing");
      else if (link_of(prev, id, s->sha, s->rows_sha) != as_text(r[7]))
        problem(id, "the chain of read-outs is broken at " + s->file +
                        ": its record in the store was changed");
      expected_seq = seq + 1;
      prev = as_text(r[7]);
    }
    readouts[id] = std::move(s);
  }
  rep.chain_head = prev;

  // The files: still there, unchanged.
  for (auto& [id, s] : readouts) {
    if (only && s->logger != *only) continue;
    ++rep.readouts;
    if (s->path.empty()) continue;
    std::error_code ec;
    if (!std::filesystem::exists(s->path, ec)) {
      problem(id, "the read-out file " + s->path + " is missing");
      continue;
    }
    rep.files_bytes += int64_t(std::filesystem::file_size(s->path, ec));
    auto sha = file_sha256(s->path);
    if (!sha)
      problem(id, "the read-out file " + s->path + " cannot be read");
    else if (*sha != s->sha)
      problem(id, "the read-out file " + s->path + " was changed: its SHA-256 is " + *sha +
                      ", stored " + s->sha);
  }

  // The readings, in one pass in the table's own order; each read-out's in the order its
  // digest was taken.
  std::string sql = "SELECT t, channel, value, error, readout_id, logger_id FROM readings";
  SqlParams p;
  if (only) {
    sql += " WHERE logger_id = $1";
    p.push_back(*only);
  }
  std::map<int64_t, int64_t> orphans;  // logger -> readings of no stored read-out
  Stored* last = nullptr;
  int64_t last_id = -1;
  db.each(sql + " ORDER BY logger_id, t, channel", p, [&](const SqlRow& r) {
    ++rep.readings;
    int64_t id = as_int(r[4]);
    if (id != last_id) {
      auto it = readouts.find(id);
      last = it == readouts.end() ? nullptr : it->second.get();
      last_id = id;
    }
    if (!last) {
      ++orphans[as_int(r[5])];
      return;
    }
    add_row(last->rows, r);
    ++last->count;
  });
  for (auto& [logger, n] : orphans)
    problem(0, std::to_string(n) + " readings of logger id " + std::to_string(logger) +
                   " come from no stored read-out (a read-out was deleted)");
  for (auto& [id, s] : readouts) {
    if ((only && s->logger != *only) || s->rows_sha.empty()) continue;
    if (s->rows.hex() != s->rows_sha)
      problem(id, "readings of read-out " + s->file +
                      " were changed, added or removed since it was stored");
  }
  return rep;
}

}  // namespace qlx::store
