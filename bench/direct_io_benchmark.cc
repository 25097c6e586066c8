// Direct I/O through the whole chain, SDK -> port monitor (K72PM) -> virtual printer over TCP,
// against its floor measured in the same run: a raw Unix-socket exchange between two processes.
//
// 1. Round trips: a 3-byte K72Sdk_PioPrinterWrite (acknowledged once the line took the bytes),
//    a 4-byte status read (K72Sdk_PioPrinterRead of the answer to a status request written
//    before it, timed alone), and the whole status exchange (write 1D 61 16, read 4), against a
//    35-byte request / 28-byte reply ping-pong. The counter x_floor is each one over the floor.
// 2. A firmware-sized stream: 100 blocks of 4229 bytes, each written and acknowledged, in bytes
//    per second end to end, against the same request/acknowledge stream on a raw socket.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "K72Platform/pipe.h"
#include "K72Platform/tick.h"
#include "K72SDK.h"
#include "bench_chain.h"

namespace {

namespace kp = k72::platform;
using Clock = std::chrono::steady_clock;

constexpr char kPrinter[] = "K-72 Bench";
constexpr size_t kBlockBytes = 4229;
constexpr int kBlocks = 100;

double g_ping_pong_ns = 0;  // the floor of one round trip, from BM_RawSocketPingPong

// A throwaway machine with one K-72 printer on the virtual printer, served by the monitor, and
// one open direct connection to it, for the whole run.
struct Chain {
  Chain() : machine("k72-pio-bench"), printers(machine, kPrinter) {
    if (!printers.ok()) std::abort();
    connection = K72Sdk_PioPrinterOpen(kPrinter, 10000);
    if (connection == nullptr) std::abort();
  }
  ~Chain() { K72Sdk_PioPrinterClose(connection); }
  k72::bench::BenchMachine machine;  // removed after the programs on it are gone
  k72::bench::PrinterChain printers;
  PrinterConnection connection = nullptr;
};

Chain &TheChain() {
  static Chain chain;
  return chain;
}

// A request of request_bytes answered with reply_bytes by a second process, over a Unix socket,
// one at a time; the child reads each whole request before it answers.
class RawPeer {
 public:
  RawPeer(size_t request_bytes, size_t reply_bytes) : request_(request_bytes), reply_(reply_bytes) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pair[0]);
      std::vector<uint8_t> in(request_bytes), out(reply_bytes, 0x06);
      for (;;) {
        size_t got = 0;
        while (got < in.size()) {
          pollfd p{pair[1], POLLIN, 0};
          ::poll(&p, 1, -1);
          const ssize_t n = ::read(pair[1], in.data() + got, in.size() - got);
          if (n <= 0) ::_exit(0);
          got += static_cast<size_t>(n);
        }
        if (::write(pair[1], out.data(), out.size()) != static_cast<ssize_t>(out.size()))
          ::_exit(0);
      }
    }
    ::close(pair[1]);
    fd_ = pair[0];
  }
  ~RawPeer() {
    ::close(fd_);
    ::waitpid(pid_, nullptr, 0);
  }
  void RoundTrip() {
    if (::write(fd_, request_.data(), request_.size()) != static_cast<ssize_t>(request_.size()))
      std::abort();
    size_t got = 0;
    while (got < reply_.size()) {
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, -1);
      const ssize_t n = ::read(fd_, reply_.data() + got, reply_.size() - got);
      if (n <= 0) std::abort();
      got += static_cast<size_t>(n);
    }
  }

 private:
  std::vector<uint8_t> request_;
  std::vector<uint8_t> reply_;
  pid_t pid_ = -1;
  int fd_ = -1;
};

void ReportAgainstFloor(benchmark::State &state, Clock::duration elapsed) {
  const double ns = std::chrono::duration<double, std::nano>(elapsed).count() /
                    static_cast<double>(state.iterations());
  if (g_ping_pong_ns > 0) state.counters["x_floor"] = ns / g_ping_pong_ns;
}

