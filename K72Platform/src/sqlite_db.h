// One SQLite connection to a machine's registry.db, shared by the registry and the local
// spooler of this process: WAL, a busy timeout, a statement cache, and nestable transactions
// (BEGIN IMMEDIATE for writes, savepoints inside). Internal to the platform library.
//
//   std::shared_ptr<SqliteDb> db = SqliteDb::Open(path, &error);
//   Transaction tx(*db, Transaction::kWrite);
//   Query q(*db, "UPDATE t SET v = v + 1 WHERE id = ?1");
//   q.Bind(1, id);
//   if (q.Step() == SQLITE_DONE) error = tx.Commit();
//
// Every Query and Transaction holds the connection's recursive mutex while it lives, so one
// thread at a time uses the connection and a transaction is never shared between threads.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k72::platform::detail {

// 'K72R': the application id of a registry.db, checked at open.
inline constexpr int32_t kRegistryApplicationId = 0x4B373252;
inline constexpr int kBusyTimeoutMs = 10000;

// The platform error code for an SQLite result code (0 for SQLITE_OK, SQLITE_ROW, SQLITE_DONE).
uint32_t ErrorFromSqlite(int rc);
// The same, telling a full disk (the system error of db's last failure) from other I/O errors.
uint32_t ErrorFromSqlite(int rc, sqlite3 *db);

class SqliteDb {
 public:
  // Opens file read-write. With create, a missing file is created empty (the caller lays down
  // the schema); without, a missing file gives kErrorBadDb. A file that is not a database of
  // this suite, a damaged one or one of a newer schema gives kErrorBadDb; nothing is written
  // to it then.
  static std::shared_ptr<SqliteDb> Open(const std::filesystem::path &file, bool create,
                                        uint32_t *error);
  ~SqliteDb();
  SqliteDb(const SqliteDb &) = delete;
  SqliteDb &operator=(const SqliteDb &) = delete;

  sqlite3 *raw() const { return db_; }
  std::recursive_mutex &mutex() { return mutex_; }
  const std::filesystem::path &file() const { return file_; }

  // Runs statements without results; returns a platform error code.
  uint32_t Exec(const char *sql);

  // Leaks the connection instead of closing it: used in a child process after fork(), where
  // closing the parent's connection could disturb the parent's locks and journal.
  void Abandon() { abandoned_ = true; }

 private:
  friend class Query;
  friend class Transaction;
  explicit SqliteDb(sqlite3 *db, std::filesystem::path file) : db_(db), file_(std::move(file)) {}

  sqlite3_stmt *Acquire(const char *sql, bool *cached);
  void Release(sqlite3_stmt *stmt, bool cached);

  sqlite3 *db_;
  std::filesystem::path file_;
  std::recursive_mutex mutex_;
  struct CachedStatement {
    sqlite3_stmt *stmt = nullptr;
    bool in_use = false;
  };
  std::map<const char *, CachedStatement> statements_;  // keyed by the SQL literal's address
  int depth_ = 0;                                       // open transaction levels
  bool outer_write_ = false;
  bool abandoned_ = false;
};

// One statement run; resets the statement when it goes. sql must be a string literal (its
// address keys the cache).
class Query {
 public:
  Query(SqliteDb &db, const char *sql);
  ~Query();
  Query(const Query &) = delete;
  Query &operator=(const Query &) = delete;

  // 0 when the statement was prepared; else the platform error code.
  uint32_t status() const { return status_; }

  Query &Bind(int index, int64_t value);
  Query &BindBlob(int index, std::span<const uint8_t> bytes);
  Query &BindBlob(int index, std::string_view bytes);

  // SQLITE_ROW, SQLITE_DONE or an error result (also when the prepare failed).
  int Step();
  // Steps to the end; the platform error code (0 on success).
  uint32_t Run();

  int64_t Int(int column) const;
  std::string Text(int column) const;  // a blob or text column as bytes
  std::vector<uint8_t> Bytes(int column) const;
  bool IsNull(int column) const;

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  SqliteDb &db_;
  sqlite3_stmt *stmt_ = nullptr;
  bool cached_ = false;
  uint32_t status_ = 0;
};

// A transaction, or a savepoint inside the one this connection has open. Rolled back unless
// committed. A write transaction starts with BEGIN IMMEDIATE so that a read followed by a
// write never fails with a busy database under concurrent writers.
class Transaction {
 public:
  enum Kind { kRead, kWrite };
  Transaction(SqliteDb &db, Kind kind);
  ~Transaction();
  Transaction(const Transaction &) = delete;
  Transaction &operator=(const Transaction &) = delete;

  // 0 when the transaction began; else the error code (kErrorBusy after the busy timeout).
  uint32_t status() const { return status_; }
  // Commits (releases the savepoint); the error code. After a failed commit the transaction is
  // rolled back.
  uint32_t Commit();
  void Rollback();

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  SqliteDb &db_;
  int level_ = 0;  // 1 for the outermost transaction
  bool open_ = false;
  uint32_t status_ = 0;
};

}  // namespace k72::platform::detail
