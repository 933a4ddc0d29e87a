/*
 * Runs the store's SQL over one libpq connection and reports failed statements as StoreError texts
 * that name the server. Ordinary statements go through run, while each streams rows singly and
 * scan decodes a binary COPY into batches of numbers. A write starts with begin_write; readings
 * then hands out a writer that puts the same connection into COPY mode, and no other statement may
 * run on it until that writer's finish. When finish returns false, the caller asks for a careful
 * writer and offers the rows again. The connection is shared state without a lock of its own, so
 * one thread at a time may use an object.
 */
#include "store/postgres_db.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace qlx::store {

namespace {

using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

// Ties a result to PQclear, so it is also freed when a check further on throws.
Result wrap(PGresult* r) {
  return Result(r, &PQclear);
}

// host:port and database of a connection text, without user or password, for messages.
std::string server_of(const std::string& conninfo) {
  // PQconninfoParse returns null for a text it can't read; the defaults below then stand. Its
  // error text is freed unused.
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
  PQfreemem(err);
  std::string host = "localhost", port = "5432", db;
  if (opts) {
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
      // Options that are absent or empty keep the default: "host=db1 dbname=logs" gives
      // "PostgreSQL server 'db1:5432' (database 'logs')".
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

// Makes a libpq message fit into one line: "ERROR: a\nDETAIL: b\n" becomes "ERROR: a DETAIL: b". A
// null message gives an empty text.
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
    // Sized once up front, because ptrs keeps addresses into these strings. Growing the vector
    // later could move them and leave the pointers dangling.
    texts.resize(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
      const SqlValue& v = p[i];
      if (is_null(v)) {
        // A null pointer is how libpq is told of an SQL NULL; an empty string would be a value.
        ptrs.push_back(nullptr);
        continue;
      }
      if (auto* d = std::get_if<double>(&v)) {
        char buf[32];
        // to_chars writes the shortest text that reads back as the same double, whatever the
        // locale, and without a closing zero, hence the assign up to r.ptr.
        auto r = std::to_chars(buf, buf + sizeof buf, *d);
        texts[i].assign(buf, r.ptr);
      } else {
        texts[i] = as_text(v);
      }
      ptrs.push_back(texts[i].c_str());
    }
  }
  std::vector<std::string> texts;
  // Points into texts, so the object must live until the libpq call that takes these pointers has
  // returned.
  std::vector<const char*> ptrs;
};

// A big-endian number of the binary COPY format.
uint64_t be_bits(const unsigned char* p, int n) {
  // Each byte moves the earlier ones up by eight bits: 00 00 01 02 gives 258. The result is
  // unsigned; callers cast it to the field's width to get the sign back.
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// One connection with its server name. where_ is worked out in the constructor, before connecting,
// so that a failed open can already say which server it meant.
class PostgresDb final : public SqlDb {
 public:
  explicit PostgresDb(const std::string& conninfo)
      : conninfo_(conninfo), where_(server_of(conninfo)) {}
  // PQfinish is needed even for a connection that failed, and does nothing for null, so this holds
  // before, during and after open.
  ~PostgresDb() override { PQfinish(conn_); }

  void open(const std::string& conninfo) {
    // The connection text's own settings come after these and win.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"10", "qlx_store", conninfo.c_str(), nullptr};
    // The last argument makes libpq expand the dbname entry as a whole connection text instead of
    // taking it for a plain database name.
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK)
      throw StoreError("can't reach the " + where_ + ": " +
                       one_line(conn_ ? PQerrorMessage(conn_) : "out of memory"));
    // libpq would otherwise print the server's notices to stderr.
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
    // check has already run inside run, so the result is dropped here and freed.
    Result r = run(sql, params);
    // The whole result is in memory before the first row is copied; for large results each or scan
    // needs less.
    std::vector<SqlRow> rows;
    for (int i = 0; i < PQntuples(r.get()); ++i) rows.push_back(row_of(r.get(), i));
    return rows;
  }

  // Calls fn while the answer is still arriving. fn must not run statements on this connection,
  // since libpq takes no new one until the results are read to the end. Rows may have been handed
  // over before an error turns up.
  void each(const std::string& sql, const SqlParams& params,
            const std::function<void(const SqlRow&)>& fn) override {
    TextParams tp(params);
    if (!PQsendQueryParams(conn_, sql.c_str(), int(tp.ptrs.size()), nullptr, tp.ptrs.data(),
                           nullptr, nullptr, 0))
      fail(nullptr);
    // Has to follow the send at once, before the first PQgetResult; otherwise libpq collects the
    // whole answer into one result.
    PQsetSingleRowMode(conn_);
    std::string error;
    bool failed = false;
    // Each row arrives as its own SINGLE_TUPLE result, followed by an empty TUPLES_OK. The loop
    // runs on to null even after an error, which frees the connection for the next statement; the
    // first error is the one reported.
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

  // COPY in binary: the rows stream in without a result object each, and the numbers come as
  // their bits. COPY takes no parameters, so they go into the text as literals.
  void scan(const TableScan& q, const SqlBatch& batch) override {
    const std::vector<SqlKind>& kinds = q.kinds;
    std::string sql = "SELECT " + q.columns + " FROM " + q.table +
                      (q.where.empty() ? "" : " WHERE " + q.where) +
                      (q.order_by.empty() ? "" : " ORDER BY " + q.order_by);
    std::string copy = "COPY (" + with_literals(sql, q.params) + ") TO STDOUT (FORMAT binary)";
    // In order straight from the index: right after a large ingest, before the table's
    // statistics are gathered again, the planner would sort millions of rows first. (Inside a
    // transaction that fails, the settings go back with it.)
    bool in_order = !q.order_by.empty();
    // Two statements in one text work only without parameters, where run uses PQexec; PQexecParams
    // takes a single one.
    if (in_order) exec("SET enable_sort = off; SET enable_bitmapscan = off", {});
    // Puts the planner settings back on every way out of scan, thrown errors included. Its result
    // is cleared unchecked, since a destructor must not throw.
    struct Reset {
      PGconn* conn;
      bool on;
      ~Reset() {
        if (on) PQclear(PQexec(conn, "RESET enable_sort; RESET enable_bitmapscan"));
      }
    } reset{conn_, in_order};
    // Goes to PQexec directly because check, behind exec and query, does not accept
    // PGRES_COPY_OUT.
    Result started = wrap(PQexec(conn_, copy.c_str()));
    if (!started || PQresultStatus(started.get()) != PGRES_COPY_OUT) fail(started.get());
    const size_t width = kinds.size();
    constexpr size_t kRows = 4096;
    // One block of rows times columns, row after row: column k of row r lies at r * width + k. It
    // is reused for each batch, so the callback must not keep the pointer.
    std::vector<SqlNumber> cells(kRows * width);
    size_t rows = 0;
    bool header = true;
    std::string bad;
    std::exception_ptr thrown;  // by the batch: the rows are drained first
    // Gives the filled rows to the batch callback. After the callback has thrown once, later rows
    // are still read and counted but dropped, so that the COPY ends properly and Reset finds a
    // connection that takes statements.
    auto hand_on = [&] {
      if (!thrown) try {
          batch(cells.data(), rows);
        } catch (...) {
          thrown = std::current_exception();
        }
      rows = 0;
    };
    for (;;) {
      char* raw = nullptr;
      int n = PQgetCopyData(conn_, &raw, 0);
      // -1 is the end of the COPY and -2 an error; the results read after the loop tell which.
      if (n < 0) break;
      std::unique_ptr<char, void (*)(void*)> msg(raw, &PQfreemem);
      const auto* p = reinterpret_cast<const unsigned char*>(raw);
      const unsigned char* end = p + n;
      if (header) {
        // "PGCOPY\n\377\r\n\0", flags, the length of an extension and the extension.
        if (n < 19) {
          bad = "a COPY header too short";
          continue;
        }
        // The extension's length stands at offset 15, so with length 0 the rows begin at byte 19.
        // The first row can share this message, so decoding goes on from p instead of fetching the
        // next one.
        p += 19 + be_bits(p + 15, 4);
        header = false;
      }
      // Once something was malformed, the remaining messages are only fetched and freed, to bring
      // the COPY to its end.
      if (!bad.empty() || end - p < 2) continue;
      auto fields = int16_t(be_bits(p, 2));
      p += 2;
      // The trailer carries FF FF where a row has its column count, which reads as -1.
      if (fields < 0) continue;  // the end of the rows
      // Columns beyond the asked width are ignored: a message holds one row, so nothing left over
      // runs into the next.
      if (size_t(fields) < width) {
        bad = "fewer columns than asked for";
        continue;
      }
      SqlNumber* c = &cells[rows * width];
      for (size_t k = 0; k < width && bad.empty(); ++k) {
        if (end - p < 4) {
          bad = "a row cut short";
          break;
        }
        auto len = int32_t(be_bits(p, 4));
        p += 4;
        // Set both ways, because the cell may still hold the flag of an earlier batch. A length of
        // -1 (FF FF FF FF) means NULL and has no bytes after it.
        c[k].null = len < 0;
        if (len < 0) continue;
        if (end - p < len || (len != 2 && len != 4 && len != 8)) {
          bad = "a column that is not a number";
          break;
        }
        uint64_t bits = be_bits(p, len);
        p += len;
        if (kinds[k] == SqlKind::Int) {
          // The cast to the column's own width brings the sign back: the two bytes FF FE are 65534
          // as bits and -2 as int16_t.
          c[k].i = len == 8 ? int64_t(bits) : len == 4 ? int32_t(bits) : int16_t(bits);
        } else if (len == 8) {
          std::memcpy(&c[k].d, &bits, 8);
        } else {
          auto b32 = uint32_t(bits);
          float f;
          // The bits are copied, not converted: a real column is rebuilt as a float first and then
          // widened to double.
          std::memcpy(&f, &b32, 4);
          c[k].d = f;
        }
      }
      // A row counts only when all its columns were read. With 10000 rows the callback gets 4096,
      // 4096 and, after the loop, 1808.
      if (bad.empty() && ++rows == kRows) hand_on();
    }
    std::string error;
    while (PGresult* raw = PQgetResult(conn_)) {
      Result r = wrap(raw);
      if (PQresultStatus(raw) != PGRES_COMMAND_OK && error.empty())
        error = one_line(PQresultErrorMessage(raw));
    }
    // Errors are thrown before the last part batch is handed on, but full batches may have gone
    // out already; a caller must not take them for the whole scan.
    if (!error.empty()) fail_text(error);
    if (!bad.empty()) fail_text("a scan met " + bad);
    if (rows) hand_on();
    if (thrown) std::rethrow_exception(thrown);
  }

  std::unique_ptr<SqlDb> another() const override;

  void begin_write(int64_t lock_key) override {
    exec("BEGIN", {});
    // Writers of one logger one after the other: their readings meet in the same keys, and a
    // conflict is counted against what the other one stored.
    exec("SELECT pg_advisory_xact_lock($1)", {lock_key});
  }
  void commit() override { exec("COMMIT", {}); }
  void rollback() noexcept override {
    // Sends nothing when no transaction is open or the connection is gone; in the latter case the
    // server drops the transaction itself.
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
    // Throws while r still owns the result; the message has been copied into the exception by the
    // time it is freed.
    check(r.get());
    return r;
  }

  void check(PGresult* r) {
    ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    // COPY_IN counts as success because PostgresReadings starts its COPY ... FROM STDIN through
    // exec.
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_COPY_IN) return;
    fail(r);
  }

  [[noreturn]] void fail(PGresult* r) {
    // Without a result object, the only account of the failure is the connection's own message.
    fail_text(one_line(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_)));
  }

