// The machine registry: a tree of keys with typed values, kept in the machine's registry.db
// (SQLite, WAL) so that several processes use one machine at once.
//
//   namespace kp = k72::platform;
//   std::shared_ptr<kp::Registry> reg = kp::Registry::ForMachine();
//   kp::RegistryKey key;
//   if (reg && reg->CreateKey(kp::kHkeyLocalMachine, "Software\\VOLKENROD\\K-72", &key) == 0)
//     reg->SetValue(key, "Installed", kp::RegistryValue::Dword(1));
//
//   // An atomic read-modify-write, also across processes:
//   kp::Registry::Transaction tx(*reg);
//   kp::RegistryValue counter;
//   reg->GetValue(key, "Counter", &counter);
//   reg->SetValue(key, "Counter", kp::RegistryValue::Dword(counter.AsDword().value_or(0) + 1));
//   tx.Commit();
//
// Rules callers rely on:
// - Key names and value names are matched without regard to letter case (ASCII and the
//   Windows-1252 letters); the spelling given at creation is kept and reported.
// - A key path names one key per component, separated by backslashes; a component is 1 to 255
//   bytes without NUL; a value name is 0 to 16383 bytes without NUL (the empty name is the
//   key's default value). Anything else gives kErrorInvalidParameter.
// - Subkeys enumerate by index in name order (without regard to case); values in the order
//   they were first set. Past the end: kErrorNoMoreItems.
// - DeleteKey refuses a key that still has subkeys (kErrorAccessDenied); its values go with it.
// - Every function returns a platform error code (0 for success) and also sets it as the
//   thread's last error when it fails: kErrorFileNotFound (no such key or value),
//   kErrorKeyDeleted (the key was deleted after it was opened), kErrorBadDb (registry.db is
//   damaged; nothing is written to it then), kErrorBusy (another process held the database for
//   longer than the busy timeout), kErrorDiskFull, kErrorCantWrite.
// - Every change is one transaction; a Transaction makes several calls one atomic change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k72::platform {

namespace detail {
class SqliteDb;
class Transaction;
}  // namespace detail

// Value types, numbered as the original platform numbers them.
inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegString = 1;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;

// Largest value data accepted (larger gives kErrorInvalidParameter).
inline constexpr size_t kRegistryMaxValueBytes = 16u << 20;

// A key: a handle that needs no closing. It stays valid until the key is deleted.
struct RegistryKey {
  int64_t id = 0;
  friend bool operator==(RegistryKey, RegistryKey) = default;
};
inline constexpr RegistryKey kHkeyLocalMachine{1};
inline constexpr RegistryKey kHkeyCurrentUser{2};

struct RegistryValue {
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;

  // A string value holds the text and a terminating NUL, as the original platform stores it.
  static RegistryValue String(std::string_view text);
  static RegistryValue Dword(uint32_t value);  // 4 bytes, little-endian
  static RegistryValue Binary(std::span<const uint8_t> bytes);

  // The text of a kRegString value (up to its first NUL); nothing for other types.
  std::optional<std::string> AsString() const;
  // The number of a kRegDword value of 4 bytes; nothing otherwise.
  std::optional<uint32_t> AsDword() const;
};

class Registry {
 public:
  class Transaction;

  // The registry of the machine at root, shared by all its users in this process (one
  // connection, safe to use from any thread). Null when the machine cannot be used, with
  // *error (when given) and the thread's last error set: kErrorPathNotFound (no machine),
  // kErrorBadFormat (not a machine, a newer schema), kErrorBadDb (registry.db damaged or
  // missing), kErrorBusy. A damaged registry.db is never modified.
  static std::shared_ptr<Registry> ForMachine(const std::filesystem::path &root,
                                              uint32_t *error = nullptr);
  // The registry of MachineRoot().
  static std::shared_ptr<Registry> ForMachine(uint32_t *error = nullptr);

  ~Registry();
  Registry(const Registry &) = delete;
  Registry &operator=(const Registry &) = delete;

  // Opens path below parent, creating the missing keys; *created tells whether the last one is
  // new. An empty path opens parent itself.
  uint32_t CreateKey(RegistryKey parent, std::string_view path, RegistryKey *key,
                     bool *created = nullptr);
  // Opens an existing key (kErrorFileNotFound when any component is missing).
  uint32_t OpenKey(RegistryKey parent, std::string_view path, RegistryKey *key);
  // The name of the index-th subkey (0-based) in name order.
  uint32_t EnumKey(RegistryKey key, uint32_t index, std::string *name);
  // Number of subkeys and values (either output may be null).
  uint32_t QueryKey(RegistryKey key, uint32_t *subkeys, uint32_t *values);
  // Deletes path below parent with its values; refused while it has subkeys.
  uint32_t DeleteKey(RegistryKey parent, std::string_view path);
  // The full path of key from its root, such as "HKEY_LOCAL_MACHINE\\System\\...".
  uint32_t KeyPath(RegistryKey key, std::string *path);

  uint32_t GetValue(RegistryKey key, std::string_view name, RegistryValue *value);
  uint32_t SetValue(RegistryKey key, std::string_view name, uint32_t type,
                    std::span<const uint8_t> data);
  uint32_t SetValue(RegistryKey key, std::string_view name, const RegistryValue &value) {
    return SetValue(key, name, value.type, value.data);
  }
  uint32_t DeleteValue(RegistryKey key, std::string_view name);
  // The index-th value (0-based) in the order values were first set; value may be null.
  uint32_t EnumValue(RegistryKey key, uint32_t index, std::string *name, RegistryValue *value);

  const std::filesystem::path &file() const;

  // For the platform's own modules (the local spooler keeps its job rows in the same file).
  detail::SqliteDb &database() { return *db_; }

 private:
  explicit Registry(std::shared_ptr<detail::SqliteDb> db) : db_(std::move(db)) {}
  friend class RegistryFactory;
  std::shared_ptr<detail::SqliteDb> db_;
};

// Makes the calls of one thread on one registry a single atomic change, started with
// BEGIN IMMEDIATE so that concurrent read-modify-writes never fail or lose an update. Rolled
// back unless Commit() succeeds. Transactions nest (savepoints). While a transaction is open,
// other threads of the process wait for the registry.
//
//   Registry::Transaction tx(*reg);
//   if (tx.status() != 0) return tx.status();   // kErrorBusy after the busy timeout
//   ... GetValue / SetValue ...
//   return tx.Commit();
class Registry::Transaction {
 public:
  explicit Transaction(Registry &registry);
  ~Transaction();
  Transaction(const Transaction &) = delete;
  Transaction &operator=(const Transaction &) = delete;

  uint32_t status() const;
  uint32_t Commit();

 private:
  std::unique_ptr<detail::Transaction> tx_;
};

// The case folding of key and value names: ASCII and Windows-1252 letters to upper case.
std::string FoldRegistryName(std::string_view name);

}  // namespace k72::platform
