#include "sqlite_db.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"

namespace k72::platform::detail {
namespace {

// The single integer a PRAGMA answers, or -1 (with *rc set) when it cannot be read.
int64_t PragmaInt(sqlite3 *db, const char *sql, int *rc) {
  sqlite3_stmt *stmt = nullptr;
  *rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  int64_t value = -1;
  if (*rc == SQLITE_OK) {
    *rc = sqlite3_step(stmt);
    if (*rc == SQLITE_ROW) {
      value = sqlite3_column_int64(stmt, 0);
      *rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(stmt);
  return value;
}

// The first line that PRAGMA quick_check answers; "ok" for a sound file.
std::string QuickCheck(sqlite3 *db, int *rc) {
  sqlite3_stmt *stmt = nullptr;
  std::string answer;
  *rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
  if (*rc == SQLITE_OK) {
    *rc = sqlite3_step(stmt);
    if (*rc == SQLITE_ROW) {
      const unsigned char *text = sqlite3_column_text(stmt, 0);
      answer = text ? reinterpret_cast<const char *>(text) : "";
      *rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(stmt);
  return answer;
}

}  // namespace

uint32_t ErrorFromSqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return kErrorSuccess;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kErrorBusy;
    case SQLITE_NOMEM:
      return kErrorNotEnoughMemory;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return kErrorAccessDenied;
    case SQLITE_IOERR:
      return kErrorCantWrite;
    case SQLITE_FULL:
      return kErrorDiskFull;
    case SQLITE_CANTOPEN:
      return kErrorCantOpen;
    case SQLITE_CONSTRAINT:
      return kErrorAlreadyExists;
    case SQLITE_TOOBIG:
      return kErrorInvalidParameter;
    default:  // SQLITE_CORRUPT, SQLITE_NOTADB, SQLITE_FORMAT, a schema that is not ours, ...
      return kErrorBadDb;
  }
}

uint32_t ErrorFromSqlite(int rc, sqlite3 *db) {
  const uint32_t code = ErrorFromSqlite(rc);
  if (code == kErrorSuccess || db == nullptr) return code;
  // A write that found no room fails as an I/O error of the journal or the shared memory too.
  const int system = sqlite3_system_errno(db);
  if (system == ENOSPC || system == EDQUOT) return kErrorDiskFull;
  return code;
}

std::shared_ptr<SqliteDb> SqliteDb::Open(const std::filesystem::path &file, bool create,
                                         uint32_t *error) {
  auto fail = [error](uint32_t code) -> std::shared_ptr<SqliteDb> {
    *error = code;
    return nullptr;
  };
  std::error_code ec;
  if (!create && !std::filesystem::is_regular_file(file, ec)) return fail(kErrorBadDb);

  if (create) {
    // Private to the owner whatever the umask; the journal and shared-memory files that SQLite
    // makes beside it take the database file's mode.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(errno == ENOSPC || errno == EDQUOT ? kErrorDiskFull : kErrorCantOpen);
    ::close(fd);
  }
  sqlite3 *raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                    SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
  int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  std::shared_ptr<SqliteDb> db(new SqliteDb(raw, file));
  if (rc != SQLITE_OK)
    return fail(rc == SQLITE_CANTOPEN ? kErrorCantOpen : ErrorFromSqlite(rc, raw));
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  // Only a file that shows itself damaged or foreign is called damaged; a full disk, a busy
  // database or a file that cannot be read says so.
  auto cause = [raw](int rc) {
    const uint32_t code = ErrorFromSqlite(rc, raw);
    return code == kErrorSuccess ? kErrorBadDb : code;
  };

  // Nothing is written before the file has shown itself to be one of ours and sound.
  const int64_t pages = PragmaInt(raw, "PRAGMA page_count", &rc);
  if (rc != SQLITE_OK) return fail(cause(rc));
  if (pages > 0) {
    const int64_t app_id = PragmaInt(raw, "PRAGMA application_id", &rc);
    if (rc != SQLITE_OK || app_id != kRegistryApplicationId) return fail(kErrorBadDb);
    const int64_t version = PragmaInt(raw, "PRAGMA user_version", &rc);
    if (rc != SQLITE_OK || version < 1 || version > kMachineSchemaVersion) return fail(kErrorBadDb);
    if (QuickCheck(raw, &rc) != "ok") return fail(rc != SQLITE_OK ? cause(rc) : kErrorBadDb);
  } else if (!create) {
    return fail(kErrorBadDb);  // an empty file: the machine was never initialised properly
  }
  if (uint32_t code = db->Exec("PRAGMA journal_mode=WAL")) return fail(code);
  if (uint32_t code = db->Exec("PRAGMA synchronous=NORMAL")) return fail(code);
  *error = kErrorSuccess;
  return db;
}

SqliteDb::~SqliteDb() {
  if (abandoned_) return;
  for (auto &[sql, entry] : statements_) sqlite3_finalize(entry.stmt);
  sqlite3_close_v2(db_);
}

uint32_t SqliteDb::Exec(const char *sql) {
  std::lock_guard lock(mutex_);
  return ErrorFromSqlite(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), db_);
}

sqlite3_stmt *SqliteDb::Acquire(const char *sql, bool *cached) {
  auto it = statements_.find(sql);
  if (it != statements_.end() && !it->second.in_use) {
    it->second.in_use = true;
    *cached = true;
    return it->second.stmt;
  }
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  if (it == statements_.end()) {
    statements_[sql] = CachedStatement{stmt, true};
    *cached = true;
  } else {
    *cached = false;  // the cached one is busy in an outer query (a recursive walk)
  }
  return stmt;
}

void SqliteDb::Release(sqlite3_stmt *stmt, bool cached) {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (!cached) {
    sqlite3_finalize(stmt);
    return;
  }
  for (auto &[sql, entry] : statements_) {
    if (entry.stmt == stmt) {
      entry.in_use = false;
      return;
    }
  }
}

Query::Query(SqliteDb &db, const char *sql) : lock_(db.mutex()), db_(db) {
  stmt_ = db.Acquire(sql, &cached_);
  if (stmt_ == nullptr) status_ = ErrorFromSqlite(sqlite3_errcode(db.raw()), db.raw());
  if (stmt_ == nullptr && status_ == 0) status_ = kErrorBadDb;
}

Query::~Query() {
  if (stmt_ != nullptr) db_.Release(stmt_, cached_);
}

Query &Query::Bind(int index, int64_t value) {
  if (stmt_ != nullptr && status_ == 0) {
    status_ = ErrorFromSqlite(sqlite3_bind_int64(stmt_, index, value));
  }
  return *this;
}

Query &Query::BindBlob(int index, std::span<const uint8_t> bytes) {
  if (stmt_ != nullptr && status_ == 0) {
    // A zero-length blob must still bind as a blob, not as NULL.
    static const uint8_t kEmpty = 0;
    const void *data = bytes.empty() ? &kEmpty : bytes.data();
    status_ =
        ErrorFromSqlite(sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT));
  }
  return *this;
}

Query &Query::BindBlob(int index, std::string_view bytes) {
  return BindBlob(index, std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.data()),
                                                  bytes.size()));
}

