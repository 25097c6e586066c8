/*
 * Tests a registry kept in an SQLite database file, registry.db, in the machine folder. Keys are
 * opened or created by backslash-separated paths under root handles and hold typed byte values.
 * They can be enumerated, queried and deleted, and each call returns a numeric error code that it
 * also stores as the last error. Names match without case but keep the spelling first given;
 * subkeys list in name order and values in the order first set. Transactions nest and roll back
 * unless committed, separate processes stay consistent in read-modify-write cycles, and a damaged
 * file is refused without being written. SetUp creates Software\Test under the local machine root
 * as key_.
 */
#include "K72Platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "K72Platform/last_error.h"
#include "temp_machine.h"
#include "test_files.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;

namespace {

// Runs body in a child process and returns its exit status (or -1 when it did not exit).
int InChild(const std::function<int()> &body) {
  // fork runs body in a new process. _exit skips the destructors and exit handlers copied from the
  // parent, and the exit status carries only the low 8 bits of body's result.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ForMachine opens the registry of the current machine folder and returns null when that
    // fails.
    reg_ = kp::Registry::ForMachine();
    ASSERT_TRUE(reg_);
    ASSERT_EQ(reg_->CreateKey(kp::kHkeyLocalMachine, "Software\\Test", &key_), 0u);
  }

  TempMachine machine_;
  std::shared_ptr<kp::Registry> reg_;
  kp::RegistryKey key_;
};

TEST_F(RegistryTest, KeyNamesMatchWithoutCaseAndKeepTheirSpelling) {
  kp::RegistryKey made, opened;
  bool created = false;
  // created reports whether the key was new.
  ASSERT_EQ(reg_->CreateKey(key_, "Volkenrod\\K-72 \xC4rger", &made, &created), 0u);
  EXPECT_TRUE(created);
  // Opening with every component in another case finds the same key, and the two handles compare
  // equal.
  ASSERT_EQ(
      reg_->OpenKey(kp::kHkeyLocalMachine, "SOFTWARE\\test\\VOLKENROD\\k-72 \xE4RGER", &opened),
      0u);
  EXPECT_EQ(opened, made);
  // A second create of the path in other case reports created as false and returns the same key.
  ASSERT_EQ(reg_->CreateKey(key_, "volkenrod\\K-72 \xE4rger", &opened, &created), 0u);
  EXPECT_FALSE(created);
  EXPECT_EQ(opened, made);
  std::string path;
  ASSERT_EQ(reg_->KeyPath(made, &path), 0u);
  // KeyPath gives the spelling first used, starting with the root's full name.
  EXPECT_EQ(path, "HKEY_LOCAL_MACHINE\\Software\\Test\\Volkenrod\\K-72 \xC4rger");

  ASSERT_EQ(reg_->SetValue(made, "Speed", kp::RegistryValue::Dword(97)), 0u);
  // Setting the value under another case overwrites it: there is one value, named as first set,
  // holding 98.
  ASSERT_EQ(reg_->SetValue(made, "SPEED", kp::RegistryValue::Dword(98)), 0u);
  std::string name;
  kp::RegistryValue value;
  ASSERT_EQ(reg_->EnumValue(made, 0, &name, &value), 0u);
  EXPECT_EQ(name, "Speed");
  EXPECT_EQ(value.AsDword(), 98u);
  EXPECT_EQ(reg_->EnumValue(made, 1, &name, &value), kp::kErrorNoMoreItems);
}

TEST_F(RegistryTest, SubkeysEnumerateInNameOrderAndValuesInTheOrderFirstSet) {
  for (const char *name : {"delta", "Alpha", "charlie", "BRAVO"}) {
    kp::RegistryKey sub;
    ASSERT_EQ(reg_->CreateKey(key_, name, &sub), 0u);
  }
  std::vector<std::string> keys;
  std::string name;
  // EnumKey returns 0 while the index is in range. The loop stops at the first nonzero result,
  // which also leaves the no-more-items code as the last error.
  for (uint32_t i = 0; reg_->EnumKey(key_, i, &name) == 0; ++i) keys.push_back(name);
  // The order ignores case, giving Alpha, BRAVO, charlie, delta; plain byte order would put the
  // capitalised names first.
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "BRAVO", "charlie", "delta"}));
  EXPECT_EQ(kp::LastError(), kp::kErrorNoMoreItems);

  for (const char *value : {"z", "a", "m"})
    ASSERT_EQ(reg_->SetValue(key_, value, kp::RegistryValue::String(value)), 0u);
  ASSERT_EQ(reg_->SetValue(key_, "z", kp::RegistryValue::Dword(1)), 0u);  // keeps its place
  std::vector<std::string> values;
  // A null value pointer asks for the name only.
  for (uint32_t i = 0; reg_->EnumValue(key_, i, &name, nullptr) == 0; ++i) values.push_back(name);
  EXPECT_EQ(values, (std::vector<std::string>{"z", "a", "m"}));
  uint32_t subkeys = 0, count = 0;
  // QueryKey counts the direct subkeys and the values of the key.
  ASSERT_EQ(reg_->QueryKey(key_, &subkeys, &count), 0u);
  EXPECT_EQ(subkeys, 4u);
  EXPECT_EQ(count, 3u);
}

