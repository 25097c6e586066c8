// The speed test against a virtual printer that moves its paper at the test's speed: a 2 m run
// at 240 mm/s (the tool's top speed), through the SDK, the port monitor and the printer as real
// processes.
//
// It reports
// - the achieved paper speed: the paper the printer moved for the run's tickets over the time
//   from the first ticket's write until the printer had printed the last one (a status request,
//   which the printer answers only after everything before it is printed), as a ratio to the
//   chosen speed; the same for the nominal 2 m over that time;
// - when the run itself ended (its completion text), against length / speed;
// - per ticket: our part (building the bytes, the write until the monitor acknowledged them)
//   against the printer's part (the ticket's paper at the chosen speed).
//
//   K72SpeedTestBench [TICKET_FOLDER]      (the tickets come out there as PNG pictures)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "K72SDK.h"
#include "bench_chain.h"
#include "speed_test_run.h"
#include "speed_test_tickets.h"

namespace {

namespace st = k72::speedtest;
using Clock = std::chrono::steady_clock;

constexpr char kPrinter[] = "K-72 Bench";
constexpr int32_t kSpeed = 240;   // mm/s
constexpr int32_t kLength = 200;  // cm
constexpr double kRowsPerMm = 8;

// Records when the run reached its points; never asks for a stop until the run completed.
class TimedProgress : public st::SpeedTestProgress {
 public:
  void SetTitle(const std::string &) override {}
  void SetPhaseText(int, const std::string &) override {}
  void SetPhaseActive(int phase) override {
    if (phase == st::kPhasePrint) print_phase = Clock::now();
  }
  void SetPhaseDone(int) override {}
  void SetPhaseProgress(int, int) override {}
  void SetPhaseBusy(bool) override {}
  void SetStatusText(const std::string &text) override {
    if (text == "\nPRINT SPEED TEST COMPLETED") completed = Clock::now();
  }
  void SetReturnValue(int32_t value) override { result = value; }
  void ThreadHasError(const std::string &text) override {
    std::fprintf(stderr, "speed test failed: %s\n", text.c_str());
    stop = true;
  }
  void ThreadIsCompleted() override { stop = true; }
  bool StopRequested() override { return stop; }
  void WorkerFinished() override {}