int Query::Step() {
  if (stmt_ == nullptr || status_ != 0) return SQLITE_ERROR;
  return sqlite3_step(stmt_);
}

uint32_t Query::Run() {
  if (stmt_ == nullptr || status_ != 0) return status_ != 0 ? status_ : kErrorBadDb;
  int rc;
  while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
  }
  return ErrorFromSqlite(rc, db_.raw());
}

int64_t Query::Int(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::string Query::Text(int column) const {
  const void *data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr || size <= 0) return {};
  return std::string(static_cast<const char *>(data), static_cast<size_t>(size));
}

std::vector<uint8_t> Query::Bytes(int column) const {
  const void *data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr || size <= 0) return {};
  const auto *bytes = static_cast<const uint8_t *>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

bool Query::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(SqliteDb &db, Kind kind) : lock_(db.mutex()), db_(db) {
  int rc;
  if (db.depth_ == 0) {
    rc = sqlite3_exec(db.raw(), kind == kWrite ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr,
                      nullptr);
    if (rc != SQLITE_OK) {
      status_ = ErrorFromSqlite(rc, db.raw());
      return;
    }
    db.outer_write_ = kind == kWrite;
  } else {
    // A write inside a read transaction would have to upgrade its lock, which can fail at
    // once under concurrent writers; the suite's code never asks for it.
    if (kind == kWrite && !db.outer_write_) {
      status_ = kErrorBusy;
      return;
    }
    const std::string sql = "SAVEPOINT k72_" + std::to_string(db.depth_);
    rc = sqlite3_exec(db.raw(), sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      status_ = ErrorFromSqlite(rc, db.raw());
      return;
    }
  }
  level_ = ++db.depth_;
  open_ = true;
}

Transaction::~Transaction() {
  if (open_) Rollback();
}

uint32_t Transaction::Commit() {
  if (!open_) return status_ != 0 ? status_ : kErrorInvalidParameter;
  int rc;
  if (level_ == 1) {
    rc = sqlite3_exec(db_.raw(), "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      const uint32_t code = ErrorFromSqlite(rc, db_.raw());
      Rollback();
      return code;
    }
  } else {
    const std::string sql = "RELEASE k72_" + std::to_string(level_ - 1);
    rc = sqlite3_exec(db_.raw(), sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      const uint32_t code = ErrorFromSqlite(rc, db_.raw());
      Rollback();
      return code;
    }
  }
  --db_.depth_;
  open_ = false;
  return kErrorSuccess;
}

void Transaction::Rollback() {
  if (!open_) return;
  if (level_ == 1) {
    // An I/O error may have rolled the transaction back already; then there is nothing to do.
    if (!sqlite3_get_autocommit(db_.raw()))
      sqlite3_exec(db_.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
  } else {
    const std::string name = "k72_" + std::to_string(level_ - 1);
    const std::string sql = "ROLLBACK TO " + name + "; RELEASE " + name;
    sqlite3_exec(db_.raw(), sql.c_str(), nullptr, nullptr, nullptr);
  }
  --db_.depth_;
  open_ = false;
}

}  // namespace k72::platform::detail