  [[noreturn]] void fail_text(const std::string& msg) {
    // Tells a lost connection from a refused statement, as the message alone may not.
    if (PQstatus(conn_) != CONNECTION_OK)
      throw StoreError("lost the connection to the " + where_ + ": " + msg);
    throw StoreError(where_ + ": " + msg);
  }

  PGconn* conn() { return conn_; }

 private:
  // The statement with $1, $2, ... replaced by the parameters as SQL literals.
  std::string with_literals(const std::string& sql, const SqlParams& params) {
    std::string out;
    for (size_t i = 0; i < sql.size(); ++i) {
      size_t j = i + 1;
      while (sql[i] == '$' && j < sql.size() && sql[j] >= '0' && sql[j] <= '9') ++j;
      // No digits were taken, so this is an ordinary character or a lone dollar sign. For "$12", j
      // ends three past i, parameter 12 goes in, and i = j - 1 lets the loop go on right after the
      // digits.
      if (j == i + 1) {
        out += sql[i];
        continue;
      }
      size_t at = std::stoul(sql.substr(i + 1, j - i - 1));
      if (at == 0 || at > params.size())
        fail_text("a statement names parameter $" + std::to_string(at) + " it was not given");
      const SqlValue& v = params[at - 1];
      if (is_null(v)) {
        out += "NULL";
      } else if (std::holds_alternative<std::string>(v)) {
        const std::string& text = std::get<std::string>(v);
        // Returns the text with its quotes, escaped for this connection's encoding, in memory that
        // libpq must free.
        char* q = PQescapeLiteral(conn_, text.data(), text.size());
        if (!q) fail(nullptr);
        out += q;
        PQfreemem(q);
      } else {
        // Uses the same number format as bound parameters, so a value reads alike in scan and in
        // query.
        out += TextParams(SqlParams{v}).texts[0];
      }
      i = j - 1;
    }
    return out;
  }

