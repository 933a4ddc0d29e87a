#include "store/sqlite_db.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>

namespace qlx::store {

namespace {

class SqliteDb;

// A prepared statement, finalised with its object.
class Statement {
 public:
  Statement(SqliteDb& db, const std::string& sql);
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  void bind(const SqlParams& params);
  // SQLITE_ROW or SQLITE_DONE; throws otherwise.
  int step();
  void reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  SqlRow row() const;
  sqlite3_stmt* get() { return st_; }

 private:
  SqliteDb& db_;
  sqlite3_stmt* st_ = nullptr;
};

void read_cell(sqlite3_value* v, SqlKind kind, SqlNumber& c) {
  c.null = sqlite3_value_type(v) == SQLITE_NULL;
  if (c.null) return;
  if (kind == SqlKind::Int)
    c.i = sqlite3_value_int64(v);
  else
    c.d = sqlite3_value_double(v);
}

// The rows of a scan gathered into batches.
struct ScanFeed {
  ScanFeed(const std::vector<SqlKind>& k, const SqlBatch& b)
      : kinds(k), batch(b), cells(kRows * k.size()) {}
  SqlNumber* next() { return &cells[rows * kinds.size()]; }
  void done_row() {
    if (++rows == kRows) flush();
  }
  void flush() {
    if (rows) batch(cells.data(), rows);
    rows = 0;
  }
  static constexpr size_t kRows = 4096;
  const std::vector<SqlKind>& kinds;
  const SqlBatch& batch;
  std::vector<SqlNumber> cells;
  size_t rows = 0;
  std::exception_ptr error;  // thrown by the batch, inside SQLite
};

class SqliteDb final : public SqlDb {
 public:
  SqliteDb(const std::string& path, int lock_wait_s) : path_(path), lock_wait_s_(lock_wait_s) {}

  // A reader beside the connection that opened (and checked) the file.
  void open_reader() {
    read_only_ = true;
    int rc =
        sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) fail(rc, "");
    sqlite3_busy_timeout(db_, lock_wait_s_ * 1000);
  }

  // Apart from the constructor, so that a failure still closes the handle.
  void open() {
    std::error_code ec;
    bool exists = std::filesystem::exists(path_, ec);
    read_only_ = exists && ::access(path_.c_str(), W_OK) != 0 && errno == EACCES;
    if (!exists) {
      auto dir = std::filesystem::path(path_).parent_path();
      if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    }
    int flags = read_only_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(path_.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) fail(rc, "");
    sqlite3_busy_timeout(db_, lock_wait_s_ * 1000);
    if (exists) check();
    if (!read_only_) {
      // WAL: readers never wait for the writer, and a killed writer leaves the file as it was.
      exec("PRAGMA journal_mode=WAL", {});
      exec("PRAGMA synchronous=NORMAL", {});
    }
  }
  ~SqliteDb() override { sqlite3_close_v2(db_); }

  Dialect dialect() const override { return Dialect::Sqlite; }
  std::string where() const override { return "SQLite file '" + path_ + "'"; }

  void exec(const std::string& sql, const SqlParams& params) override {
    if (params.empty()) {
      char* msg = nullptr;
      int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
      std::string text = msg ? msg : "";
      sqlite3_free(msg);
      if (rc != SQLITE_OK) fail(rc, text);
      return;
    }
    Statement s(*this, sql);
    s.bind(params);
    while (s.step() == SQLITE_ROW) {
    }
  }

  std::vector<SqlRow> query(const std::string& sql, const SqlParams& params) override {
    std::vector<SqlRow> rows;
    each(sql, params, [&](const SqlRow& r) { rows.push_back(r); });
    return rows;
  }

  void each(const std::string& sql, const SqlParams& params,
            const std::function<void(const SqlRow&)>& fn) override {
    Statement s(*this, sql);
    s.bind(params);
    while (s.step() == SQLITE_ROW) fn(s.row());
  }

