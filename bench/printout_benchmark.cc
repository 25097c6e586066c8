// The longest self-test printout: the index of wide character set 3 (8192 lines, 8194 spooler
// writes) spooled on the local spooler with K72Sdk_PsPrintoutWideCharset. The floor is writing
// the same bytes to a plain file in the same 8194 pieces (open, 8194 writes, close), measured in
// the same iterations; "ratio" is printout time over file time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "K72Platform/spooler.h"
#include "K72SDK.h"
#include "bench_machine.h"

namespace {

namespace kp = k72::platform;
using Clock = std::chrono::steady_clock;

constexpr char kPrinter[] = "K-72 Bench";
constexpr char kPort[] = "K72PORT1";
constexpr int kWideSet = 3;
constexpr size_t kIndexLines = 8192;
constexpr size_t kIndexLineBytes = 69;
// Print mode 1, the star line, 50 line feeds, wide character set 7.
constexpr size_t kClosingBytes = 3 + 39 + 3 + 6;

// A throwaway machine with one K-72 printer for the whole run.
struct PrintoutMachine {
  PrintoutMachine() : machine("k72-printout-bench") {
    spooler = kp::MachineSpooler();
    if (!machine.ok() || !spooler || !machine.AddPrinter(kPrinter, kPort, "tcp:127.0.0.1:9"))
      std::abort();
  }

  // Takes the oldest job as the port monitor would and returns its bytes.
  std::vector<uint8_t> TakeJob() {
    kp::DespoolJob job;
    if (!spooler->TakeNextJob(kPort, &job)) return {};
    std::ifstream in(job.spoolFile, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    spooler->FinishJob(job.id);
    return bytes;
  }

  k72::bench::BenchMachine machine;
  std::shared_ptr<kp::SpoolerBackend> spooler;
};

PrintoutMachine &Machine() {
  static PrintoutMachine machine;
  return machine;
}

// The pieces the printout writes: the header, one per line, the closing.
std::vector<std::vector<uint8_t>> IndexPieces() {
  if (K72Sdk_PsPrintoutWideCharset(kPrinter, kWideSet, 1, 1) != 1) return {};
  const std::vector<uint8_t> job = Machine().TakeJob();
  if (job.size() <= kIndexLines * kIndexLineBytes + kClosingBytes) return {};
  const size_t header = job.size() - kIndexLines * kIndexLineBytes - kClosingBytes;
  std::vector<std::vector<uint8_t>> pieces;
  auto cut = [&](size_t from, size_t size) {
    pieces.emplace_back(job.begin() + static_cast<long>(from),
                        job.begin() + static_cast<long>(from + size));
  };
  cut(0, header);
  for (size_t line = 0; line < kIndexLines; ++line)
    cut(header + line * kIndexLineBytes, kIndexLineBytes);
  cut(job.size() - kClosingBytes, kClosingBytes);
  return pieces;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_WideIndexPrintoutAgainstAFile(benchmark::State &state) {
  Machine();
  const std::vector<std::vector<uint8_t>> pieces = IndexPieces();
  if (pieces.size() != kIndexLines + 2) {
    state.SkipWithError("the index printout could not be spooled");
    return;
  }
  const std::string file = (Machine().machine.root() / "index.bin").string();
  double printout_s = 0, file_s = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (K72Sdk_PsPrintoutWideCharset(kPrinter, kWideSet, 1, 1) != 1) {
      state.SkipWithError("printout failed");
      break;
    }
    const Clock::time_point printed = Clock::now();
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    for (const std::vector<uint8_t> &piece : pieces)
      if (::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size()))
        state.SkipWithError("file write failed");
    ::close(fd);
    const Clock::time_point written = Clock::now();
    state.SetIterationTime(Seconds(printed - start));
    printout_s += Seconds(printed - start);
    file_s += Seconds(written - printed);
    state.PauseTiming();
    Machine().TakeJob();  // the queue stays empty between iterations
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["printout_ms"] = 1000 * printout_s / n;
    state.counters["file_ms"] = 1000 * file_s / n;
    state.counters["ratio"] = file_s > 0 ? printout_s / file_s : 0;
    state.counters["writes"] = static_cast<double>(pieces.size());
  }
}
BENCHMARK(BM_WideIndexPrintoutAgainstAFile)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
