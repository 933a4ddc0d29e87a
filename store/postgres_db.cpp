#include "store/postgres_db.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>
#include <memory>

namespace qlx::store {

namespace {

using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

Result wrap(PGresult* r) {
  return Result(r, &PQclear);
}

// host:port and database of a connection text, without user or password, for messages.
std::string server_of(const std::string& conninfo) {
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
  PQfreemem(err);
  std::string host = "localhost", port = "5432", db;
  if (opts) {
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
      if (!o->val || !*o->val) continue;
      if (!std::strcmp(o->keyword, "host")) host = o->val;
      if (!std::strcmp(o->keyword, "port")) port = o->val;
      if (!std::strcmp(o->keyword, "dbname")) db = o->val;
    }
    PQconninfoFree(opts);
  }
  std::string s = "PostgreSQL server '" + host + ":" + port + "'";
  if (!db.empty()) s += " (database '" + db + "')";
  return s;
}

std::string one_line(const char* msg) {
  std::string s = msg ? msg : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s;
}

// Parameters as texts, as the server takes them.
struct TextParams {
  explicit TextParams(const SqlParams& p) {
    texts.resize(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
      const SqlValue& v = p[i];
      if (is_null(v)) {
        ptrs.push_back(nullptr);
        continue;
      }
      if (auto* d = std::get_if<double>(&v)) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, *d);
        texts[i].assign(buf, r.ptr);
      } else {
        texts[i] = as_text(v);
      }
      ptrs.push_back(texts[i].c_str());
    }
  }
  std::vector<std::string> texts;
  std::vector<const char*> ptrs;
};

class PostgresDb final : public SqlDb {
 public:
  explicit PostgresDb(const std::string& conninfo) : where_(server_of(conninfo)) {}
  ~PostgresDb() override { PQfinish(conn_); }

  void open(const std::string& conninfo) {
    // The connection text's own settings come after these and win.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"10", "qlx_store", conninfo.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK)
      throw StoreError("can't reach the " + where_ + ": " +
                       one_line(conn_ ? PQerrorMessage(conn_) : "out of memory"));
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    exec("SET client_min_messages = warning", {});
  }

  Dialect dialect() const override { return Dialect::Postgres; }
  std::string where() const override { return where_; }

  void exec(const std::string& sql, const SqlParams& params) override {
    Result r = run(sql, params);
  }

  std::vector<SqlRow> query(const std::string& sql, const SqlParams& params) override {
    Result r = run(sql, params);
    std::vector<SqlRow> rows;
    for (int i = 0; i < PQntuples(r.get()); ++i) rows.push_back(row_of(r.get(), i));
    return rows;
  }

  void each(const std::string& sql, const SqlParams& params,
            const std::function<void(const SqlRow&)>& fn) override {
    TextParams tp(params);
    if (!PQsendQueryParams(conn_, sql.c_str(), int(tp.ptrs.size()), nullptr, tp.ptrs.data(),
                           nullptr, nullptr, 0))
      fail(nullptr);
    PQsetSingleRowMode(conn_);
    std::string error;
    bool failed = false;
    while (PGresult* raw = PQgetResult(conn_)) {
      Result r = wrap(raw);
      ExecStatusType st = PQresultStatus(raw);
      if (st == PGRES_SINGLE_TUPLE) {
        if (!failed) fn(row_of(raw, 0));
      } else if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK && !failed) {
        failed = true;
        error = one_line(PQresultErrorMessage(raw));
      }
    }
    if (failed) fail_text(error);
  }

  void begin_write(int64_t lock_key) override {
    exec("BEGIN", {});
    // Writers of one logger one after the other: their readings meet in the same keys, and a
    // conflict is counted against what the other one stored.
    exec("SELECT pg_advisory_xact_lock($1)", {lock_key});
  }
  void commit() override { exec("COMMIT", {}); }
  void rollback() noexcept override {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE)
      PQclear(PQexec(conn_, "ROLLBACK"));
  }

  std::unique_ptr<ReadingWriter> readings(int64_t readout_id, bool careful) override;

  Result run(const std::string& sql, const SqlParams& params) {
    Result r = wrap(nullptr);
    if (params.empty()) {
      r = wrap(PQexec(conn_, sql.c_str()));
    } else {
      TextParams tp(params);
      r = wrap(PQexecParams(conn_, sql.c_str(), int(tp.ptrs.size()), nullptr, tp.ptrs.data(),
                            nullptr, nullptr, 0));
    }
    check(r.get());
    return r;
  }

  void check(PGresult* r) {
    ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_COPY_IN) return;
    fail(r);
  }

  [[noreturn]] void fail(PGresult* r) {
    fail_text(one_line(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_)));
  }

  [[noreturn]] void fail_text(const std::string& msg) {
    if (PQstatus(conn_) != CONNECTION_OK)
      throw StoreError("lost the connection to the " + where_ + ": " + msg);
    throw StoreError(where_ + ": " + msg);
  }

  PGconn* conn() { return conn_; }

 private:
  static SqlRow row_of(PGresult* r, int i) {
    int n = PQnfields(r);
    SqlRow row(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c)
      if (!PQgetisnull(r, i, c))
        row[size_t(c)] = std::string(PQgetvalue(r, i, c), size_t(PQgetlength(r, i, c)));
    return row;
  }

  std::string where_;
  PGconn* conn_ = nullptr;
};

