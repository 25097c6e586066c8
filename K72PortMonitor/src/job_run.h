// One spooler job on its way to the printer: the port monitor takes the oldest complete job of
// the port's printers from the spooler, sends its bytes unchanged, and for a job whose name ends
// in a job number ("Receipt [07]", see job_name.h) follows it in the printer's status record:
//
//   0x04 printing    before the first byte goes out
//   0x08 printed     once the last byte went out; then a status request (1D 61 02), which the
//                    printer answers after it has carried out everything before it
//   0x10 confirmed   on that answer, when it shows the printer on and the printout complete
//                    (byte 0: bit 7 set, bit 3 clear); the job becomes the last confirmed job
//
// The answer also becomes the printer's status. A job without a number just prints. A printed
// job leaves the queue, also when the answer does not come within kConfirmLimit: it stays
// "printed, not confirmed" and is never sent again (a ticket printed twice is as bad as one
// lost). When the line is lost while the job's bytes go out, or after they went out but before
// the printer took any of them off the line, the job goes back to the queue in its place and is
// sent again whole once the printer is back; a job cancelled meanwhile stops and leaves the
// queue. outcome() tells, after the end, what became of the job in words for users.
//
//   std::unique_ptr<JobRun> job = JobRun::TakeNext(*spooler, "K72PORT1", printers, link);
//   while (job && !job->finished()) { ...poll...; job->Advance(link, now); }
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "K72Platform/spooler.h"
#include "device_link.h"

namespace k72::monitor {

class JobRun {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr auto kConfirmLimit = std::chrono::seconds(30);
  static constexpr auto kReleaseRetry = std::chrono::seconds(1);
  // A cancelled job is noticed after at most this many bytes.
  static constexpr uint64_t kCancelCheckBytes = 256u << 10;

  // Takes the next job of port when one waits and the line is up; nothing otherwise. printers
  // are the port's printers, whose status records get the printer's answer.
  // *error (when given) gets the platform error when the spooler could not be asked (0 when
  // it answered, also with no job).
  static std::unique_ptr<JobRun> TakeNext(platform::SpoolerBackend &spooler,
                                          const std::string &port,
                                          const std::vector<std::string> &printers,
                                          DeviceLink &link, uint32_t *error = nullptr);
  ~JobRun();
  JobRun(const JobRun &) = delete;
  JobRun &operator=(const JobRun &) = delete;

  void Advance(DeviceLink &link, Clock::time_point now);
  std::optional<Clock::time_point> next_event() const;
  bool finished() const { return phase_ == Phase::kDone; }
  // "job 12 'Receipt [07]' of 'K-72 Receipt': confirmed" and the like, once finished.
  const std::string &outcome() const { return outcome_; }

  // The monitor stops: a job still being sent goes back to the queue (it is sent again whole
  // next time), one that is out is finished.
  void Abandon();

 private:
  // kReleasing: the job could not be put back yet (a full disk); tried again until it is, while
  // the port waits, so no newer job overtakes it.
  enum class Phase { kSending, kConfirming, kReleasing, kDone };

  JobRun(platform::SpoolerBackend &spooler, platform::DespoolJob job, std::string port,
         std::vector<std::string> printers, int fd, uint64_t generation, uint64_t start);
  bool Cancelled();
  void Release(const char *why);
  // Puts the job back; false (and a log line, once) while the spooler refuses.
  bool TryRelease();
  void Finish(const char *how, const char *outcome);
  std::string Describe() const;

  platform::SpoolerBackend &spooler_;
  platform::DespoolJob job_;
  std::string port_;
  std::vector<std::string> printers_;
  std::optional<uint8_t> number_;
  int fd_;
  uint64_t generation_;
  uint64_t start_;  // the line's flushed() count before the job's first byte
  std::string outcome_;
  Phase phase_ = Phase::kSending;
  bool end_of_file_ = false;
  uint64_t sent_ = 0;
  uint64_t next_cancel_check_ = kCancelCheckBytes;
  Clock::time_point confirm_deadline_{};
  Clock::time_point next_release_{};
  std::string release_why_;
  uint32_t release_error_ = 0;
};

}  // namespace k72::monitor