// The floor: a 35-byte request (a 32-byte header and 3 bytes) and its 28-byte reply.
void BM_RawSocketPingPong(benchmark::State &state) {
  RawPeer peer(35, 28);
  const auto start = Clock::now();
  for (auto _ : state) peer.RoundTrip();
  g_ping_pong_ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                   static_cast<double>(state.iterations());
}
BENCHMARK(BM_RawSocketPingPong)->UseRealTime();

// Three bytes to the printer, acknowledged by the monitor once the line took them.
void BM_PioWrite3Bytes(benchmark::State &state) {
  PrinterConnection connection = TheChain().connection;
  static const uint8_t print_mode[] = {0x1B, 0x21, 0x00};
  const auto start = Clock::now();
  for (auto _ : state)
    if (K72Sdk_PioPrinterWrite(connection, print_mode, 3, 1000) != 3) state.SkipWithError("write");
  ReportAgainstFloor(state, Clock::now() - start);
}
BENCHMARK(BM_PioWrite3Bytes)->UseRealTime();

// The 4-byte read of a status answer, timed alone (the request went out before the clock ran).
void BM_PioStatusRead4Bytes(benchmark::State &state) {
  PrinterConnection connection = TheChain().connection;
  static const uint8_t status[] = {0x1D, 0x61, 0x16};
  uint8_t answer[4];
  Clock::duration reads{};
  for (auto _ : state) {
    if (K72Sdk_PioPrinterWrite(connection, status, 3, 1000) != 3) state.SkipWithError("write");
    const auto start = Clock::now();
    const int got = K72Sdk_PioPrinterRead(connection, answer, 4, 1000);
    const auto took = Clock::now() - start;
    reads += took;
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    if (got != 4) state.SkipWithError("read");
  }
  ReportAgainstFloor(state, reads);
}
BENCHMARK(BM_PioStatusRead4Bytes)->UseManualTime();

// The whole exchange the tools make to check a printer: status request out, four bytes back.
void BM_PioStatusExchange(benchmark::State &state) {
  PrinterConnection connection = TheChain().connection;
  static const uint8_t status[] = {0x1D, 0x61, 0x16};
  uint8_t answer[4];
  const auto start = Clock::now();
  for (auto _ : state) {
    if (K72Sdk_PioPrinterWrite(connection, status, 3, 1000) != 3 ||
        K72Sdk_PioPrinterRead(connection, answer, 4, 1000) != 4)
      state.SkipWithError("exchange");
  }
  ReportAgainstFloor(state, Clock::now() - start);
}
BENCHMARK(BM_PioStatusExchange)->UseRealTime();

// The stream floor: 100 requests of a 32-byte header and 4229 bytes, each answered with 28.
void BM_RawSocketStream(benchmark::State &state) {
  RawPeer peer(32 + kBlockBytes, 28);
  for (auto _ : state)
    for (int block = 0; block < kBlocks; ++block) peer.RoundTrip();
  state.SetBytesProcessed(state.iterations() * kBlocks * static_cast<int64_t>(kBlockBytes));
}
BENCHMARK(BM_RawSocketStream)->UseRealTime()->Unit(benchmark::kMillisecond);

// A firmware-sized upload: 100 blocks of 4229 bytes of data pieces (1B CD count F7 ...), each
// written and acknowledged before the next, as the upload tool sends them.
void BM_PioFirmwareStream(benchmark::State &state) {
  PrinterConnection connection = TheChain().connection;
  std::vector<uint8_t> block;
  while (block.size() + 259 <= kBlockBytes) {
    block.insert(block.end(), {0x1B, 0xCD, 0xFF, 0xF7});
    block.insert(block.end(), 255, 0x5A);
  }
  const size_t rest = kBlockBytes - block.size() - 4;
  block.insert(block.end(), {0x1B, 0xCD, static_cast<uint8_t>(rest), 0xF7});
  block.insert(block.end(), rest, 0xA5);
  for (auto _ : state)
    for (int i = 0; i < kBlocks; ++i)
      if (K72Sdk_PioPrinterWrite(connection, block.data(), kBlockBytes, 15000) !=
          static_cast<int>(kBlockBytes))
        state.SkipWithError("block");
  state.SetBytesProcessed(state.iterations() * kBlocks * static_cast<int64_t>(kBlockBytes));
}
BENCHMARK(BM_PioFirmwareStream)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