TEST_F(RegistryTest, ValuesKeepTheirTypeAndEveryByte) {
  const std::vector<uint8_t> bytes = {0x00, 0xF7, 0x0D, 0x0A, 0xFF, 0x00};
  // Binary data keeps zero, CR and LF bytes exactly, the trailing zero included.
  ASSERT_EQ(reg_->SetValue(key_, "Blob", kp::kRegBinary, bytes), 0u);
  ASSERT_EQ(reg_->SetValue(key_, "Empty", kp::kRegBinary, {}), 0u);
  ASSERT_EQ(reg_->SetValue(key_, "Text", kp::RegistryValue::String("V1.08 \xAB\xBB")), 0u);
  // An empty string is accepted as a value name.
  ASSERT_EQ(reg_->SetValue(key_, "", kp::RegistryValue::Dword(0xDEADBEEF)), 0u);
  // A type code with no named constant is stored and returned unchanged.
  ASSERT_EQ(reg_->SetValue(key_, "Odd", 77, bytes), 0u);

  kp::RegistryValue value;
  ASSERT_EQ(reg_->GetValue(key_, "blob", &value), 0u);
  EXPECT_EQ(value.type, kp::kRegBinary);
  EXPECT_EQ(value.data, bytes);
  // AsString gives no value for a type that is not a string.
  EXPECT_FALSE(value.AsString());
  ASSERT_EQ(reg_->GetValue(key_, "Empty", &value), 0u);
  EXPECT_TRUE(value.data.empty());
  ASSERT_EQ(reg_->GetValue(key_, "TEXT", &value), 0u);
  EXPECT_EQ(value.type, kp::kRegString);
  // String values are stored with a terminating zero byte, which AsString leaves out.
  EXPECT_EQ(value.data.back(), 0);
  EXPECT_EQ(value.AsString(), "V1.08 \xAB\xBB");
  ASSERT_EQ(reg_->GetValue(key_, "", &value), 0u);
  // A dword is stored as four little-endian bytes, so this value reads back as EF BE AD DE.
  EXPECT_EQ(value.data, (std::vector<uint8_t>{0xEF, 0xBE, 0xAD, 0xDE}));
  EXPECT_EQ(value.AsDword(), 0xDEADBEEFu);
  ASSERT_EQ(reg_->GetValue(key_, "Odd", &value), 0u);
  EXPECT_EQ(value.type, 77u);

  // Deleting a value ignores case, and a second delete of the same name reports file not found.
  ASSERT_EQ(reg_->DeleteValue(key_, "BLOB"), 0u);
  EXPECT_EQ(reg_->GetValue(key_, "Blob", &value), kp::kErrorFileNotFound);
  EXPECT_EQ(reg_->DeleteValue(key_, "Blob"), kp::kErrorFileNotFound);
}

TEST_F(RegistryTest, DeleteKeyRefusesAKeyWithSubkeysAndStaleHandlesSayDeleted) {
  kp::RegistryKey parent, child;
  ASSERT_EQ(reg_->CreateKey(key_, "Parent\\Child", &child), 0u);
  ASSERT_EQ(reg_->OpenKey(key_, "Parent", &parent), 0u);
  ASSERT_EQ(reg_->SetValue(parent, "v", kp::RegistryValue::Dword(1)), 0u);

  // A key that still has a subkey cannot be deleted; the access-denied code is both returned and
  // set as the last error.
  EXPECT_EQ(reg_->DeleteKey(key_, "Parent"), kp::kErrorAccessDenied);
  EXPECT_EQ(kp::LastError(), kp::kErrorAccessDenied);
  // Deleting from the bottom up works, even while the parent handle is still open.
  ASSERT_EQ(reg_->DeleteKey(parent, "CHILD"), 0u);
  ASSERT_EQ(reg_->DeleteKey(key_, "parent"), 0u);

  kp::RegistryValue value;
  // The still-open handle now reports key deleted for both reads and writes.
  EXPECT_EQ(reg_->GetValue(parent, "v", &value), kp::kErrorKeyDeleted);
  EXPECT_EQ(reg_->SetValue(parent, "v", value), kp::kErrorKeyDeleted);
  kp::RegistryKey again;
  ASSERT_EQ(reg_->CreateKey(key_, "Parent", &again), 0u);
  // Handles are not reused, so a new key of the same name gets a fresh handle and none of the old
  // values.
  EXPECT_NE(again, parent) << "a new key must not take over a deleted key's handle";
  EXPECT_EQ(reg_->GetValue(again, "v", &value), kp::kErrorFileNotFound);
}

