// The cost of a locked read-modify-write of a printer's status record (global lock, read the
// record from the printer data, change one field, write it back, unlock), next to what it is
// built from, measured side by side in one run:
//
// - the same read-modify-write without the lock;
// - the bare flock pair (open, lock, unlock, close) and the platform's named lock pair;
// - a bare SQLite read-modify-write of a 164-byte blob (WAL, synchronous=NORMAL, BEGIN
//   IMMEDIATE), the floor of any record change kept in the registry.
//
//   ./build/bench/K72LockBenchmarks
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "K72Platform/named_lock.h"
#include "K72Platform/spooler.h"
#include "K72TB.h"
#include "bench_machine.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;

namespace {

constexpr const char *kPrinter = "K-72 Bench";

// One machine with one K-72 printer for the whole run, removed at exit.
class LockMachine {
 public:
  LockMachine() : machine_("k72-lockbench") {
    if (!machine_.ok() || !machine_.AddPrinter(kPrinter, "K72-USB001", "tcp:127.0.0.1:9100"))
      std::abort();
    printer_ = kp::OpenPrinter(kPrinter, kp::kPrinterAllAccess);
    if (printer_ == nullptr) std::abort();
  }
  ~LockMachine() { kp::ClosePrinter(printer_); }
  K72PrinterHandle *printer() const { return printer_; }
  const fs::path &root() const { return machine_.root(); }

 private:
  k72::bench::BenchMachine machine_;
  K72PrinterHandle *printer_ = nullptr;
};

LockMachine &Machine() {
  static LockMachine machine;
  return machine;
}

bool StatusRmw(K72PrinterHandle *printer) {
  K72PrinterStatus status;
  if (!K72Tb_RdPrinterStatus(printer, &status, sizeof status, 1, 0)) return false;
  status.driverValue160 += 1;
  return K72Tb_RdPrinterStatus(printer, &status, sizeof status, 0, 1) == 1;
}

void BM_LockedStatusRmw(benchmark::State &state) {
  K72PrinterHandle *printer = Machine().printer();
  for (auto _ : state) {
    K72GlobalLock *lock = K72Tb_MxLockGblMutex();
    if (lock == nullptr || !StatusRmw(printer))
      state.SkipWithError("locked read-modify-write failed");
    K72Tb_MxUnlockGblMutex(lock);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockedStatusRmw)->UseRealTime()->Threads(1)->Threads(4);

void BM_StatusRmwWithoutLock(benchmark::State &state) {
  K72PrinterHandle *printer = Machine().printer();
  for (auto _ : state) {
    if (!StatusRmw(printer)) state.SkipWithError("read-modify-write failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusRmwWithoutLock)->UseRealTime();

void BM_BareFlockPair(benchmark::State &state) {
  const std::string file = (Machine().root() / "lock/bench-bare").string();
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) state.SkipWithError("flock failed");
    ::flock(fd, LOCK_UN);
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareFlockPair)->UseRealTime();

void BM_NamedLockPair(benchmark::State &state) {
  Machine();
  kp::NamedLock lock;
  for (auto _ : state) {
    if (!lock.Lock("Global\\K72GblMutex", 10000)) state.SkipWithError("lock failed");
    lock.Unlock();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NamedLockPair)->UseRealTime();

void BM_BareSqliteRmw(benchmark::State &state) {
  const std::string file = (Machine().root() / "bench-bare.db").string();
  sqlite3 *db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    state.SkipWithError("sqlite open failed");
    return;
  }
  sqlite3_busy_timeout(db, 10000);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE IF NOT EXISTS v(id INTEGER PRIMARY KEY, data BLOB);"
               "INSERT OR IGNORE INTO v VALUES(1, zeroblob(164));",
               nullptr, nullptr, nullptr);
  sqlite3_stmt *select = nullptr;
  sqlite3_stmt *update = nullptr;
  sqlite3_prepare_v2(db, "SELECT data FROM v WHERE id = 1", -1, &select, nullptr);
  sqlite3_prepare_v2(db, "UPDATE v SET data = ?1 WHERE id = 1", -1, &update, nullptr);
  uint8_t record[164];
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (sqlite3_step(select) == SQLITE_ROW && sqlite3_column_bytes(select, 0) == sizeof record)
      std::memcpy(record, sqlite3_column_blob(select, 0), sizeof record);
    sqlite3_reset(select);
    record[160] += 1;
    sqlite3_bind_blob(update, 1, record, sizeof record, SQLITE_STATIC);
    if (sqlite3_step(update) != SQLITE_DONE) state.SkipWithError("update failed");
    sqlite3_reset(update);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(select);
  sqlite3_finalize(update);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareSqliteRmw)->UseRealTime();

}  // namespace