  Clock::time_point print_phase{}, completed{};
  int32_t result = 0;
  bool stop = false;
};

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Watches the printer through its control socket ("status" every 2 ms): when its paper first
// moved, when it last moved, and how long it stood still in between.
class PaperWatch {
 public:
  explicit PaperWatch(const std::string &socket_path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    if (::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) std::abort();
    thread_ = std::thread([this] { Watch(); });
  }
  ~PaperWatch() {
    Stop();
    ::close(fd_);
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  Clock::time_point first_busy{}, last_busy{};
  Clock::duration idle{};  // still between first_busy and last_busy

 private:
  bool Busy() {
    static const char request[] = "status\n";
    if (::send(fd_, request, sizeof request - 1, MSG_NOSIGNAL) < 0) std::abort();
    std::string reply;
    while (reply.find('\n') == std::string::npos) {
      char buffer[1024];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) std::abort();
      reply.append(buffer, static_cast<size_t>(n));
    }
    return reply.find(" busy=yes") != std::string::npos;
  }
  void Watch() {
    bool was_busy = false;
    Clock::time_point idle_since{};
    while (!stop_) {
      const bool busy = Busy();
      const Clock::time_point now = Clock::now();
      if (busy) {
        if (first_busy == Clock::time_point{}) first_busy = now;
        if (!was_busy && idle_since != Clock::time_point{}) idle += now - idle_since;
        last_busy = now;
      } else if (was_busy) {
        idle_since = now;
      }
      was_busy = busy;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  int fd_ = -1;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// The dot rows a ticket moves the paper: 24 a line feed (12 x 24 print mode, pitch 0) and the
// closing feed of 10 rows, as the printer counts them. Every 0A byte is a line feed but the
// closing feed's distance (1B 4A 0A).
double TicketMm(const std::vector<uint8_t> &ticket) {
  const auto feeds = std::count(ticket.begin(), ticket.end(), uint8_t{0x0A}) - 1;
  return (24.0 * static_cast<double>(feeds) + 10) / kRowsPerMm;
}

}  // namespace

int main(int argc, char **argv) {
  const std::filesystem::path tickets =
      argc > 1 ? std::filesystem::path(argv[1])
               : std::filesystem::temp_directory_path() / "k72-speed-test-tickets";
  std::filesystem::create_directories(tickets);
  k72::bench::BenchMachine machine("k72-speed-bench");
  if (!machine.ok()) return 1;

  const std::string control = (machine.root() / "printer-control.sock").string();
  k72::bench::PrinterChain chain(machine, kPrinter,
                                 {"--speed", std::to_string(kSpeed), "--output", tickets.string(),
                                  "--control", "unix:" + control});
  if (!chain.ok()) return 1;

  PaperWatch watch(control);
  TimedProgress progress;
  std::mutex mutex;
  std::vector<st::TicketTiming> timings;
  Clock::time_point first_write{};
  st::RunOptions options;
  options.on_ticket = [&](const st::TicketTiming &timing) {
    std::lock_guard lock(mutex);
    if (timings.empty()) first_write = Clock::now() - std::chrono::nanoseconds(timing.write_ns);
    timings.push_back(timing);
  };
  SpeedTestParameters parameters{kSpeed, kLength, 0};
  const Clock::time_point start = Clock::now();
  st::RunSpeedTest(kPrinter, &parameters, progress, options);
  if (progress.result != 1) return 1;

  // The printer answers this status request only after everything sent before it is printed.
  PrinterConnection connection = K72Sdk_PioPrinterOpen(kPrinter, 5000);
  static const uint8_t request[] = {0x1D, 0x61, 0x02};
  uint8_t answer[4];
  if (connection == nullptr || K72Sdk_PioPrinterWrite(connection, request, 3, 5000) != 3 ||
      K72Sdk_PioPrinterRead(connection, answer, 4, 30000) != 4)
    return 1;
  K72Sdk_PioPrinterClose(connection);
  watch.Stop();
  const Clock::time_point printed = watch.last_busy;

  double paper_mm = 0;
  std::vector<double> build_ms, write_ms;
  for (const st::TicketTiming &timing : timings) {
    paper_mm +=
        TicketMm(st::BuildTicket(st::TicketType::kStandard, kSpeed, timing.printed_cm, nullptr));
    build_ms.push_back(timing.build_ns / 1e6);
    write_ms.push_back(timing.write_ns / 1e6);
  }
  const double printing_s = Ms(printed - first_write) / 1000;
  const double nominal_s = kLength * 10.0 / kSpeed;
  const double ticket_printer_ms = paper_mm / static_cast<double>(timings.size()) / kSpeed * 1000;

  std::printf("speed test: %zu standard tickets, %d cm at %d mm/s (nominal %.3f s)\n",
              timings.size(), kLength, kSpeed, nominal_s);
  std::printf("paper moved by the printer     %.1f mm\n", paper_mm);
  std::printf(
      "first ticket written -> printed %.3f s (paper first moved %.1f ms after the "
      "write; stood still %.1f ms in between)\n",
      printing_s, Ms(watch.first_busy - first_write), Ms(watch.idle));
  std::printf("achieved paper speed           %.1f mm/s = %.4f x chosen speed\n",
              paper_mm / printing_s, paper_mm / printing_s / kSpeed);
  std::printf("nominal 2 m over that time     %.4f x chosen speed\n",
              kLength * 10.0 / printing_s / kSpeed);
  std::printf("run start -> printer done      %.3f s (%.4f x length/speed)\n",
              Ms(printed - start) / 1000, Ms(printed - start) / 1000 / nominal_s);
  std::printf(
      "run start -> run completed     %.3f s (%.4f x length/speed; the printer still had "
      "%.3f s to print)\n",
      Ms(progress.completed - start) / 1000, Ms(progress.completed - start) / 1000 / nominal_s,
      Ms(printed - progress.completed) / 1000);
  std::printf(
      "per ticket: ours %.3f ms (building %.3f ms, write %.3f ms, medians) = %.2f %% of "
      "the printer's %.1f ms\n",
      Median(build_ms) + Median(write_ms), Median(build_ms), Median(write_ms),
      100 * (Median(build_ms) + Median(write_ms)) / ticket_printer_ms, ticket_printer_ms);
  std::printf("per ticket: slowest write %.3f ms\n",
              *std::max_element(write_ms.begin(), write_ms.end()));

  std::printf("tickets as pictures in %s:\n", tickets.c_str());
  for (const auto &entry : std::filesystem::directory_iterator(tickets))
    std::printf("  %s\n", entry.path().filename().c_str());
  return 0;
}