TEST_F(RegistryTest, BadArgumentsGiveCodesAndTheLastError) {
  kp::RegistryKey out;
  kp::RegistryValue value;
  std::string name;
  const std::string long_name(256, 'k');
  const std::string nul_name("a\0b", 3);
  struct Case {
    const char *what;
    std::function<uint32_t()> call;
    uint32_t code;
  };
  // A 256-byte name is one past the allowed length. A null handle is invalid, while a nonzero
  // handle that was never given out reads as deleted, just like the handle of a deleted key.
  const Case cases[] = {
      {"empty component", [&] { return reg_->CreateKey(key_, "a\\\\b", &out); },
       kp::kErrorInvalidParameter},
      {"leading backslash", [&] { return reg_->OpenKey(key_, "\\a", &out); },
       kp::kErrorInvalidParameter},
      {"256-byte name", [&] { return reg_->CreateKey(key_, long_name, &out); },
       kp::kErrorInvalidParameter},
      {"NUL in a value name", [&] { return reg_->GetValue(key_, nul_name, &value); },
       kp::kErrorInvalidParameter},
      {"missing key", [&] { return reg_->OpenKey(key_, "nope\\deeper", &out); },
       kp::kErrorFileNotFound},
      {"missing value", [&] { return reg_->GetValue(key_, "nope", &value); },
       kp::kErrorFileNotFound},
      {"past the last subkey", [&] { return reg_->EnumKey(key_, 0, &name); },
       kp::kErrorNoMoreItems},
      {"null handle", [&] { return reg_->EnumValue(kp::RegistryKey{}, 0, &name, &value); },
       kp::kErrorInvalidHandle},
      {"never existed", [&] { return reg_->QueryKey(kp::RegistryKey{999999}, nullptr, nullptr); },
       kp::kErrorKeyDeleted},
      {"delete a root", [&] { return reg_->DeleteKey(kp::kHkeyLocalMachine, ""); },
       kp::kErrorInvalidParameter},
      {"too large a value",
       [&] {
         // One byte over kRegistryMaxValueBytes is refused.
         std::vector<uint8_t> big(kp::kRegistryMaxValueBytes + 1);
         return reg_->SetValue(key_, "big", kp::kRegBinary, big);
       },
       kp::kErrorInvalidParameter},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The last error is cleared first, so a code left from an earlier case cannot make the check
    // pass.
    kp::SetLastError(0);
    EXPECT_EQ(c.call(), c.code);
    EXPECT_EQ(kp::LastError(), c.code);
  }
}

TEST_F(RegistryTest, TransactionsCommitOrRollBackAsAWhole) {
  {
    // The transaction begins on construction, and status() is 0 when that succeeded.
    kp::Registry::Transaction tx(*reg_);
    ASSERT_EQ(tx.status(), 0u);
    ASSERT_EQ(reg_->SetValue(key_, "a", kp::RegistryValue::Dword(1)), 0u);
    kp::RegistryKey sub;
    ASSERT_EQ(reg_->CreateKey(key_, "Sub", &sub), 0u);
    {
      // A nested transaction destroyed without Commit undoes only its own changes; the outer
      // transaction still commits the rest.
      kp::Registry::Transaction inner(*reg_);
      ASSERT_EQ(reg_->SetValue(key_, "inner", kp::RegistryValue::Dword(2)), 0u);
    }  // the inner change alone is rolled back
    ASSERT_EQ(tx.Commit(), 0u);
  }
  kp::RegistryValue value;
  EXPECT_EQ(reg_->GetValue(key_, "a", &value), 0u);
  EXPECT_EQ(reg_->GetValue(key_, "inner", &value), kp::kErrorFileNotFound);
  {
    kp::Registry::Transaction tx(*reg_);
    ASSERT_EQ(reg_->SetValue(key_, "b", kp::RegistryValue::Dword(1)), 0u);
    ASSERT_EQ(reg_->DeleteValue(key_, "a"), 0u);
  }  // not committed
  // Destroying an uncommitted transaction brings back the deleted value and drops the new one.
  EXPECT_EQ(reg_->GetValue(key_, "a", &value), 0u);
  EXPECT_EQ(reg_->GetValue(key_, "b", &value), kp::kErrorFileNotFound);
}

