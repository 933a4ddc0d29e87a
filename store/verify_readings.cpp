#include "store/verify_readings.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "store/row_digest.h"

namespace qlx::store {

namespace {

// t, channel, value, error (the digest's cells), read-out; and the logger where a part has
// more than one.
const std::vector<SqlKind> kScanKinds = {SqlKind::Int, SqlKind::Int, SqlKind::Real,
                                         SqlKind::Int, SqlKind::Int, SqlKind::Int};

// A part of the readings, as a range of the key: one logger's (from a time, up to another),
// or those of the loggers between two (neither included). No bound: from the first or to the
// last.
struct Segment {
  bool one_logger = false;
  int64_t logger = 0;
  std::optional<int64_t> from_t, to_t;  // from_t <= t < to_t
  std::optional<int64_t> above, below;  // above < logger < below
};

struct Digest {
  const ReadoutRows* readout = nullptr;
  int segment = -1;  // the one part where its readings are; -1: it added none
  Sha256 sha;
};

struct Plan {
  std::vector<Segment> segments;
  std::unordered_map<int64_t, std::unique_ptr<Digest>> digests;
};

// Read-outs whose spans overlap stay in one part; parts of about equal readings, a few per
// thread so that a thread done early takes another; and the loggers between, where readings
// of no read-out may be.
Plan plan_of(const std::vector<ReadoutRows>& readouts, std::optional<int64_t> only, int threads) {
  Plan plan;
  std::map<int64_t, std::vector<const ReadoutRows*>> by_logger;
  int64_t total = 0;
  if (only) by_logger[*only];
  for (const ReadoutRows& r : readouts) {
    plan.digests[r.id] = std::make_unique<Digest>();
    plan.digests[r.id]->readout = &r;
    if (r.first_t && r.last_t && (!only || r.logger == *only)) {
      by_logger[r.logger].push_back(&r);
      total += std::max<int64_t>(r.readings, 1);
    }
  }
  const int64_t share = std::max<int64_t>(total / (int64_t(threads) * 4), 1);
  std::optional<int64_t> previous;
  for (auto& [logger, spanned] : by_logger) {
    if (!only) plan.segments.push_back({false, 0, {}, {}, previous, logger});
    previous = logger;
    std::sort(spanned.begin(), spanned.end(),
              [](const ReadoutRows* a, const ReadoutRows* b) { return *a->first_t < *b->first_t; });
    plan.segments.push_back({true, logger, {}, {}, {}, {}});
    int64_t weight = 0;
    std::optional<int64_t> reach;  // the end of the spans so far
    for (const ReadoutRows* r : spanned) {
      bool overlaps = reach && *r->first_t <= *reach;
      if (!overlaps && weight >= share) {
        plan.segments.back().to_t = *r->first_t;
        plan.segments.push_back({true, logger, *r->first_t, {}, {}, {}});
        weight = 0;
      }
      if (!overlaps || *r->last_t > *reach) reach = *r->last_t;
      weight += std::max<int64_t>(r->readings, 1);
      plan.digests[r->id]->segment = int(plan.segments.size()) - 1;
    }
  }
  if (!only) plan.segments.push_back({false, 0, {}, {}, previous, {}});
  return plan;
}

// What one thread found beyond the digests it fed.
struct Found {
  int64_t readings = 0;
  std::set<int64_t> stray;  // read-outs with readings outside their part or span
  std::map<int64_t, std::map<int64_t, int64_t>> unknown;
};

void scan_segment(SqlDb& db, const Plan& plan, int index, Found& found) {
  const Segment& seg = plan.segments[size_t(index)];
  std::vector<int64_t> values;  // the parameters, all numbers
  std::string where;
  auto cond = [&](const std::string& c) { where += (where.empty() ? "" : " AND ") + c; };
  auto param = [&](int64_t v) {
    values.push_back(v);
    return "$" + std::to_string(values.size());
  };
  if (seg.one_logger) {
    cond("logger_id = " + param(seg.logger));
    if (seg.from_t) cond("t >= " + param(*seg.from_t));
    if (seg.to_t) cond("t < " + param(*seg.to_t));
  } else {
    if (seg.above) cond("logger_id > " + param(*seg.above));
    if (seg.below) cond("logger_id < " + param(*seg.below));
  }
  const size_t width = seg.one_logger ? 5 : 6;
  TableScan q{"readings",
              seg.one_logger ? "t, channel, value, error, readout_id"
                             : "t, channel, value, error, readout_id, logger_id",
              where,
              "logger_id, t, channel",
              SqlParams(values.begin(), values.end()),
              std::vector<SqlKind>(kScanKinds.begin(), kScanKinds.begin() + long(width)),
              true};
  // The range is the database's to keep; a reading outside it would go into a wrong digest.
  auto outside = [&](const SqlNumber* c) {
    if (seg.one_logger)
      return (seg.from_t && c[0].i < *seg.from_t) || (seg.to_t && c[0].i >= *seg.to_t);
    return (seg.above && c[5].i <= *seg.above) || (seg.below && c[5].i >= *seg.below);
  };
  RowHasher hasher;
  int64_t last_id = 0;
  Digest* last = nullptr;
  bool looked = false;
  db.scan(q, [&](const SqlNumber* c, size_t rows) {
    found.readings += int64_t(rows);
    for (size_t k = 0; k < rows; ++k, c += width) {
      if (outside(c))
        throw StoreError(db.where() + " gave a reading outside the range verify asked for");
      int64_t id = c[4].i;
      if (!looked || id != last_id) {
        auto it = plan.digests.find(id);
        last = it == plan.digests.end() ? nullptr : it->second.get();
        last_id = id;
        looked = true;
      }
      if (!last)
        ++found.unknown[id][seg.one_logger ? seg.logger : c[5].i];
      else if (last->segment != index)
        found.stray.insert(id);
      else
        hasher.add(last->sha, c);
    }
  });
  hasher.flush();
}

}  // namespace

ReadingsCheck check_readings(SqlDb& db, const std::vector<ReadoutRows>& readouts,
                             std::optional<int64_t> only, int threads) {
  if (threads <= 0) threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  Plan plan = plan_of(readouts, only, threads);
  int workers = std::min<int>(threads, int(plan.segments.size()));
  std::vector<Found> found(static_cast<size_t>(workers));
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr error;
  std::mutex error_lock;
  auto work = [&](SqlDb& conn, Found& f) {
    try {
      for (int i = next++; i < int(plan.segments.size()) && !stop; i = next++)
        scan_segment(conn, plan, i, f);
    } catch (...) {
      std::lock_guard<std::mutex> g(error_lock);
      if (!error) error = std::current_exception();
      stop = true;
    }
  };
  std::vector<std::thread> pool;
  for (int w = 1; w < workers; ++w)
    pool.emplace_back([&, w] {
      std::unique_ptr<SqlDb> conn;
      try {
        conn = db.another();
      } catch (...) {
        // No second connection (a server at its limit): the others share this one's part.
      }
      if (conn) work(*conn, found[size_t(w)]);
    });
  work(db, found[0]);
  for (std::thread& t : pool) t.join();
  if (error) std::rethrow_exception(error);

  ReadingsCheck out;
  std::set<int64_t> stray;
  for (Found& f : found) {
    out.readings += f.readings;
    stray.insert(f.stray.begin(), f.stray.end());
    for (auto& [id, by_logger] : f.unknown)
      for (auto& [logger, n] : by_logger) out.unknown[id][logger] += n;
  }
  const std::string none = Sha256().hex();
  for (const ReadoutRows& r : readouts) {
    if (r.rows_sha.empty()) continue;
    Digest& d = *plan.digests[r.id];
    bool in_scope = !only || r.logger == *only;
    if (stray.count(r.id) || (in_scope && (d.segment < 0 ? none : d.sha.hex()) != r.rows_sha))
      out.changed.push_back(r.id);
  }
  return out;
}

}  // namespace qlx::store
