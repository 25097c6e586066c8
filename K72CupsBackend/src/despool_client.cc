/*
 * Hands one print job to the port monitor over a named pipe and turns the monitor's answers into a
 * CUPS backend exit code. Connect opens the pipe, retrying while it is busy. HandOver then writes
 * the request header, the job in "data N" framed chunks and a closing "end", and reads status
 * lines until a final one arrives. Losing the connection before printing starts always ends in
 * RETRY.
 */
#include "despool_client.h"

#include <cups/backend.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/pipe.h"

namespace k72::cups {
namespace {

namespace kp = k72::platform;

// A busy pipe is tried again for this long (the monitor takes its clients one after another).
constexpr auto kBusyLimit = std::chrono::seconds(30);
constexpr uint32_t kOpenWaitMs = 2000;

DespoolOutcome Outcome(int code, std::string message) {
  return {code, std::move(message)};
}

// Retries only while the pipe is busy, every 50 ms, until kBusyLimit has passed. Success or any
// other error returns at once, with that attempt's error left in *error. The INFO line is sent
// once per call.
kp::PipeConnection Connect(const Report &report, uint32_t *error) {
  const auto end = std::chrono::steady_clock::now() + kBusyLimit;
  bool told = false;
  for (;;) {
    kp::PipeConnection pipe = kp::OpenPipe(kp::kDespoolPipeName, kOpenWaitMs);
    *error = kp::LastError();
    // The deadline is checked after an attempt, so at least one open is always tried.
    if (pipe.valid() || *error != kp::kErrorPipeBusy || std::chrono::steady_clock::now() >= end)
      return pipe;
    if (!told) report("INFO: The K-72 port monitor is busy; waiting");
    told = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

DespoolOutcome HandOver(const kp::DespoolRequest &request, int input, const Report &report) {
  uint32_t error = 0;
  kp::DespoolStream stream(Connect(report, &error));
  if (!stream.valid()) {
    if (error == kp::kErrorFileNotFound || error == kp::kErrorPathNotFound)
      return Outcome(CUPS_BACKEND_RETRY, "The K-72 port monitor is not running");
    if (error == kp::kErrorPipeBusy)
      return Outcome(CUPS_BACKEND_RETRY, "The K-72 port monitor stays busy");
    return Outcome(CUPS_BACKEND_RETRY,
                   "The K-72 port monitor cannot be reached (error " + std::to_string(error) + ")");
  }
  const DespoolOutcome lost =
      Outcome(CUPS_BACKEND_RETRY, "The K-72 port monitor went away before the job was sent");

  if (!stream.WriteText(kp::DespoolHeader(request))) return lost;
  std::vector<char> chunk(kp::kDespoolChunkBytes);
  uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(input, chunk.data(), chunk.size());
    // A signal that interrupts read is retried. Any other read error ends the job as FAILED.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      return Outcome(CUPS_BACKEND_FAILED,
                     std::string("The job cannot be read: ") + std::strerror(errno));
    if (n == 0) break;
    // Each chunk carries its byte count so the monitor knows where the raw bytes end. For example,
    // a 100-byte file read in one call sends "data 100\n", then 100 bytes, then "end\n".
    const std::string head = "data " + std::to_string(n) + "\n";
    if (!stream.WriteText(head) || !stream.Write(chunk.data(), static_cast<size_t>(n), 60000))
      return lost;
    total += static_cast<uint64_t>(n);
  }
  if (!stream.WriteText("end\n")) return lost;
  report("DEBUG: " + std::to_string(total) + " bytes handed to the K-72 port monitor");

  std::string line;
  bool printing = false;
  // Waits with no time limit. The loop ends only on a final answer or when a read fails. Unknown
  // lines are logged, cut to 80 characters, and otherwise ignored.
  while (stream.ReadLine(&line, kp::kPipeWaitForever)) {
    if (line == "queued") {
      report("INFO: Waiting for the printer on port " + request.port);
    } else if (line == "printing") {
      printing = true;
      report("INFO: Printing on port " + request.port);
    } else if (line == "printed") {
      return Outcome(CUPS_BACKEND_OK, "Printed on port " + request.port);
    } else if (line.rfind("failed ", 0) == 0) {
      // Drops the "failed " prefix, so the monitor's reason becomes the message.
      return Outcome(CUPS_BACKEND_FAILED, line.substr(7));
    } else if (line.rfind("retry ", 0) == 0) {
      return Outcome(CUPS_BACKEND_RETRY, line.substr(6));
    } else {
      report("DEBUG: unexpected answer from the port monitor: " + line.substr(0, 80));
    }
  }
  // Lost while its bytes went out: sent again, part of it would print twice. The queue stops
  // with the job kept, for someone to look at the printout first.
  if (printing)
    return Outcome(CUPS_BACKEND_FAILED,
                   "The K-72 port monitor went away while the job was printing; check the "
                   "printout before the queue is started again");
  // The connection ended before the monitor reported printing, so the job is offered to CUPS
  // again.
  return lost;
}

}  // namespace k72::cups
