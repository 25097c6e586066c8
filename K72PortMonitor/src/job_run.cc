#include "job_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "K72Platform/last_error.h"
#include "job_name.h"
#include "log.h"
#include "status_records.h"

namespace k72::monitor {
namespace {

namespace kp = k72::platform;

constexpr uint8_t kStatusAfterJob[] = {0x1D, 0x61, 0x02};
constexpr uint8_t kPowerOn = 0x80;
constexpr uint8_t kPrintoutIncomplete = 0x08;

}  // namespace

std::unique_ptr<JobRun> JobRun::TakeNext(kp::SpoolerBackend &spooler, const std::string &port,
                                         const std::vector<std::string> &printers, DeviceLink &link,
                                         uint32_t *error) {
  if (error) *error = 0;
  if (!link.connected()) return nullptr;
  kp::DespoolJob job;
  if (!spooler.TakeNextJob(port, &job)) {
    const uint32_t code = kp::LastError();
    if (code != kp::kErrorNoMoreItems && error) *error = code;
    return nullptr;
  }
  const int fd = ::open(job.spoolFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Log("port %s: job %u '%s' cannot be read (%s); it is dropped", port.c_str(), job.id,
        job.document.c_str(), std::strerror(errno));
    spooler.FinishJob(job.id);
    return nullptr;
  }
  const uint64_t start = link.flushed() + link.pending_output();
  return std::unique_ptr<JobRun>(
      new JobRun(spooler, std::move(job), port, printers, fd, link.generation(), start));
}

JobRun::JobRun(kp::SpoolerBackend &spooler, kp::DespoolJob job, std::string port,
               std::vector<std::string> printers, int fd, uint64_t generation, uint64_t start)
    : spooler_(spooler),
      job_(std::move(job)),
      port_(std::move(port)),
      printers_(std::move(printers)),
      number_(JobNumberOf(job_.document)),
      fd_(fd),
      generation_(generation),
      start_(start) {
  Log("port %s: job %u '%s' of '%s' (%llu bytes) is printing", port_.c_str(), job_.id,
      job_.document.c_str(), job_.printerName.c_str(), static_cast<unsigned long long>(job_.size));
  if (number_) AddJobBits(job_.printerName, *number_, kJobPrinting);
}

JobRun::~JobRun() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<JobRun::Clock::time_point> JobRun::next_event() const {
  if (phase_ == Phase::kConfirming) return confirm_deadline_;
  if (phase_ == Phase::kReleasing) return next_release_;
  return std::nullopt;
}

bool JobRun::Cancelled() {
  if (spooler_.SetJobStatus(job_.id, kp::kJobStatusPrinting)) return false;
  return kp::LastError() == kp::kErrorPrintCancelled;
}

void JobRun::Advance(DeviceLink &link, Clock::time_point now) {
  if (phase_ == Phase::kDone) return;
  if (phase_ == Phase::kReleasing) {
    if (now >= next_release_) TryRelease();
    return;
  }
  const bool line_lost = !link.connected() || link.generation() != generation_;

  if (phase_ == Phase::kSending) {
    if (line_lost) return Release("the printer went away while it was sent");
    uint8_t piece[64u << 10];
    while (!end_of_file_ && link.output_room() > 0) {
      const ssize_t n = ::read(fd_, piece, std::min(sizeof piece, link.output_room()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Release("its spool file cannot be read");
      if (n == 0) {
        end_of_file_ = true;
        break;
      }
      link.Queue(std::span<const uint8_t>(piece, static_cast<size_t>(n)));
      sent_ += static_cast<uint64_t>(n);
      if (sent_ >= next_cancel_check_) {
        next_cancel_check_ = sent_ + kCancelCheckBytes;
        if (Cancelled()) {
          link.DiscardOutput();
          return Finish("was cancelled", "cancelled");
        }
      }
    }
    if (!end_of_file_ || link.pending_output() > 0) return;
    if (!number_) return Finish("is printed (no job number to confirm)", "printed");
    AddJobBits(job_.printerName, *number_, kJobPrinted);
    // The first answer after this request is the printer's word on the job.
    link.received().Clear();
    link.Queue(kStatusAfterJob);
    phase_ = Phase::kConfirming;
    confirm_deadline_ = now + kConfirmLimit;
    return;
  }

  // Confirming.
  if (line_lost) {
    // A line that died before the printer took a byte of the job (one the printer closed at
    // once, serving another host) printed nothing: the job waits for the next connection.
    if (link.accepted_through(generation_) <= start_)
      return Release("the line died before the printer took any of its bytes");
    return Finish("is printed; the printer went away before it confirmed the job",
                  "printed, not confirmed: the printer went away before it confirmed the job");
  }
  ByteQueue &received = link.received();
  if (received.size() >= 4) {
    uint8_t status[4];
    std::copy_n(received.Front().begin(), 4, status);
    received.Consume(4);
    StoreStatus(printers_, std::span<const uint8_t, 4>(status, 4));
    if ((status[0] & kPowerOn) && !(status[0] & kPrintoutIncomplete)) {
      AddJobBits(job_.printerName, *number_, kJobConfirmed);
      return Finish("is confirmed by the printer", "confirmed");
    }
    const char *why = (status[0] & kPowerOn) ? "printout incomplete" : "power off";
    char text[96];
    std::snprintf(text, sizeof text,
                  "is not confirmed: the printer reports %02X %02X %02X %02X (%s)", status[0],
                  status[1], status[2], status[3], why);
    const std::string outcome = std::string("printed, not confirmed: the printer reports ") + why;
    return Finish(text, outcome.c_str());
  }
  if (now >= confirm_deadline_)
    return Finish("is printed; the printer did not confirm it",
                  "printed, not confirmed: no answer from the printer");
}

void JobRun::Release(const char *why) {
  Log("port %s: job %u '%s' goes back to the queue: %s", port_.c_str(), job_.id,
      job_.document.c_str(), why);
  release_why_ = why;
  phase_ = Phase::kReleasing;
  TryRelease();
}

bool JobRun::TryRelease() {
  if (!spooler_.ReleaseJob(job_.id, 0)) {
    const uint32_t code = kp::LastError();
    if (code != kp::kErrorPrintCancelled) {
      if (code != release_error_)
        Log("port %s: job %u cannot go back yet (%s); trying again", port_.c_str(), job_.id,
            ErrorWords(code).c_str());
      release_error_ = code;
      next_release_ = Clock::now() + kReleaseRetry;
      return false;
    }
    outcome_ = Describe() + "cancelled";
  } else {
    outcome_ = Describe() + "waits again in the queue: " + release_why_;
  }
  phase_ = Phase::kDone;
  return true;
}

void JobRun::Finish(const char *how, const char *outcome) {
  Log("port %s: job %u '%s' %s", port_.c_str(), job_.id, job_.document.c_str(), how);
  if (!spooler_.FinishJob(job_.id) && kp::LastError() != kp::kErrorInvalidParameter)
    Log("port %s: job %u could not leave the queue (%s)", port_.c_str(), job_.id,
        ErrorWords(kp::LastError()).c_str());
  outcome_ = Describe() + outcome;
  phase_ = Phase::kDone;
}

std::string JobRun::Describe() const {
  return "job " + std::to_string(job_.id) + " '" + job_.document + "' of '" + job_.printerName +
         "': ";
}

void JobRun::Abandon() {
  if (phase_ == Phase::kSending) {
    Release("the port monitor stops");
  } else if (phase_ == Phase::kConfirming) {
    Finish("is printed; the port monitor stopped before the printer confirmed it",
           "printed, not confirmed: the port monitor stopped");
  }
}

}  // namespace k72::monitor