  // The rows go into the batch from a function in the WHERE clause that is never true: no row
  // leaves the statement, and each costs a little more than the table's own scan. That needs
  // the table read in the order asked for; where the plan would sort, the rows are stepped
  // through as usual.
  void scan(const TableScan& q, const SqlBatch& batch) override {
    if (q.kinds.empty()) throw StoreError(where() + ": a scan of no columns");
    std::string order = q.order_by.empty() ? "" : " ORDER BY " + q.order_by;
    // Other than a range of the key, the condition twice: once for the plan's use of the key,
    // once so that SQLite, free to test a WHERE clause's terms in any order, can't feed a row
    // that fails it.
    std::string row = "qlx_scan_row(" + q.columns + ")";
    std::string fed = "SELECT 1 FROM " + q.table + " WHERE " +
                      (q.where.empty() ? row
                       : q.key_range   ? "(" + q.where + ") AND " + row
                                       : "(" + q.where + ") AND CASE WHEN " + q.where + " THEN " +
                                           row + " ELSE 0 END") +
                      order;
    ScanFeed feed(q.kinds, batch);
    if (sorts(fed, q.params)) {
      Statement s(*this, "SELECT " + q.columns + " FROM " + q.table +
                             (q.where.empty() ? "" : " WHERE " + q.where) + order);
      s.bind(q.params);
      sqlite3_stmt* st = s.get();
      if (size_t(sqlite3_column_count(st)) != q.kinds.size())
        throw StoreError(where() + ": a scan's columns do not match their kinds");
      while (s.step() == SQLITE_ROW) {
        SqlNumber* c = feed.next();
        for (size_t k = 0; k < q.kinds.size(); ++k) {
          int col = int(k);
          c[k].null = sqlite3_column_type(st, col) == SQLITE_NULL;
          if (c[k].null) continue;
          if (q.kinds[k] == SqlKind::Int)
            c[k].i = sqlite3_column_int64(st, col);
          else
            c[k].d = sqlite3_column_double(st, col);
        }
        feed.done_row();
      }
    } else {
      Statement s(*this, fed);
      s.bind(q.params);
      feed_ = &feed;
      try {
        while (s.step() == SQLITE_ROW) {
        }
      } catch (...) {
        feed_ = nullptr;
        if (feed.error) std::rethrow_exception(feed.error);
        throw;
      }
      feed_ = nullptr;
    }
    feed.flush();
  }

  std::unique_ptr<SqlDb> another() const override;

  void begin_write(int64_t) override {
    if (read_only_)
      throw StoreError(where() + " is read-only: nothing can be stored in it (" +
                       std::strerror(EACCES) + ")");
    // IMMEDIATE: the write lock now, so a second writer waits here and not halfway through.
    exec("BEGIN IMMEDIATE", {});
  }
  void commit() override { exec("COMMIT", {}); }
  void rollback() noexcept override {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

  std::unique_ptr<ReadingWriter> readings(int64_t readout_id, bool careful) override;

  // Throws the error of a result code with the file named and what to do.
  [[noreturn]] void fail(int rc, const std::string& detail) const {
    std::string what = detail.empty() && db_ ? sqlite3_errmsg(db_) : detail;
    switch (rc & 0xFF) {
      case SQLITE_CORRUPT:
      case SQLITE_NOTADB:
        throw StoreError(damaged(what));
      case SQLITE_FULL:
        throw StoreError(where() + ": the disk is full; nothing of this change was stored");
      case SQLITE_READONLY:
        throw StoreError(where() + " is read-only: nothing can be stored in it");
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
        throw StoreError(where() + " is locked by another program for more than " +
                         std::to_string(lock_wait_s_) + " s; try again when it is done");
      case SQLITE_CANTOPEN:
        throw StoreError(where() + " can't be opened: " + what);
      default:
        throw StoreError(where() + ": " + what);
    }
  }

 private:
  std::string damaged(const std::string& what) const {
    return where() + " is damaged (" + what +
           "); it is left as it is. Rebuild the store from the read-out files into a new "
           "file: qlx_store --db NEW.sqlite ingest --pending";
  }

  // A quick look at the file's header, its schema and the small tables that say what it
  // holds; a file that fails it is not touched again. The readings and events are checked as
  // they are read: a damaged page there ends the statement with the same message, and a
  // check of millions of rows at every start would cost more than most ingests.
  void check() {
    std::string result;
    std::vector<std::string> tables;
    for (const SqlRow& r : query("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                                 "('store_schema', 'loggers', 'channels', 'readouts')",
                                 {}))
      tables.push_back(as_text(r[0]));
    for (const std::string& t : tables)
      for (const SqlRow& r : query("PRAGMA quick_check(" + t + ")", {})) {
        std::string text = as_text(r[0]);
        if (text != "ok") result += (result.empty() ? "" : "; ") + text;
        if (result.size() > 200) break;
      }
    if (!result.empty()) throw StoreError(damaged(result));
  }

  // True when the statement's plan sorts its rows (so they are not met in their order).
  bool sorts(const std::string& sql, const SqlParams& params) {
    if (!scan_function_) {
      int rc = sqlite3_create_function(db_, "qlx_scan_row", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                       this, &scan_row, nullptr, nullptr);
      if (rc != SQLITE_OK) fail(rc, "");
      scan_function_ = true;
    }
    Statement plan(*this, "EXPLAIN QUERY PLAN " + sql);
    plan.bind(params);
    bool sorted = false;
    while (plan.step() == SQLITE_ROW) {
      const unsigned char* detail = sqlite3_column_text(plan.get(), 3);
      if (detail && std::strstr(reinterpret_cast<const char*>(detail), "TEMP B-TREE"))
        sorted = true;
    }
    return sorted;
  }

  static void scan_row(sqlite3_context* ctx, int n, sqlite3_value** v) {
    auto* self = static_cast<SqliteDb*>(sqlite3_user_data(ctx));
    ScanFeed* feed = self->feed_;
    if (!feed || size_t(n) != feed->kinds.size()) {
      sqlite3_result_error(ctx, "qlx_scan_row outside a scan of its columns", -1);
      return;
    }
    SqlNumber* c = feed->next();
    for (int k = 0; k < n; ++k) read_cell(v[k], feed->kinds[size_t(k)], c[k]);
    try {
      feed->done_row();
    } catch (...) {
      feed->error = std::current_exception();
      sqlite3_result_error(ctx, "the scan's reader failed", -1);
      return;
    }
    sqlite3_result_int(ctx, 0);
  }

  std::string path_;
  int lock_wait_s_;
  bool read_only_ = false;
  sqlite3* db_ = nullptr;
  bool scan_function_ = false;
  ScanFeed* feed_ = nullptr;

  friend class Statement;
};

Statement::Statement(SqliteDb& db, const std::string& sql) : db_(db) {
  int rc = sqlite3_prepare_v2(db.db_, sql.c_str(), int(sql.size()), &st_, nullptr);
  if (rc != SQLITE_OK) db.fail(rc, "");
}

void Statement::bind(const SqlParams& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    int at = int(i) + 1;
    const SqlValue& v = params[i];
    if (auto* n = std::get_if<int64_t>(&v))
      sqlite3_bind_int64(st_, at, *n);
    else if (auto* d = std::get_if<double>(&v))
      sqlite3_bind_double(st_, at, *d);
    else if (auto* s = std::get_if<std::string>(&v))
      sqlite3_bind_text(st_, at, s->data(), int(s->size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(st_, at);
  }
}

int Statement::step() {
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
  sqlite3_reset(st_);
  db_.fail(rc, "");
}

SqlRow Statement::row() const {
  int n = sqlite3_column_count(st_);
  SqlRow r(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    switch (sqlite3_column_type(st_, i)) {
      case SQLITE_INTEGER:
        r[size_t(i)] = int64_t(sqlite3_column_int64(st_, i));
        break;
      case SQLITE_FLOAT:
        r[size_t(i)] = sqlite3_column_double(st_, i);
        break;
      case SQLITE_NULL:
        break;
      default:
        r[size_t(i)] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st_, i)),
                                   size_t(sqlite3_column_bytes(st_, i)));
    }
  }
  return r;
}

