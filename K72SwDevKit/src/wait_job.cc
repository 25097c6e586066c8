// Waiting for a job number: the status record's job bits, and the printer's queue to tell a job
// that can still get them from one that left it without them.
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/tick.h"
#include "K72SDK.h"
#include "printer_check.h"
#include "status_record.h"

namespace k72::sdk {
namespace {

namespace kp = k72::platform;

constexpr uint32_t kAllJobBits =
    K72_JOB_SPOOLING | K72_JOB_SPOOLED | K72_JOB_PRINTING | K72_JOB_PRINTED | K72_JOB_CONFIRMED;
// Between looks at the record: short against a job that takes a few milliseconds, long enough
// to leave the registry to the monitor.
constexpr uint32_t kLookIntervalMs = 10;

std::optional<uint32_t> JobBits(const char *printerName, uint8_t number) {
  uint32_t bits = 0;
  const bool read = WithStatusRecord(printerName, [&](K72PrinterStatus &record) {
    bits = record.jobStatus[number];
    return false;
  });
  if (!read) return std::nullopt;
  return bits;
}

// Whether a job named "... [NN]" with this number waits in the printer's queue (or is being
// printed, or waits for the printer's confirmation: the monitor keeps it queued until then).
std::optional<bool> Queued(const char *printerName, uint8_t number) {
  OpenedPrinter printer(printerName);
  if (!printer) return std::nullopt;
  std::vector<kp::JobInfo> jobs;
  if (!kp::EnumJobs(printer.get(), 0, 0xFFFFFFFFu, &jobs)) return std::nullopt;
  const char suffix[] = {' ', '[', static_cast<char>('0' + number / 10),
                         static_cast<char>('0' + number % 10), ']'};
  const std::string_view tail(suffix, sizeof suffix);
  return std::any_of(jobs.begin(), jobs.end(), [&](const kp::JobInfo &job) {
    return job.document.size() >= tail.size() &&
           std::string_view(job.document).substr(job.document.size() - tail.size()) == tail;
  });
}

enum class Look { kDone, kFailed, kWaiting, kUnreadable };

// The job has the bits, can no longer get them, or may still. The record is read before and
// after the queue: a job the monitor finished between the two reads is judged by the second.
Look LookAt(const char *printerName, uint8_t number, uint32_t wanted) {
  const std::optional<uint32_t> before = JobBits(printerName, number);
  if (!before) return Look::kUnreadable;
  if ((*before & wanted) == wanted) return Look::kDone;
  if (*before == 0) return Look::kFailed;  // never handed out, or handed out anew and reset
  if (*before == K72_JOB_SPOOLING) return Look::kWaiting;  // still being written
  const std::optional<bool> queued = Queued(printerName, number);
  if (!queued) return Look::kUnreadable;
  const std::optional<uint32_t> after = JobBits(printerName, number);
  if (!after) return Look::kUnreadable;
  if ((*after & wanted) == wanted) return Look::kDone;
  if (*queued || *after != *before) return Look::kWaiting;
  return Look::kFailed;
}

}  // namespace
}  // namespace k72::sdk

extern "C" int K72Sdk_PmWaitJob(const char *printerName, uint8_t jobNumber, uint32_t bits,
                                uint32_t timeoutMs) {
  using namespace k72::sdk;
  if (printerName == nullptr || jobNumber >= K72TB_JOB_NUMBERS || bits == 0 ||
      (bits & ~kAllJobBits) != 0) {
    kp::SetLastError(K72_ERROR_INVALID_PARAMETER);
    return -2;
  }
  try {
    if (!IsK72Printer(printerName)) {
      kp::SetLastError(K72_ERROR_CANTOPEN);
      return -2;
    }
    const uint32_t start = kp::TickCount();
    for (;;) {
      switch (LookAt(printerName, jobNumber, bits)) {
        case Look::kDone:
          return 1;
        case Look::kFailed:
          kp::SetLastError(K72_ERROR_JOB_FAILED);
          return -1;
        case Look::kUnreadable:
          kp::SetLastError(K72_ERROR_CANTOPEN);
          return -2;
        case Look::kWaiting:
          break;
      }
      const uint32_t waited = kp::TickCount() - start;
      if (waited >= timeoutMs) {
        kp::SetLastError(K72_ERROR_JOB_TIMEOUT);
        return 0;
      }
      kp::SleepMs(std::min(kLookIntervalMs, timeoutMs - waited));
    }
  } catch (...) {
    kp::SetLastError(K72_ERROR_CANTOPEN);
    return -2;
  }
}
