/*
 * Stores a case-insensitive tree of registry keys and values for one machine in an SQLite file,
 * and reuses one Registry connection per machine root within a process. RegistryFactory caches
 * connections by normalized root and checks them against the file's device and inode before reuse.
 * Each public Registry call opens a read or write transaction, checks the key handle with
 * CheckKey, then resolves paths or reads and writes reg_key and reg_value rows. Keys are rows
 * linked by parent id, with 0 as the parent of the two root keys, and name lookups compare
 * FoldRegistryName forms. Errors return as codes and, through Fail, as the last error.
 */
#include "K72Platform/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"
#include "registry_internal.h"
#include "sqlite_db.h"

namespace k72::platform {
namespace {

using detail::Query;
using detail::SqliteDb;

// Upper bounds in bytes, checked by ValidName: the first for one key name component, the second
// for a value name.
constexpr size_t kMaxKeyNameBytes = 255;
constexpr size_t kMaxValueNameBytes = 16383;

// The tables of schema 1. Names are stored as blobs (8-bit texts, any byte but NUL) with their
// case-folded form beside them for lookups. AUTOINCREMENT keeps ids of deleted keys and jobs
// from coming back, so a stale key handle or job id never names a newer one.
constexpr const char *kSchemaSql = R"sql(
CREATE TABLE IF NOT EXISTS reg_key (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER NOT NULL,
  name BLOB NOT NULL,
  fold BLOB NOT NULL,
  UNIQUE (parent, fold));
CREATE TABLE IF NOT EXISTS reg_value (
  key INTEGER NOT NULL,
  name BLOB NOT NULL,
  fold BLOB NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE (key, fold));
CREATE TABLE IF NOT EXISTS spool_job (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  printer INTEGER NOT NULL,
  document BLOB NOT NULL,
  datatype BLOB NOT NULL,
  user BLOB NOT NULL,
  host BLOB NOT NULL,
  status INTEGER NOT NULL,
  size INTEGER NOT NULL,
  submitted INTEGER NOT NULL,
  writer_pid INTEGER NOT NULL,
  writer_start INTEGER NOT NULL,
  taker_pid INTEGER NOT NULL DEFAULT 0,
  taker_start INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS spool_job_printer ON spool_job (printer, id);
INSERT OR IGNORE INTO reg_key (id, parent, name, fold) VALUES
  (1, 0, CAST('HKEY_LOCAL_MACHINE' AS BLOB), CAST('HKEY_LOCAL_MACHINE' AS BLOB)),
  (2, 0, CAST('HKEY_CURRENT_USER' AS BLOB), CAST('HKEY_CURRENT_USER' AS BLOB));
)sql";

// Passes code through unchanged so callers can write return Fail(x); only a failure sets the last
// error, so success leaves an earlier last error in place.
uint32_t Fail(uint32_t code) {
  if (code != kErrorSuccess) SetLastError(code);
  return code;
}

// Accepts any byte but NUL, up to max bytes, and accepts the empty name; SplitPath refuses empty
// key components on its own.
bool ValidName(std::string_view name, size_t max) {
  return name.size() <= max && name.find('\0') == std::string_view::npos;
}

// Splits a backslash path into key names; false for an empty or too long component.
bool SplitPath(std::string_view path, std::vector<std::string_view> *parts) {
  parts->clear();
  // An empty path yields no parts, which Resolve takes to mean the parent key itself.
  if (path.empty()) return true;
  size_t start = 0;
  while (true) {
    const size_t end = path.find('\\', start);
    // Example: "Software\\Vendor" gives "Software" then "Vendor"; a doubled, leading or trailing
    // backslash produces an empty part and the whole path is refused.
    std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.empty() || !ValidName(part, kMaxKeyNameBytes)) return false;
    parts->push_back(part);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// kErrorSuccess when key names a live key; kErrorKeyDeleted or kErrorInvalidHandle otherwise.
uint32_t CheckKey(SqliteDb &db, RegistryKey key) {
  // Stored ids are positive, so a zero or negative id can never name a key and is reported as a
  // bad handle rather than a deleted key.
  if (key.id <= 0) return kErrorInvalidHandle;
  Query q(db, "SELECT 1 FROM reg_key WHERE id = ?1");
  q.Bind(1, key.id);
  const int rc = q.Step();
  if (rc == SQLITE_ROW) return kErrorSuccess;
  if (rc == SQLITE_DONE) return kErrorKeyDeleted;
  // Any error the Query itself recorded is preferred over one mapped from the step's result code.
  return q.status() != 0 ? q.status() : detail::ErrorFromSqlite(rc);
}

// Finds (or, with create, makes) the key path below parent. Runs inside the caller's
// transaction.
uint32_t Resolve(SqliteDb &db, RegistryKey parent, std::string_view path, bool create,
                 RegistryKey *key, bool *created) {
  std::vector<std::string_view> parts;
  if (!SplitPath(path, &parts)) return kErrorInvalidParameter;
  // The parent is checked even for an empty path, so a deleted parent gives kErrorKeyDeleted
  // instead of being returned as found.
  if (uint32_t code = CheckKey(db, parent)) return code;
  int64_t id = parent.id;
  bool made = false;
  // Looks up one component per level by current id and folded name, matching UNIQUE (parent,
  // fold). Example: under id 1, "software" finds a stored "Software" because both fold to
  // "SOFTWARE".
  for (std::string_view part : parts) {
    const std::string fold = FoldRegistryName(part);
    Query find(db, "SELECT id FROM reg_key WHERE parent = ?1 AND fold = ?2");
    find.Bind(1, id).BindBlob(2, fold);
    const int rc = find.Step();
    if (rc == SQLITE_ROW) {
      id = find.Int(0);
      // made describes only the final key: once one component is inserted every later one must be
      // inserted too, so it ends true exactly when the last key is new.
      made = false;
      continue;
    }
    if (rc != SQLITE_DONE) return detail::ErrorFromSqlite(rc);
    // An open-only caller stops at the first missing component, before anything is written.
    if (!create) return kErrorFileNotFound;
    Query insert(db, "INSERT INTO reg_key (parent, name, fold) VALUES (?1, ?2, ?3)");
    insert.Bind(1, id).BindBlob(2, part).BindBlob(3, fold);
    if (uint32_t code = insert.Run()) return code;
    // The new row's id becomes the parent of the next component.
    id = sqlite3_last_insert_rowid(db.raw());
    made = true;
  }
  key->id = id;
  if (created) *created = made;
  return kErrorSuccess;
}

}  // namespace

// Maps byte by byte, so the result has the input's length; ASCII "Run" and "run" both give "RUN",
// and bytes outside the mapped ranges pass through unchanged.
std::string FoldRegistryName(std::string_view name) {
  std::string fold(name);
  for (char &c : fold) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') {
      c = static_cast<char>(b - 0x20);
    } else if (b >= 0xE0 && b <= 0xFE && b != 0xF7) {  // à..þ except ÷
      c = static_cast<char>(b - 0x20);
    } else if (b == 0x9A || b == 0x9C || b == 0x9E) {  // š œ ž
      c = static_cast<char>(b - 0x10);
    } else if (b == 0xFF) {  // ÿ
      c = static_cast<char>(0x9F);
    }
  }
  return fold;
}