std::unique_ptr<SqlDb> SqliteDb::another() const {
  if (path_.empty() || path_ == ":memory:") return nullptr;
  auto db = std::make_unique<SqliteDb>(path_, lock_wait_s_);
  db->open_reader();
  return db;
}

// Each reading goes in on its own; only one that meets a stored key is looked at again.
class SqliteReadings final : public ReadingWriter {
 public:
  SqliteReadings(SqliteDb& db, int64_t readout_id)
      : insert_(db,
                "INSERT INTO readings (logger_id, t, channel, value, error, readout_id) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT DO NOTHING"),
        stored_(db,
                "SELECT value, error FROM readings WHERE logger_id = ?1 AND t = ?2 AND "
                "channel = ?3"),
        readout_id_(readout_id) {}

  void add(const ReadingRow& r) override {
    sqlite3_stmt* s = insert_.get();
    sqlite3_bind_int64(s, 1, r.logger_id);
    sqlite3_bind_int64(s, 2, r.t);
    sqlite3_bind_int(s, 3, r.channel);
    if (r.has_value)
      sqlite3_bind_double(s, 4, r.value);
    else
      sqlite3_bind_null(s, 4);
    if (r.error >= 0)
      sqlite3_bind_int(s, 5, r.error);
    else
      sqlite3_bind_null(s, 5);
    sqlite3_bind_int64(s, 6, readout_id_);
    insert_.step();
    sqlite3_reset(s);
    if (sqlite3_changes(sqlite3_db_handle(s)) > 0) {
      ++added_;
      return;
    }
    sqlite3_stmt* q = stored_.get();
    sqlite3_bind_int64(q, 1, r.logger_id);
    sqlite3_bind_int64(q, 2, r.t);
    sqlite3_bind_int(q, 3, r.channel);
    if (stored_.step() == SQLITE_ROW) {
      bool had_value = sqlite3_column_type(q, 0) != SQLITE_NULL;
      bool had_error = sqlite3_column_type(q, 1) != SQLITE_NULL;
      bool same =
          had_value == r.has_value && (!had_value || sqlite3_column_double(q, 0) == r.value) &&
          had_error == (r.error >= 0) && (!had_error || sqlite3_column_int(q, 1) == r.error);
      if (!same) ++conflicts_;
    }
    sqlite3_reset(q);
  }

  bool finish(int64_t& added, int64_t& conflicts) override {
    added = added_;
    conflicts = conflicts_;
    return true;
  }

 private:
  Statement insert_, stored_;
  int64_t readout_id_;
  int64_t added_ = 0, conflicts_ = 0;
};

// Always careful: a key met costs one look-up, no second pass.
std::unique_ptr<ReadingWriter> SqliteDb::readings(int64_t readout_id, bool) {
  return std::make_unique<SqliteReadings>(*this, readout_id);
}

}  // namespace

std::unique_ptr<SqlDb> open_sqlite(const std::string& path, int lock_wait_s) {
  auto db = std::make_unique<SqliteDb>(path, lock_wait_s);
  db->open();
  return db;
}

}  // namespace qlx::store
