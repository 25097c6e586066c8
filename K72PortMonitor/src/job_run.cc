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
                                         const std::vector<std::string> &printers,
                                         DeviceLink &link) {
  if (!link.connected()) return nullptr;
  kp::DespoolJob job;
  if (!spooler.TakeNextJob(port, &job)) {
    if (kp::LastError() != kp::kErrorNoMoreItems)
      Debug("port %s: no job taken (error %u)", port.c_str(), kp::LastError());
    return nullptr;
  }
  const int fd = ::open(job.spoolFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Log("port %s: job %u '%s' cannot be read (%s); it is dropped", port.c_str(), job.id,
        job.document.c_str(), std::strerror(errno));
    spooler.FinishJob(job.id);
    return nullptr;
  }
  return std::unique_ptr<JobRun>(
      new JobRun(spooler, std::move(job), port, printers, fd, link.generation()));
}

JobRun::JobRun(kp::SpoolerBackend &spooler, kp::DespoolJob job, std::string port,
               std::vector<std::string> printers, int fd, uint64_t generation)
    : spooler_(spooler),
      job_(std::move(job)),
      port_(std::move(port)),
      printers_(std::move(printers)),
      number_(JobNumberOf(job_.document)),
      fd_(fd),
      generation_(generation) {
  Log("port %s: job %u '%s' of '%s' (%llu bytes) is printing", port_.c_str(), job_.id,
      job_.document.c_str(), job_.printerName.c_str(), static_cast<unsigned long long>(job_.size));
  if (number_) AddJobBits(job_.printerName, *number_, kJobPrinting);
}

JobRun::~JobRun() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<JobRun::Clock::time_point> JobRun::next_event() const {
  if (phase_ == Phase::kConfirming) return confirm_deadline_;
  return std::nullopt;
}

bool JobRun::Cancelled() {
  if (spooler_.SetJobStatus(job_.id, kp::kJobStatusPrinting)) return false;
  return kp::LastError() == kp::kErrorPrintCancelled;
}

void JobRun::Advance(DeviceLink &link, Clock::time_point now) {
  if (phase_ == Phase::kDone) return;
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
          return Finish("was cancelled");
        }
      }
    }
    if (!end_of_file_ || link.pending_output() > 0) return;
    if (!number_) return Finish("is printed (no job number to confirm)");
    AddJobBits(job_.printerName, *number_, kJobPrinted);
    // The first answer after this request is the printer's word on the job.
    link.received().Clear();
    link.Queue(kStatusAfterJob);
    phase_ = Phase::kConfirming;
    confirm_deadline_ = now + kConfirmLimit;
    return;
  }

  // Confirming.
  if (line_lost) return Finish("is printed; the printer went away before it confirmed the job");
  ByteQueue &received = link.received();
  if (received.size() >= 4) {
    uint8_t status[4];
    std::copy_n(received.Front().begin(), 4, status);
    received.Consume(4);
    StoreStatus(printers_, std::span<const uint8_t, 4>(status, 4));
    if ((status[0] & kPowerOn) && !(status[0] & kPrintoutIncomplete)) {
      AddJobBits(job_.printerName, *number_, kJobConfirmed);
      return Finish("is confirmed by the printer");
    }
    char text[96];
    std::snprintf(text, sizeof text,
                  "is not confirmed: the printer reports %02X %02X %02X %02X (%s)", status[0],
                  status[1], status[2], status[3],
                  (status[0] & kPowerOn) ? "printout incomplete" : "power off");
    return Finish(text);
  }
  if (now >= confirm_deadline_) return Finish("is printed; the printer did not confirm it");
}

void JobRun::Release(const char *why) {
  Log("port %s: job %u '%s' goes back to the queue: %s", port_.c_str(), job_.id,
      job_.document.c_str(), why);
  if (!spooler_.ReleaseJob(job_.id, 0))
    Log("port %s: job %u could not go back (error %u)", port_.c_str(), job_.id, kp::LastError());
  phase_ = Phase::kDone;
}

void JobRun::Finish(const char *how) {
  Log("port %s: job %u '%s' %s", port_.c_str(), job_.id, job_.document.c_str(), how);
  spooler_.FinishJob(job_.id);
  phase_ = Phase::kDone;
}

void JobRun::Abandon() {
  if (phase_ == Phase::kSending) {
    Release("the port monitor stops");
  } else if (phase_ == Phase::kConfirming) {
    Finish("is printed; the port monitor stopped before the printer confirmed it");
  }
}

}  // namespace k72::monitor
