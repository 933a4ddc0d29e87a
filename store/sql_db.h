#pragma once
// The little the store asks of a database: statements with parameters, rows back, one write
// transaction at a time, and a fast path for many readings. SQLite and PostgreSQL stand behind
// it; the store's SQL is written once for both ($1, $2, ... in order of first use).
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace qlx::store {

// Every failure of the store: the message says what, where and what to do.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using SqlValue = std::variant<std::monostate, int64_t, double, std::string>;
using SqlRow = std::vector<SqlValue>;
using SqlParams = std::vector<SqlValue>;

bool is_null(const SqlValue& v);
// The value as a number or a text, whichever form the database gave it in; 0 or "" for NULL.
int64_t as_int(const SqlValue& v);
double as_double(const SqlValue& v);
std::string as_text(const SqlValue& v);

enum class Dialect { Sqlite, Postgres };

// A column of a scan of numbers, and one cell of it as read in place (no value object).
enum class SqlKind { Int, Real };
struct SqlNumber {
  bool null = true;
  int64_t i = 0;  // SqlKind::Int
  double d = 0;   // SqlKind::Real
};
// `rows` rows of a scan, row after row, each with one cell per column.
using SqlBatch = std::function<void(const SqlNumber* cells, size_t rows)>;

// Numbers of the rows of one table: SELECT columns FROM table WHERE where ORDER BY order_by.
struct TableScan {
  std::string table, columns, where, order_by;  // where and order_by may be empty
  SqlParams params;
  // Each column's kind, which is its type's too (integer types for Int, floating for Real).
  std::vector<SqlKind> kinds;
  // where is a range of the table's key and nothing else: the key serves every term of it, so
  // that none needs testing row by row.
  bool key_range = false;
};

// One reading as the store keeps it: value, or the code of a measuring error (value NULL).
struct ReadingRow {
  int64_t logger_id = 0;
  int64_t t = 0;  // Unix seconds, UTC
  int channel = 0;
  bool has_value = false;
  double value = 0;
  int error = -1;  // -1: none
};

// The readings of one read-out on their way into the table, inside the write transaction.
class ReadingWriter {
 public:
  virtual ~ReadingWriter() = default;
  virtual void add(const ReadingRow& r) = 0;
  // Ends the batch. added: readings new to the store; conflicts: readings whose logger,
  // channel and time the store held already with another value (the stored one stays).
  // False (nothing written) when a writer that assumed new keys met stored ones: the batch
  // is then to be given again to a careful writer.
  virtual bool finish(int64_t& added, int64_t& conflicts) = 0;
};

class SqlDb {
 public:
  virtual ~SqlDb() = default;
  virtual Dialect dialect() const = 0;
  // Names the database in messages ("SQLite file '...'", "PostgreSQL server ..."); never a
  // password.
  virtual std::string where() const = 0;
  // A statement; without parameters it may be several, separated by ";".
  virtual void exec(const std::string& sql, const SqlParams& params = {}) = 0;
  virtual std::vector<SqlRow> query(const std::string& sql, const SqlParams& params = {}) = 0;
  // The rows one at a time, for results too big to hold.
  virtual void each(const std::string& sql, const SqlParams& params,
                    const std::function<void(const SqlRow&)>& row) = 0;
  // Millions of rows of numbers in batches, in order, at about the speed of the database's
  // own scan.
  virtual void scan(const TableScan& q, const SqlBatch& batch) = 0;
  // A second connection to the same database, for reading beside this one from another
  // thread (each statement sees the data committed when it starts); nullptr when there can
  // be none (a database in memory).
  virtual std::unique_ptr<SqlDb> another() const = 0;
  // Starts the write transaction. Writers with the same lock key run one after the other (on
  // SQLite every writer does).
  virtual void begin_write(int64_t lock_key) = 0;
  virtual void commit() = 0;
  // Safe to call when no transaction is open or the connection is gone.
  virtual void rollback() noexcept = 0;
  // careful: every reading is checked against the stored ones; else a back end may take the
  // batch as new keys and say so in finish().
  virtual std::unique_ptr<ReadingWriter> readings(int64_t readout_id, bool careful) = 0;
};

}  // namespace qlx::store