  std::string conninfo_;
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
  // The constructor leaves the connection in COPY mode. It needs an open transaction: SAVEPOINT is
  // refused outside one, and the batch table would vanish at once.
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
    // add flushes as soon as the limit is reached, so the buffer passes it by less than one row,
    // and the extra 256 bytes spare a reallocation.
    buf_.reserve(kFlushAt + 256);
  }

  // Appends one line of COPY's text format; the order must match the column list given to COPY.
  // Logger 3, time 1700000000, channel 2, value 21.5, no error and read-out 9 give these fields
  // with tabs between: 3, 1700000000, 2, 21.5, \N, 9. The read-out's id is sent only in direct
  // mode; the batch table has no such column.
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

  // Ends the COPY and settles what was stored. False means that stored keys were met and nothing
  // of this batch remains; the rows must then be offered again to a careful writer.
  bool finish(int64_t& added, int64_t& conflicts) override {
    flush();
    if (PQputCopyEnd(db_.conn(), nullptr) != 1) db_.fail(nullptr);
    bool met_stored = false;
    std::string error;
    // Errors in the rows show up only here, after the end of the COPY, and all results must be
    // read before the next statement.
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
      // The failed COPY has put the transaction into its error state, in which other statements
      // are refused. Going back to the savepoint lifts that and keeps what the transaction did
      // before it.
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
    // The server counts only rows really inserted, not those skipped by ON CONFLICT.
    added = std::strtoll(PQcmdTuples(ins.get()), nullptr, 10);
    conflicts = 0;
    // Every reading went in: none met a stored key, so none can differ from one.
    if (added == offered_) return true;
    // Rows just inserted join with themselves and are equal, so only differing stored ones count.
    // IS DISTINCT FROM also compares NULLs: a stored error code with a NULL value differs from a
    // reading of 21.5, while NULL against NULL does not.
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
    // Cannot overflow the int: the buffer holds at most the limit of 1048576 bytes plus one row.
    if (PQputCopyData(db_.conn(), buf_.data(), int(buf_.size())) != 1) db_.fail(nullptr);
    buf_.clear();
  }

  // Not owned; the database object must outlive the writer.
  PostgresDb& db_;
  int64_t readout_id_;
  bool direct_;
  int64_t offered_ = 0;
  std::string buf_;
};

std::unique_ptr<SqlDb> PostgresDb::another() const {
  // A connection of its own with the same text, and so a transaction of its own; conninfo_ is kept
  // for this.
  auto db = std::make_unique<PostgresDb>(conninfo_);
  db->open(conninfo_);
  return db;
}

std::unique_ptr<ReadingWriter> PostgresDb::readings(int64_t readout_id, bool careful) {
  return std::make_unique<PostgresReadings>(*this, readout_id, careful);
}

}  // namespace

std::unique_ptr<SqlDb> open_postgres(const std::string& conninfo) {
  auto db = std::make_unique<PostgresDb>(conninfo);
  // If this throws, db goes out of scope and its destructor closes the half-made connection.
  db->open(conninfo);
  return db;
}

}  // namespace qlx::store