// Appends one zero byte after the text, so "ab" is stored as the three bytes 'a', 'b', 0.
RegistryValue RegistryValue::String(std::string_view text) {
  RegistryValue value{kRegString, std::vector<uint8_t>(text.begin(), text.end())};
  value.data.push_back(0);
  return value;
}

// Packs the number least significant byte first: 0x12345678 becomes the bytes 78 56 34 12.
RegistryValue RegistryValue::Dword(uint32_t number) {
  return RegistryValue{kRegDword,
                       {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                        static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)}};
}

RegistryValue RegistryValue::Binary(std::span<const uint8_t> bytes) {
  return RegistryValue{kRegBinary, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

// Keeps the text only up to the first zero byte, dropping String's terminator and anything after
// an embedded zero; any other type gives nullopt.
std::optional<std::string> RegistryValue::AsString() const {
  if (type != kRegString) return std::nullopt;
  std::string text(data.begin(), data.end());
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// Undoes Dword's packing and needs exactly four bytes; a DWORD-typed value of any other size gives
// nullopt.
std::optional<uint32_t> RegistryValue::AsDword() const {
  if (type != kRegDword || data.size() != 4) return std::nullopt;
  return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
         static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
}

// The process's connections, one per machine. A connection made before fork() is left to the
// parent: the child opens its own.
class RegistryFactory {
 public:
  // Different spellings of one root share an entry because the key is the absolute, normalized
  // path. A cached connection is reused only while the registry file keeps the device and inode it
  // had when cached; a removed or recreated file gets a fresh connection.
  static std::shared_ptr<Registry> Get(const std::filesystem::path &root, uint32_t *error) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(root, ec).lexically_normal();
    // A root that cannot be made absolute is used as given.
    if (ec) abs = root;
    const std::filesystem::path file = MachinePath(abs, kRegistryFile);
    struct stat st {};
    // The stat runs before the lock is taken; its result is only compared with the cache under the
    // lock.
    const bool present = ::stat(file.c_str(), &st) == 0;

    std::lock_guard lock(mutex_);
    // A changed pid means this is a child after fork(): inherited connections go to Abandon
    // instead of being reused, and the cache starts empty.
    if (pid_ != ::getpid()) {
      for (auto &[key, entry] : cache_) entry.registry->db_->Abandon();
      cache_.clear();
      pid_ = ::getpid();
    }
    auto it = cache_.find(abs.string());
    if (it != cache_.end()) {
      if (present && it->second.dev == st.st_dev && it->second.ino == st.st_ino) {
        *error = kErrorSuccess;
        return it->second.registry;
      }
      cache_.erase(it);  // the machine was removed or made anew
    }
    // CheckMachine vets the root before any file is opened, and its code is passed back on
    // failure.
    MachineStatus machine = CheckMachine(abs);
    if (!machine) {
      *error = machine.code;
      return nullptr;
    }
    std::shared_ptr<SqliteDb> db = SqliteDb::Open(file, false, error);
    if (!db) return nullptr;
    std::shared_ptr<Registry> registry(new Registry(std::move(db)));
    // Only a file that existed before the open is cached, because its device and inode were read
    // then; otherwise the new registry is returned uncached.
    if (present) cache_[abs.string()] = Entry{registry, st.st_dev, st.st_ino};
    return registry;
  }

  // Normalizes as Get does so the same cache key is found; an error from absolute() is ignored
  // here.
  static void Forget(const std::filesystem::path &root) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(root, ec).lexically_normal();
    std::lock_guard lock(mutex_);
    cache_.erase(abs.string());
  }

 private:
  // A cached connection together with the identity of the file it was opened on.
  struct Entry {
    std::shared_ptr<Registry> registry;
    dev_t dev;
    ino_t ino;
  };
  static inline std::mutex mutex_;
  static inline std::map<std::string, Entry> cache_;
  // The process the cache belongs to, compared in Get to detect a fork.
  static inline pid_t pid_ = ::getpid();
};

// An allocation failure inside the factory becomes kErrorNotEnoughMemory; error may be null, and a
// null result reports its code through Fail.
std::shared_ptr<Registry> Registry::ForMachine(const std::filesystem::path &root, uint32_t *error) {
  uint32_t code = kErrorSuccess;
  std::shared_ptr<Registry> registry;
  try {
    registry = RegistryFactory::Get(root, &code);
  } catch (const std::bad_alloc &) {
    code = kErrorNotEnoughMemory;
  }
  if (error) *error = code;
  if (!registry) Fail(code);
  return registry;
}

std::shared_ptr<Registry> Registry::ForMachine(uint32_t *error) {
  return ForMachine(MachineRoot(), error);
}

Registry::~Registry() = default;

const std::filesystem::path &Registry::file() const {
  return db_->file();
}

// Resolves and creates the whole path inside one write transaction, and copies to key and created
// only after the commit succeeds, so both are untouched on any failure.
uint32_t Registry::CreateKey(RegistryKey parent, std::string_view path, RegistryKey *key,
                             bool *created) {
  if (key == nullptr) return Fail(kErrorInvalidParameter);
  detail::Transaction tx(*db_, detail::Transaction::kWrite);
  if (tx.status()) return Fail(tx.status());
  RegistryKey found;
  bool made = false;
  if (uint32_t code = Resolve(*db_, parent, path, true, &found, &made)) return Fail(code);
  if (uint32_t code = tx.Commit()) return Fail(code);
  *key = found;
  if (created) *created = made;
  return kErrorSuccess;
}

// A read transaction suffices since nothing is created; an empty path returns a handle to parent
// itself.
uint32_t Registry::OpenKey(RegistryKey parent, std::string_view path, RegistryKey *key) {
  if (key == nullptr) return Fail(kErrorInvalidParameter);
  detail::Transaction tx(*db_, detail::Transaction::kRead);
  if (tx.status()) return Fail(tx.status());
  RegistryKey found;
  if (uint32_t code = Resolve(*db_, parent, path, false, &found, nullptr)) return Fail(code);
  *key = found;
  return kErrorSuccess;
}

// Returns the index-th subkey in folded-name order, in its stored spelling. Each call reruns the
// query with OFFSET, so indexes hold only while no subkey is added or removed between calls; past
// the end gives kErrorNoMoreItems.
uint32_t Registry::EnumKey(RegistryKey key, uint32_t index, std::string *name) {
  detail::Transaction tx(*db_, detail::Transaction::kRead);
  if (tx.status()) return Fail(tx.status());
  if (uint32_t code = CheckKey(*db_, key)) return Fail(code);
  Query q(*db_, "SELECT name FROM reg_key WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
  q.Bind(1, key.id).Bind(2, index);
  const int rc = q.Step();
  if (rc == SQLITE_DONE) return Fail(kErrorNoMoreItems);
  if (rc != SQLITE_ROW) return Fail(detail::ErrorFromSqlite(rc));
  if (name) *name = q.Text(0);
  return kErrorSuccess;
}

// Both counts come from one read transaction, so they describe the same state; a count query that
// yields no row is reported as kErrorBadDb.
uint32_t Registry::QueryKey(RegistryKey key, uint32_t *subkeys, uint32_t *values) {
  detail::Transaction tx(*db_, detail::Transaction::kRead);
  if (tx.status()) return Fail(tx.status());
  if (uint32_t code = CheckKey(*db_, key)) return Fail(code);
  Query keys(*db_, "SELECT count(*) FROM reg_key WHERE parent = ?1");
  keys.Bind(1, key.id);
  if (keys.Step() != SQLITE_ROW) return Fail(kErrorBadDb);
  Query vals(*db_, "SELECT count(*) FROM reg_value WHERE key = ?1");
  vals.Bind(1, key.id);
  if (vals.Step() != SQLITE_ROW) return Fail(kErrorBadDb);
  if (subkeys) *subkeys = static_cast<uint32_t>(keys.Int(0));
  if (values) *values = static_cast<uint32_t>(vals.Int(0));
  return kErrorSuccess;
}

uint32_t Registry::DeleteKey(RegistryKey parent, std::string_view path) {
  // An empty path would name parent itself, so it is refused; a key is deleted only by naming it
  // below a parent.
  if (path.empty()) return Fail(kErrorInvalidParameter);
  detail::Transaction tx(*db_, detail::Transaction::kWrite);
  if (tx.status()) return Fail(tx.status());
  RegistryKey key;
  if (uint32_t code = Resolve(*db_, parent, path, false, &key, nullptr)) return Fail(code);
  Query child(*db_, "SELECT 1 FROM reg_key WHERE parent = ?1 LIMIT 1");
  child.Bind(1, key.id);
  const int rc = child.Step();
  // Only leaf keys can go: any subkey fails the call with kErrorAccessDenied before anything is
  // removed.
  if (rc == SQLITE_ROW) return Fail(kErrorAccessDenied);
  if (rc != SQLITE_DONE) return Fail(detail::ErrorFromSqlite(rc));
  // Values are removed first so no reg_value row keeps the key's id; AUTOINCREMENT then keeps that
  // id from being handed out again.
  Query values(*db_, "DELETE FROM reg_value WHERE key = ?1");
  values.Bind(1, key.id);
  if (uint32_t code = values.Run()) return Fail(code);
  Query row(*db_, "DELETE FROM reg_key WHERE id = ?1");
  row.Bind(1, key.id);
  if (uint32_t code = row.Run()) return Fail(code);
  return Fail(tx.Commit());
}

uint32_t Registry::KeyPath(RegistryKey key, std::string *path) {
  if (path == nullptr) return Fail(kErrorInvalidParameter);
  detail::Transaction tx(*db_, detail::Transaction::kRead);
  if (tx.status()) return Fail(tx.status());
  if (uint32_t code = CheckKey(*db_, key)) return Fail(code);
  std::string result;
  int64_t id = key.id;
  // Climbs parent ids until the 0 above a root key, prepending each stored name. Example: "Vendor"
  // under "Software" under HKEY_LOCAL_MACHINE yields "HKEY_LOCAL_MACHINE\\Software\\Vendor".
  for (int depth = 0; id != 0; ++depth) {
    if (depth > 10000) return Fail(kErrorBadDb);  // a cycle can only come from damage
    Query q(*db_, "SELECT parent, name FROM reg_key WHERE id = ?1");
    q.Bind(1, id);
    // A missing ancestor row means the table is inconsistent.
    if (q.Step() != SQLITE_ROW) return Fail(kErrorBadDb);
    result = result.empty() ? q.Text(1) : q.Text(1) + "\\" + result;
    id = q.Int(0);
  }
  *path = std::move(result);
  return kErrorSuccess;
}

uint32_t Registry::GetValue(RegistryKey key, std::string_view name, RegistryValue *value) {
  // value may be null, which turns the call into an existence check.
  if (!ValidName(name, kMaxValueNameBytes)) return Fail(kErrorInvalidParameter);
  detail::Transaction tx(*db_, detail::Transaction::kRead);
  if (tx.status()) return Fail(tx.status());
  if (uint32_t code = CheckKey(*db_, key)) return Fail(code);
  Query q(*db_, "SELECT type, data FROM reg_value WHERE key = ?1 AND fold = ?2");
  q.Bind(1, key.id).BindBlob(2, FoldRegistryName(name));
  const int rc = q.Step();
  // A missing value is kErrorFileNotFound, kept apart from kErrorKeyDeleted for a missing key.
  if (rc == SQLITE_DONE) return Fail(kErrorFileNotFound);
  if (rc != SQLITE_ROW) return Fail(detail::ErrorFromSqlite(rc));
  if (value) {
    value->type = static_cast<uint32_t>(q.Int(0));
    value->data = q.Bytes(1);
  }
  return kErrorSuccess;
}

uint32_t Registry::SetValue(RegistryKey key, std::string_view name, uint32_t type,
                            std::span<const uint8_t> data) {
  // Both checks run before the transaction, so bad input never reaches the database.
  if (!ValidName(name, kMaxValueNameBytes) || data.size() > kRegistryMaxValueBytes)
    return Fail(kErrorInvalidParameter);
  detail::Transaction tx(*db_, detail::Transaction::kWrite);
  if (tx.status()) return Fail(tx.status());
  if (uint32_t code = CheckKey(*db_, key)) return Fail(code);
  // Inserts or overwrites in one statement. On a conflict only type and data change: the name
  // keeps the spelling it was first stored with, and the row keeps its rowid, so the value keeps
  // its place in EnumValue.
  Query q(*db_,
          "INSERT INTO reg_value (key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
          "ON CONFLICT (key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  q.Bind(1, key.id).BindBlob(2, name).BindBlob(3, FoldRegistryName(name)).Bind(4, type);
  q.BindBlob(5, data);
  if (uint32_t code = q.Run()) return Fail(code);
  return Fail(tx.Commit());
}

uint32_t Registry::DeleteValue(RegistryKey key, std::string_view name) {
  if (!ValidName(name, kMaxValueNameBytes)) return Fail(kErrorInvalidParameter);
  detail::Transaction tx(*db_, detail::Transaction::kWrite);
  if (tx.status()) return Fail(tx.status());
  if (uint32_t code = CheckKey(*db_, key)) return Fail(code);
  Query q(*db_, "DELETE FROM reg_value WHERE key = ?1 AND fold = ?2");
  q.Bind(1, key.id).BindBlob(2, FoldRegistryName(name));
  if (uint32_t code = q.Run()) return Fail(code);
  // A DELETE that matches nothing still succeeds, so the change count is what tells a missing
  // value apart.
  if (sqlite3_changes(db_->raw()) == 0) return Fail(kErrorFileNotFound);
  return Fail(tx.Commit());
}

// Walks values in rowid order, which is insertion order since overwrites keep their rowid; like
// EnumKey, each call reruns the query with OFFSET.
uint32_t Registry::EnumValue(RegistryKey key, uint32_t index, std::string *name,
                             RegistryValue *value) {
  detail::Transaction tx(*db_, detail::Transaction::kRead);
  if (tx.status()) return Fail(tx.status());
  if (uint32_t code = CheckKey(*db_, key)) return Fail(code);
  Query q(*db_,
          "SELECT name, type, data FROM reg_value WHERE key = ?1 ORDER BY rowid LIMIT 1 "
          "OFFSET ?2");
  q.Bind(1, key.id).Bind(2, index);
  const int rc = q.Step();
  if (rc == SQLITE_DONE) return Fail(kErrorNoMoreItems);
  if (rc != SQLITE_ROW) return Fail(detail::ErrorFromSqlite(rc));
  if (name) *name = q.Text(0);
  if (value) {
    value->type = static_cast<uint32_t>(q.Int(1));
    value->data = q.Bytes(2);
  }
  return kErrorSuccess;
}

// Begins a write transaction on the registry's connection at construction; a failure to begin is
// kept in status() and set as the last error.
Registry::Transaction::Transaction(Registry &registry)
    : tx_(std::make_unique<detail::Transaction>(*registry.db_, detail::Transaction::kWrite)) {
  if (tx_->status()) SetLastError(tx_->status());
}

Registry::Transaction::~Transaction() = default;

uint32_t Registry::Transaction::status() const {
  return tx_->status();
}

// Only a failed commit sets the last error, through Fail.
uint32_t Registry::Transaction::Commit() {
  return Fail(tx_->Commit());
}

namespace detail {

uint32_t InitRegistryFile(const std::filesystem::path &file) {
  uint32_t error = kErrorSuccess;
  std::shared_ptr<SqliteDb> db = SqliteDb::Open(file, true, &error);
  if (!db) return error;
  Transaction tx(*db, Transaction::kWrite);
  if (tx.status()) return tx.status();
  if (uint32_t code = db->Exec(kSchemaSql)) return code;
  const std::string ids = "PRAGMA application_id = " + std::to_string(kRegistryApplicationId) +
                          "; PRAGMA user_version = " + std::to_string(kMachineSchemaVersion);
  if (uint32_t code = db->Exec(ids.c_str())) return code;
  return tx.Commit();
}

void ForgetRegistry(const std::filesystem::path &root) {
  RegistryFactory::Forget(root);
}

// Runs in no transaction of its own and does not check the handle first; a missing row reads as
// kErrorKeyDeleted, and a root key yields id 0.
uint32_t ParentOf(Registry &registry, RegistryKey key, RegistryKey *parent) {
  Query q(registry.database(), "SELECT parent FROM reg_key WHERE id = ?1");
  q.Bind(1, key.id);
  const int rc = q.Step();
  if (rc == SQLITE_DONE) return kErrorKeyDeleted;
  if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
  parent->id = q.Int(0);
  return kErrorSuccess;
}

}  // namespace detail
}  // namespace k72::platform
