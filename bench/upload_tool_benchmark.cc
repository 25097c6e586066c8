// A 100-sector firmware upload as the upload tool makes it, through the whole chain (toolbox
// session -> SDK direct I/O -> port monitor K72PM -> virtual printer over TCP, no paper speed),
// against two references measured or computed in the same run:
//
//   BM_RawAckStream           the floor: the same blocks as requests of a 32-byte header plus the
//                             block, each answered with 28 bytes by a second process over a Unix
//                             socket, one at a time (MB/s)
//   BM_FirmwareUploadBlocks   the upload's block loop: read-clear, write with a 15 s time-out,
//                             wait for the acknowledgement, for every block the session hands
//                             out (MB/s; counters: x_floor = this time over the floor's,
//                             serial_s = what the same bytes need at 115200 baud 8N1,
//                             x_serial = serial_s over this time)
//   BM_FirmwareUploadWorker   the whole worker under the terminal front end, its fixed pauses
//                             included (500 ms connection check, 1000 ms after closing, up to
//                             1000 ms before reporting completion)
//
//   K72UploadToolBenchmarks --benchmark_min_time=3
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
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "K72Platform/tick.h"
#include "K72SDK.h"
#include "K72TB.h"
#include "K72TB2.h"
#include "bench_chain.h"
#include "upload_tool_workers.h"

namespace {

namespace kp = k72::platform;
using Clock = std::chrono::steady_clock;

constexpr char kPrinter[] = "K-72 Upload Bench";
constexpr size_t kSectors = 100;
constexpr double kSerialBitsPerByte = 10;  // start bit, 8 data bits, stop bit
constexpr double kSerialBaud = 115200;

double g_floor_seconds = 0;  // one pass of the raw stream, from BM_RawAckStream

std::string HexRecord(uint8_t type, uint16_t address, const uint8_t *data, size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::vector<uint8_t> raw = {static_cast<uint8_t>(size), static_cast<uint8_t>(address >> 8),
                              static_cast<uint8_t>(address), type};
  raw.insert(raw.end(), data, data + size);
  uint8_t sum = 0;
  for (uint8_t byte : raw) sum = static_cast<uint8_t>(sum + byte);
  raw.push_back(static_cast<uint8_t>(-sum));
  std::string line = ":";
  for (uint8_t byte : raw) {
    line += kDigits[byte >> 4];
    line += kDigits[byte & 15];
  }
  return line + "\r\n";
}

// The machine, a virtual printer with a flash file, the monitor, and the firmware file.
struct Chain {
  Chain()
      : machine("k72-upload-bench"),
        printers(machine, kPrinter, {"--flash", (machine.root() / "flash.bin").string()}) {
    if (!printers.ok()) std::abort();

    // 100 sectors of random bytes in Intel HEX with extended address records.
    std::vector<uint8_t> image(kSectors * 4096);
    std::mt19937 random(72);
    for (uint8_t &byte : image) byte = static_cast<uint8_t>(random());
    std::string hex;
    for (size_t a = 0; a < image.size(); a += 32) {
      if (a % 0x10000 == 0) {
        const uint8_t upper[2] = {0, static_cast<uint8_t>(a >> 16)};
        hex += HexRecord(4, 0, upper, 2);
      }
      hex += HexRecord(0, static_cast<uint16_t>(a), image.data() + a, 32);
    }
    hex += HexRecord(1, 0, nullptr, 0);
    firmware = (machine.root() / "bench.K72FW").string();
    std::ofstream(firmware, std::ios::binary) << hex;

    // The stream the upload sends, for the floor and the serial figure.
    K72UploadSession *session = K72Tb_UfStartFirmwareUpload(3000, firmware.c_str());
    if (session == nullptr) std::abort();
    uint8_t *piece = nullptr;
    uint16_t length = 0;
    for (int32_t first = 1; K72Tb_UfGetFirmwareData(session, first, &piece, &length); first = 0)
      blocks.emplace_back(piece, piece + length);
    K72Tb_UfEndFirmwareUpload(session);
    for (const auto &block : blocks) stream_bytes += block.size();
  }
  k72::bench::BenchMachine machine;  // removed after the programs on it are gone
  k72::bench::PrinterChain printers;
  std::string firmware;
  std::vector<std::vector<uint8_t>> blocks;
  size_t stream_bytes = 0;
};

Chain &TheChain() {
  static Chain chain;
  return chain;
}

// A second process that reads each request (32-byte header and the block) whole and answers
// with 28 bytes.
class RawPeer {
 public:
  RawPeer() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pair[0]);
      std::vector<uint8_t> in(65536), out(28, 0x06);
      for (;;) {
        uint8_t header[32];
        if (!ReadAll(pair[1], header, sizeof header)) ::_exit(0);
        uint32_t size = 0;
        std::memcpy(&size, header, 4);
        if (!ReadAll(pair[1], in.data(), size)) ::_exit(0);
        if (::write(pair[1], out.data(), out.size()) != 28) ::_exit(0);
      }
    }
    ::close(pair[1]);
    fd_ = pair[0];
  }
  ~RawPeer() {
    ::close(fd_);
    ::waitpid(pid_, nullptr, 0);
  }
  void Send(const std::vector<uint8_t> &block) {
    std::vector<uint8_t> request(32 + block.size());
    const auto size = static_cast<uint32_t>(block.size());
    std::memcpy(request.data(), &size, 4);
    std::memcpy(request.data() + 32, block.data(), block.size());
    if (::write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
      std::abort();
    uint8_t reply[28];
    if (!ReadAll(fd_, reply, sizeof reply)) std::abort();
  }

 private:
  static bool ReadAll(int fd, uint8_t *to, size_t size) {
    for (size_t got = 0; got < size;) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, -1);
      const ssize_t n = ::read(fd, to + got, size - got);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  }
  pid_t pid_ = -1;
  int fd_ = -1;
};

