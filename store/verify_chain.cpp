/*
 * Seals read-outs with SHA-256 digests and checks them again later. seal_readout hashes a
 * read-out's stored rows, then hashes that digest with the file's digest, the read-out's id and
 * the previous link, which ties each record to the one before. verify_store recomputes the links
 * in chain order, then hashes the files in a thread of its own while check_readings goes through
 * the readings. What it finds is collected in the report and does not stop the check; a failing
 * database call throws instead.
 */
#include "store/verify_chain.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "common/core/file_sha256.h"
#include "store/row_digest.h"
#include "store/store_queries.h"
#include "store/verify_readings.h"

namespace qlx::store {

namespace {

// Taken on PostgreSQL while a read-out joins the chain, so that collectors at once link one
// after the other.
constexpr int64_t CHAIN_LOCK = 0x514C5843;

// The newlines keep the fields apart, so that digits moved from one field to the next change the
// digest. The first link has an empty prev. Stored links depend on this exact layout: any change
// to it makes verify_store report them as changed.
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

// In the order of the columns "t, channel, value, error" that seal_readout scans. The size is also
// the step from one row to the next in a scanned block.
const std::vector<SqlKind> kRowKinds = {SqlKind::Int, SqlKind::Int, SqlKind::Real, SqlKind::Int};

}  // namespace

// The digest is taken from the rows as the database returns them, in the fixed order of t and
// channel. Without both times nothing is scanned: the digest is that of empty input and the stored
// row times are NULL.
void seal_readout(SqlDb& db, int64_t logger_id, int64_t readout_id, const std::string& path,
                  std::optional<int64_t> first_t, std::optional<int64_t> last_t) {
  Sha256 rows;
  std::optional<int64_t> rows_first, rows_last;
  if (first_t && last_t) {
    RowHasher hasher;
    db.scan({"readings",
             "t, channel, value, error",
             "logger_id = $1 AND t >= $2 AND t <= $3 AND readout_id = $4",
             "t, channel",
             {logger_id, *first_t, *last_t, readout_id},
             kRowKinds},
            [&](const SqlNumber* c, size_t n) {
              // A block holds n rows, at least one, laid end to end. The first block sets
              // rows_first, and each block overwrites rows_last, so the last one stands.
              if (!rows_first) rows_first = c[0].i;
              for (size_t k = 0; k < n; ++k) hasher.add(rows, c + k * kRowKinds.size());
              rows_last = c[(n - 1) * kRowKinds.size()].i;
            });
    hasher.flush();
  }
  std::string rows_sha = rows.hex();
  // Must come before the last link is read, or two collectors could read the same one and take the
  // same number. The lock lasts until the transaction ends; taking it after the hashing keeps the
  // others from waiting for that too.
  if (db.dialect() == Dialect::Postgres) db.query("SELECT pg_advisory_xact_lock($1)", {CHAIN_LOCK});
  auto prev = db.query(
      "SELECT chain_seq, chain_sha256 FROM readouts WHERE chain_seq IS NOT NULL ORDER BY "
      "chain_seq DESC LIMIT 1",
      {});
  int64_t seq = prev.empty() ? 1 : as_int(prev[0][0]) + 1;
  std::string prev_link = prev.empty() ? "" : as_text(prev[0][1]);
  std::string file_sha = as_text(
      db.query("SELECT sha256 FROM readouts WHERE readout_id = $1", {readout_id}).at(0).at(0));
  // An absolute path lets verify_store find the file from another working directory; if it cannot
  // be formed, the path is stored as given.
  std::error_code ec;
  std::string abs = std::filesystem::absolute(path, ec).lexically_normal().string();
  auto or_null = [](std::optional<int64_t> t) { return t ? SqlValue(*t) : SqlValue(); };
  db.exec(
      "UPDATE readouts SET path = $1, rows_sha256 = $2, chain_seq = $3, chain_sha256 = $4, "
      "rows_first_t = $5, rows_last_t = $6 WHERE readout_id = $7",
      {ec ? path : abs, rows_sha, seq, link_of(prev_link, readout_id, file_sha, rows_sha),
       or_null(rows_first), or_null(rows_last), readout_id});
}

void audit(SqlDb& db, const std::string& kind, std::optional<int64_t> logger_id,
           const std::string& text) {
  db.exec("INSERT INTO audit (at_t, kind, logger_id, text) VALUES ($1, $2, $3, $4)",
          {now_s(), kind, logger_id ? SqlValue(*logger_id) : SqlValue(), text});
}

VerifyReport verify_store(SqlDb& db, const std::string& serial, int threads) {
  VerifyReport rep;
  std::optional<int64_t> only;
  if (!serial.empty()) only = logger_id_of(db, serial);
  struct Stored {
    std::string file, path, sha;
  };
  std::map<int64_t, Stored> stored;
  std::vector<ReadoutRows> rows;
  auto problem = [&](int64_t id, const std::string& what) { rep.problems.push_back({id, what}); };

  // The chain: every link from the one before, no number left out.
  std::string prev;
  int64_t expected_seq = 1;
  // Read-outs without a chain number sort last, so they do not come between the links being
  // compared.
  for (const SqlRow& r :
       db.query("SELECT readout_id, logger_id, file_name, path, sha256, rows_sha256, chain_seq, "
                "chain_sha256, rows_first_t, rows_last_t, readings FROM readouts ORDER BY "
                "chain_seq IS NULL, chain_seq, readout_id",
                {})) {
    int64_t id = as_int(r[0]);
    Stored& s = stored[id];
    s.file = as_text(r[2]);
    s.path = as_text(r[3]);
    s.sha = as_text(r[4]);
    ReadoutRows& span = rows.emplace_back();
    span.id = id;
    span.logger = as_int(r[1]);
    span.rows_sha = as_text(r[5]);
    if (!is_null(r[8]) && !is_null(r[9])) {
      span.first_t = as_int(r[8]);
      span.last_t = as_int(r[9]);
    }
    span.readings = as_int(r[10]);
    if (is_null(r[6])) {
      problem(id, "read-out " + s.file +
                      " was stored without digests (before this program "
                      "kept them); its readings cannot be verified");
    } else {
      int64_t seq = as_int(r[6]);
      // With numbers 1, 2, 5 the third record meets expected_seq 3, and 5 - 3 = 2 are reported
      // missing. Its link is not compared then, as prev is not the link it was made from.
      if (seq != expected_seq)
        problem(id, "the chain of read-outs is broken before " + s.file + ": " +
                        std::to_string(seq - expected_seq) +
                        " read-out(s) stored before it are missing");
      else if (link_of(prev, id, s.sha, span.rows_sha) != as_text(r[7]))
        problem(id, "the chain of read-outs is broken at " + s.file +
                        ": its record in the store was changed");
      // Goes on from the stored values even after a problem, so one break is reported once and not
      // again at each later record.
      expected_seq = seq + 1;
      prev = as_text(r[7]);
    }
  }
  rep.chain_head = prev;

  // The files: still there, unchanged; hashed while the readings are read.
  std::vector<VerifyProblem> file_problems;
  for (const ReadoutRows& r : rows)
    if (!only || r.logger == *only) ++rep.readouts;
  // The thread puts its findings in file_problems, not in rep.problems, and alone adds to
  // files_bytes; neither is read here before the join, so no lock is needed.
  std::thread files([&] {
    for (const ReadoutRows& r : rows) {
      const Stored& s = stored.at(r.id);
      if ((only && r.logger != *only) || s.path.empty()) continue;
      std::error_code ec;
      if (!std::filesystem::exists(s.path, ec)) {
        file_problems.push_back({r.id, "the read-out file " + s.path + " is missing"});
        continue;
      }
      rep.files_bytes += int64_t(std::filesystem::file_size(s.path, ec));
      auto sha = file_sha256(s.path);
      if (!sha)
        file_problems.push_back({r.id, "the read-out file " + s.path + " cannot be read"});
      else if (*sha != s.sha)
        file_problems.push_back({r.id, "the read-out file " + s.path +
                                           " was changed: its SHA-256 is " + *sha + ", stored " +
                                           s.sha});
    }
  });
  ReadingsCheck check;
  try {
    check = check_readings(db, rows, only, threads);
  } catch (...) {
    // Destroying a std::thread that was not joined ends the program, so the files are waited for
    // before the error goes on.
    files.join();
    throw;
  }
  files.join();
  rep.problems.insert(rep.problems.end(), file_problems.begin(), file_problems.end());

  // Readings of a read-out that is not in the list: stored while this ran (checked next
  // time), or left behind by a deleted one.
  rep.readings = check.readings;
  std::map<int64_t, int64_t> orphans;  // logger -> readings of no stored read-out
  for (const auto& [id, by_logger] : check.unknown) {
    // The list of read-outs was taken before the readings were read. An id found now arrived in
    // between, and its readings are taken off the count; an id still not found makes them orphans,
    // summed by logger.
    bool arrived = !db.query("SELECT 1 FROM readouts WHERE readout_id = $1", {id}).empty();
    for (const auto& [logger, n] : by_logger) {
      if (arrived)
        rep.readings -= n;
      else
        orphans[logger] += n;
    }
  }
  for (auto& [logger, n] : orphans)
    problem(0, std::to_string(n) + " readings of logger id " + std::to_string(logger) +
                   " come from no stored read-out (a read-out was deleted)");
  for (int64_t id : check.changed)
    problem(id, "readings of read-out " + stored[id].file +
                    " were changed, added or removed since it was stored");
  return rep;
}

}  // namespace qlx::store
