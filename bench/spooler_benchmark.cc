// Spooling a 1 KiB RAW job through the local spooler (start, write, end), against writing the
// same bytes as a file (create, write, close, rename) in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "K72Platform/spooler.h"
#include "bench_machine.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;

namespace {

constexpr const char *kPrinter = "K-72 Bench";

// One temporary machine with one printer for the whole run.
class SpoolerMachine {
 public:
  static SpoolerMachine &Get() {
    static SpoolerMachine machine;
    return machine;
  }
  const fs::path &root() const { return machine_.root(); }
  bool ok() const { return ok_; }

  // Drops the queued jobs so every benchmark starts from an empty queue.
  void Purge() {
    K72PrinterHandle *printer = kp::OpenPrinter(kPrinter, kp::kPrinterAllAccess);
    if (printer) {
      kp::ControlPrinter(printer, kp::kPrinterControlPurge);
      kp::ClosePrinter(printer);
    }
  }

 private:
  SpoolerMachine() : machine_("k72-bench") {
    ok_ = machine_.ok() && machine_.AddPrinter(kPrinter, "K72-BENCH", "");
    if (ok_) fs::create_directories(root() / "plain");
  }

  k72::bench::BenchMachine machine_;
  bool ok_ = false;
};

const std::vector<uint8_t> &Job() {
  static const std::vector<uint8_t> job = [] {
    std::vector<uint8_t> bytes(1024);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    return bytes;
  }();
  return job;
}

// One complete job of Job()'s bytes on an open printer; false when a step fails.
bool SpoolJob(K72PrinterHandle *printer) {
  uint32_t written = 0;
  return kp::StartDocPrinter(printer, "K72-SDK-DOCUMENT [01]", "RAW") != 0 &&
         kp::WritePrinter(printer, Job(), &written) && kp::EndDocPrinter(printer);
}

void Count(benchmark::State &state) {
  state.counters["jobs/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One printer handle, as a despooled application keeps it; one job per iteration.
void BM_LocalSpoolerJob(benchmark::State &state) {
  SpoolerMachine &machine = SpoolerMachine::Get();
  if (!machine.ok()) return state.SkipWithError("no machine");
  machine.Purge();
  K72PrinterHandle *printer = kp::OpenPrinter(kPrinter, kp::kPrinterAllAccess);
  for (auto _ : state) {
    if (!SpoolJob(printer)) {
      state.SkipWithError("spooling failed");
      break;
    }
  }
  kp::ClosePrinter(printer);
  Count(state);
  machine.Purge();
}
BENCHMARK(BM_LocalSpoolerJob)->UseRealTime();

// As the SDK prints: every job opens and closes its own printer handle.
void BM_LocalSpoolerJobWithOpen(benchmark::State &state) {
  SpoolerMachine &machine = SpoolerMachine::Get();
  if (!machine.ok()) return state.SkipWithError("no machine");
  machine.Purge();
  for (auto _ : state) {
    K72PrinterHandle *printer = kp::OpenPrinter(kPrinter, kp::kPrinterAllAccess);
    if (printer == nullptr || !SpoolJob(printer)) {
      state.SkipWithError("spooling failed");
      break;
    }
    kp::ClosePrinter(printer);
  }
  Count(state);
  machine.Purge();
}
BENCHMARK(BM_LocalSpoolerJobWithOpen)->UseRealTime();

// The floor: the same bytes as a file of their own, created, written, closed and renamed.
void BM_PlainFileJob(benchmark::State &state) {
  SpoolerMachine &machine = SpoolerMachine::Get();
  if (!machine.ok()) return state.SkipWithError("no machine");
  const fs::path folder = machine.root() / "plain";
  uint64_t n = 0;
  for (auto _ : state) {
    const std::string temp = (folder / ("job.tmp")).string();
    const std::string done = (folder / (std::to_string(++n) + ".spl")).string();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    if (fd < 0 || ::write(fd, Job().data(), Job().size()) != static_cast<ssize_t>(Job().size()) ||
        ::close(fd) != 0 || ::rename(temp.c_str(), done.c_str()) != 0) {
      state.SkipWithError("file write failed");
      break;
    }
  }
  Count(state);
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
}
BENCHMARK(BM_PlainFileJob)->UseRealTime();

}  // namespace

namespace {

// The status record's read-modify-write without the global lock, in two calls as the toolbox
// makes it (read, then write) and as one transaction: the floor under the locked figure.
void BM_PrinterDataReadThenWrite(benchmark::State &state) {
  SpoolerMachine &machine = SpoolerMachine::Get();
  if (!machine.ok()) return state.SkipWithError("no machine");
  K72PrinterHandle *printer = kp::OpenPrinter(kPrinter, kp::kPrinterAllAccess);
  kp::RegistryValue record = kp::RegistryValue::Binary(std::vector<uint8_t>(164, 0));
  kp::SetPrinterData(printer, "K72-DRIVER", "K72-STATUS", record);
  for (auto _ : state) {
    if (kp::GetPrinterData(printer, "K72-DRIVER", "K72-STATUS", &record) != 0) break;
    ++record.data[12];
    if (kp::SetPrinterData(printer, "K72-DRIVER", "K72-STATUS", record) != 0) break;
  }
  kp::ClosePrinter(printer);
  state.counters["rmw/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrinterDataReadThenWrite)->UseRealTime();

void BM_PrinterDataUpdate(benchmark::State &state) {
  SpoolerMachine &machine = SpoolerMachine::Get();
  if (!machine.ok()) return state.SkipWithError("no machine");
  K72PrinterHandle *printer = kp::OpenPrinter(kPrinter, kp::kPrinterAllAccess);
  for (auto _ : state) {
    const uint32_t code = kp::UpdatePrinterData(
        printer, "K72-DRIVER", "K72-STATUS", [](kp::RegistryValue *value, bool) {
          if (value->data.size() != 164)
            *value = kp::RegistryValue::Binary(std::vector<uint8_t>(164));
          ++value->data[12];
          return true;
        });
    if (code != 0) break;
  }
  kp::ClosePrinter(printer);
  state.counters["rmw/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrinterDataUpdate)->UseRealTime();

}  // namespace