void BM_RawAckStream(benchmark::State &state) {
  Chain &chain = TheChain();
  RawPeer peer;
  const auto start = Clock::now();
  for (auto _ : state)
    for (const auto &block : chain.blocks) peer.Send(block);
  g_floor_seconds = std::chrono::duration<double>(Clock::now() - start).count() /
                    static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(chain.stream_bytes));
}
BENCHMARK(BM_RawAckStream)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FirmwareUploadBlocks(benchmark::State &state) {
  Chain &chain = TheChain();
  PrinterConnection connection = K72Sdk_PioPrinterOpen(kPrinter, 5000);
  if (connection == nullptr) {
    state.SkipWithError("open");
    return;
  }
  const auto start = Clock::now();
  for (auto _ : state) {
    K72UploadSession *session = K72Tb_UfStartFirmwareUpload(3000, chain.firmware.c_str());
    uint8_t *piece = nullptr;
    uint16_t length = 0;
    for (int32_t first = 1; K72Tb_UfGetFirmwareData(session, first, &piece, &length); first = 0) {
      K72Sdk_PioPrinterReadClear(connection);
      if (K72Sdk_PioPrinterWrite(connection, piece, length, 15000) != length)
        state.SkipWithError("block");
    }
    K72Tb_UfEndFirmwareUpload(session);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count() /
                         static_cast<double>(state.iterations());
  K72Sdk_PioPrinterClose(connection);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(chain.stream_bytes));
  const double serial = static_cast<double>(chain.stream_bytes) * kSerialBitsPerByte / kSerialBaud;
  state.counters["stream_bytes"] = static_cast<double>(chain.stream_bytes);
  state.counters["upload_s"] = seconds;
  state.counters["serial_s"] = serial;
  state.counters["x_serial"] = serial / seconds;
  if (g_floor_seconds > 0) state.counters["x_floor"] = seconds / g_floor_seconds;
}
BENCHMARK(BM_FirmwareUploadBlocks)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FirmwareUploadWorker(benchmark::State &state) {
  Chain &chain = TheChain();
  k72::uploadtool::FirmwareUploadParams params{3000, chain.firmware.c_str()};
  const int saved = ::dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDERR_FILENO);
  for (auto _ : state)
    if (K72Tb2_DioDoDialogIo(nullptr, 0, k72::uploadtool::FirmwareUploadWorker, kPrinter, &params,
                             0) != 1)
      state.SkipWithError("worker");
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(null);
}
BENCHMARK(BM_FirmwareUploadWorker)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