// The readings go to the server with COPY. New keys (the usual read-out) go straight into the
// readings, under a savepoint; a batch that meets stored keys is given again and goes into a
// batch table of the transaction, and from there into the readings in one statement: a key
// that is there already keeps its value.
class PostgresReadings final : public ReadingWriter {
 public:
  PostgresReadings(PostgresDb& db, int64_t readout_id, bool careful)
      : db_(db), readout_id_(readout_id), direct_(!careful) {
    if (direct_) {
      db_.exec("SAVEPOINT new_readings", {});
      db_.exec("COPY readings (logger_id, t, channel, value, error, readout_id) FROM STDIN", {});
    } else {
      db_.exec(
          "CREATE TEMP TABLE reading_batch (logger_id bigint, t bigint, channel integer, value "
          "double precision, error integer) ON COMMIT DROP",
          {});
      db_.exec("COPY reading_batch FROM STDIN", {});
    }
    buf_.reserve(kFlushAt + 256);
  }

  void add(const ReadingRow& r) override {
    ++offered_;
    number(r.logger_id);
    buf_ += '\t';
    number(r.t);
    buf_ += '\t';
    number(r.channel);
    buf_ += '\t';
    if (r.has_value)
      number(r.value);
    else
      buf_ += "\\N";
    buf_ += '\t';
    if (r.error >= 0)
      number(r.error);
    else
      buf_ += "\\N";
    if (direct_) {
      buf_ += '\t';
      number(readout_id_);
    }
    buf_ += '\n';
    if (buf_.size() >= kFlushAt) flush();
  }

  bool finish(int64_t& added, int64_t& conflicts) override {
    flush();
    if (PQputCopyEnd(db_.conn(), nullptr) != 1) db_.fail(nullptr);
    bool met_stored = false;
    std::string error;
    while (PGresult* raw = PQgetResult(db_.conn())) {
      Result r = wrap(raw);
      if (PQresultStatus(raw) == PGRES_COMMAND_OK) continue;
      const char* state = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
      if (direct_ && state && std::strcmp(state, "23505") == 0)
        met_stored = true;  // unique_violation
      else if (error.empty())
        error = one_line(PQresultErrorMessage(raw));
    }
    if (!error.empty()) db_.fail_text(error);
    if (direct_) {
      db_.exec(met_stored ? "ROLLBACK TO SAVEPOINT new_readings" : "RELEASE SAVEPOINT new_readings",
               {});
      added = met_stored ? 0 : offered_;
      conflicts = 0;
      return !met_stored;
    }
    Result ins = db_.run(
        "INSERT INTO readings (logger_id, t, channel, value, error, readout_id) SELECT "
        "logger_id, t, channel, value, error, $1 FROM reading_batch ON CONFLICT DO NOTHING",
        {readout_id_});
    added = std::strtoll(PQcmdTuples(ins.get()), nullptr, 10);
    conflicts = 0;
    // Every reading went in: none met a stored key, so none can differ from one.
    if (added == offered_) return true;
    auto rows = db_.query(
        "SELECT count(*) FROM reading_batch b JOIN readings r USING (logger_id, t, channel) "
        "WHERE r.value IS DISTINCT FROM b.value OR r.error IS DISTINCT FROM b.error",
        {});
    conflicts = rows.empty() ? 0 : as_int(rows[0][0]);
    return true;
  }

 private:
  static constexpr size_t kFlushAt = 1 << 20;

  template <typename T>
  void number(T v) {
    char b[32];
    auto r = std::to_chars(b, b + sizeof b, v);
    buf_.append(b, r.ptr);
  }

  void flush() {
    if (buf_.empty()) return;
    if (PQputCopyData(db_.conn(), buf_.data(), int(buf_.size())) != 1) db_.fail(nullptr);
    buf_.clear();
  }

  PostgresDb& db_;
  int64_t readout_id_;
  bool direct_;
  int64_t offered_ = 0;
  std::string buf_;
};

std::unique_ptr<ReadingWriter> PostgresDb::readings(int64_t readout_id, bool careful) {
  return std::make_unique<PostgresReadings>(*this, readout_id, careful);
}

}  // namespace

std::unique_ptr<SqlDb> open_postgres(const std::string& conninfo) {
  auto db = std::make_unique<PostgresDb>(conninfo);
  db->open(conninfo);
  return db;
}

}  // namespace qlx::store