// Real processes: each adds 1 to a counter 200 times in a read-modify-write transaction.
TEST_F(RegistryTest, ConcurrentReadModifyWritesLoseNothing) {
  // 6 processes × 200 rounds, so the counter must end at 1200.
  constexpr int kProcesses = 6;
  constexpr int kRounds = 200;
  ASSERT_EQ(reg_->SetValue(key_, "Counter", kp::RegistryValue::Dword(0)), 0u);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      auto reg = kp::Registry::ForMachine();  // the child's own connection
      kp::RegistryKey key;
      if (!reg || reg->OpenKey(kp::kHkeyLocalMachine, "Software\\Test", &key) != 0) ::_exit(2);
      for (int i = 0; i < kRounds; ++i) {
        // Each round reads, adds 1 and writes inside one transaction. If transactions did not keep
        // other processes out between the read and the write, two processes would read the same
        // count and an increment would be lost.
        kp::Registry::Transaction tx(*reg);
        kp::RegistryValue value;
        // Exit codes 2 to 5 tell which step failed; the parent checks only for 0.
        if (tx.status() != 0 || reg->GetValue(key, "Counter", &value) != 0) ::_exit(3);
        const uint32_t next = value.AsDword().value_or(0) + 1;
        if (reg->SetValue(key, "Counter", kp::RegistryValue::Dword(next)) != 0) ::_exit(4);
        if (tx.Commit() != 0) ::_exit(5);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  kp::RegistryValue value;
  ASSERT_EQ(reg_->GetValue(key_, "Counter", &value), 0u);
  EXPECT_EQ(value.AsDword(), uint32_t{kProcesses * kRounds});
}

// A registry.db cut short or overwritten in the middle: a clear error in every process that
// opens it, and the file stays exactly as it was.
TEST_F(RegistryTest, ADamagedFileIsRefusedAndNotWritten) {
  // Eight 64 KiB values make the file larger than 300000 bytes, so there are pages past byte 12288
  // to damage and cutting it in half removes real data.
  const std::vector<uint8_t> big(64 * 1024, 0x5A);
  for (int i = 0; i < 8; ++i)
    ASSERT_EQ(reg_->SetValue(key_, "v" + std::to_string(i), kp::kRegBinary, big), 0u);
  const fs::path db = machine_ / "registry.db";
  {
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    // The TRUNCATE checkpoint moves every committed page into registry.db and empties the
    // write-ahead log, so the bytes read next are the whole database.
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
  }
  const std::string whole = ReadFile(db);
  ASSERT_GT(whole.size(), 300000u);

  struct Damage {
    const char *what;
    std::string bytes;
  };
  std::string scribbled = whole;
  // Bytes 4096 to 12287 are overwritten with i * 7 cut to a byte, which leaves the first 4096
  // bytes as they were.
  for (size_t i = 4096; i < 3 * 4096; ++i) scribbled[i] = static_cast<char>(i * 7);
  const Damage damages[] = {
      {"truncated", whole.substr(0, whole.size() / 2)}, {"scribbled", scribbled}, {"empty", ""}};
  for (const Damage &d : damages) {
    SCOPED_TRACE(d.what);
    // The damaged bytes replace the file, and the open runs in a new process that has not opened
    // the file before.
    std::ofstream(db, std::ios::binary | std::ios::trunc) << d.bytes;
    const int status = InChild([] {
      uint32_t error = 0;
      auto reg = kp::Registry::ForMachine(&error);
      // Exit 0 only when ForMachine returns null with the bad-database error; 100 means it opened
      // anyway and 1 means a different error.
      return reg ? 100 : static_cast<int>(error == kp::kErrorBadDb ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
    // A byte-for-byte comparison shows the refused open neither repaired nor rewrote the file.
    EXPECT_TRUE(ReadFile(db) == d.bytes) << "the damaged file was changed";
  }
}

}  // namespace
