/*
 * Runs one port on two threads. AcceptLoop takes pipe clients one at a time and hands each one
 * over through arrived_ under mutex_. Run owns the line, the session, the job and the probes, and
 * loops over TakeSettings, Maintain, TakeClient, AdvanceOwner and UpdateReport before sleeping in
 * poll. Other threads reach Run only by setting flags under mutex_ and then writing the eventfd
 * through Wake, which ends the poll at once. AdvanceOwner gives the line to one user per pass, in
 * this order: a running job, a pending probe, the client session, a new job, a new probe.
 */
#include "port_worker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "K72Platform/last_error.h"
#include "K72Platform/tick.h"
#include "client_session.h"
#include "device_link.h"
#include "job_run.h"
#include "log.h"
#include "port_report.h"
#include "status_records.h"

namespace k72::monitor {
namespace {

namespace kp = k72::platform;
using std::chrono::milliseconds;

constexpr char kPipePrefix[] = "\\\\.\\pipe\\K72PM-PORT-";
constexpr uint8_t kStatusRequest[] = {0x1D, 0x61, 0x16};   // answered at once
constexpr uint8_t kVersionRequest[] = {0x1D, 0x61, 0x01};  // "V3.00" and a NUL
constexpr auto kProbeLimit = milliseconds(500);
constexpr auto kAcceptWait = milliseconds(200);
// After a job was announced the spooler is asked this often for a while: the announcement
// (the spool file closing) comes just before the job is committed.
constexpr auto kFastJobCheck = milliseconds(20);
constexpr auto kFastJobChecksFor = milliseconds(300);
constexpr auto kLongestSleep = milliseconds(1000);
constexpr size_t kVersionField = 14;  // the record's firmware text with its NUL

// The conditions in a status answer that stop printing, with their words for users.
struct Stopper {
  int byte;
  uint8_t mask;
  bool when_set;
  const char *words;
};
// Order matters because HoldReason reports the first entry that matches. A status whose byte 0 is
// 0xD0 (0x80 set, 0x01 clear), with byte 1 clear, shows "paper jam" even though 0x40 is also set.
// An entry with when_set false holds the queue while its bit is clear.
constexpr Stopper kStoppers[] = {
    {0, 0x80, false, "power off"}, {0, 0x01, true, "fatal error"}, {1, 0x80, true, "cover open"},
    {0, 0x10, true, "paper jam"},  {0, 0x40, true, "paper out"},
};

}  // namespace

std::string PortWorker::PipeName(const std::string &port) {
  return kPipePrefix + port;
}

PortWorker::PortWorker(std::string port, std::shared_ptr<kp::SpoolerBackend> spooler,
                       PortOptions options)
    : port_(std::move(port)), spooler_(std::move(spooler)), options_(options) {}

PortWorker::~PortWorker() {
  Stop();
}

// When the pipe cannot be created, no thread starts. When the eventfd fails, the pipe is closed
// again and kErrorNotEnoughMemory becomes the platform's last error.
bool PortWorker::Start(const std::string &device, const std::vector<std::string> &printers) {
  if (!server_.Create(PipeName(port_))) return false;
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    server_.Close();
    kp::SetLastError(kp::kErrorNotEnoughMemory);
    return false;
  }
  link_ = std::make_unique<DeviceLink>(port_);
  report_ = std::make_unique<PortReport>(port_);
  device_setting_ = device;
  printers_setting_ = printers;
  // Marked as changed so that the first pass of Run hands the device text to the link.
  settings_changed_ = true;
  Log("port %s: serving pipe %s for %zu printer(s)", port_.c_str(), PipeName(port_).c_str(),
      printers.size());
  // Both threads start only after link_, report_ and the settings exist, because both use them at
  // once.
  worker_ = std::thread([this] { Run(); });
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void PortWorker::Update(const std::string &device, const std::vector<std::string> &printers) {
  {
    std::lock_guard lock(mutex_);
    // An unchanged device and printer list costs no wake-up.
    if (device == device_setting_ && printers == printers_setting_) return;
    device_setting_ = device;
    printers_setting_ = printers;
    settings_changed_ = true;
  }
  Wake();
}

void PortWorker::NotifyJobs() {
  {
    std::lock_guard lock(mutex_);
    jobs_announced_ = true;
  }
  Wake();
}

void PortWorker::BeginStop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  port_free_.notify_all();
  Wake();
}

void PortWorker::Stop() {
  BeginStop();
  // The acceptor sees stopping_ once its Accept wait ends or port_free_ is notified. The eventfd
  // is closed only after both threads have ended, and setting wake_fd_ to -1 makes a later Wake do
  // nothing.
  if (acceptor_.joinable()) acceptor_.join();
  if (worker_.joinable()) worker_.join();
  server_.Close();
  if (wake_fd_ >= 0) ::close(wake_fd_);
  wake_fd_ = -1;
}

void PortWorker::Wake() {
  if (wake_fd_ < 0) return;
  const uint64_t one = 1;
  // Adds one to the eventfd counter. The descriptor is non-blocking, so the caller never waits
  // here, and Run reads the counter back to zero.
  [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void PortWorker::AcceptLoop() {
  while (!stopping_) {
    {
      std::unique_lock lock(mutex_);
      // Waits while a client is held, so the pipe never accepts a second client before the
      // worker's session has ended.
      port_free_.wait(lock, [this] { return !client_held_ || stopping_; });
    }
    if (stopping_) break;
    // Accept gives up after kAcceptWait, so stopping_ is checked at least that often while the
    // pipe is idle.
    kp::PipeConnection client = server_.Accept(static_cast<uint32_t>(kAcceptWait.count()));
    if (!client.valid()) {
      // An error other than a timeout waits up to kAcceptWait before the next try, cut short by
      // BeginStop, so a pipe that keeps failing does not spin.
      if (kp::LastError() != kp::kErrorTimeout) {
        Debug("port %s: the pipe took no client (error %u)", port_.c_str(), kp::LastError());
        std::unique_lock lock(mutex_);
        port_free_.wait_for(lock, kAcceptWait, [this] { return stopping_.load(); });
      }
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      arrived_ = std::move(client);
      // client_held_ stays true until AdvanceOwner ends the session, not just until TakeClient
      // takes the connection.
      client_held_ = true;
    }
    Wake();
  }
}

void PortWorker::TakeSettings() {
  bool changed = false;
  bool announced = false;
  std::string device;
  {
    // The shared settings are copied under mutex_ and applied to the link only after the lock is
    // released.
    std::lock_guard lock(mutex_);
    if (settings_changed_) {
      changed = true;
      device = device_setting_;
      printers_ = printers_setting_;
      settings_changed_ = false;
    }
    announced = jobs_announced_;
    jobs_announced_ = false;
  }
  const Clock::time_point now = Clock::now();
  if (changed) link_->SetDevice(device);
  if (announced) {
    // With 300 ms and 20 ms, an announcement at time t gives job checks at t, t+20 and so on up to
    // t+280 ms, then checks return to job_check_interval.
    fast_job_checks_until_ = now + kFastJobChecksFor;
    next_job_check_ = now;
  }
}

void PortWorker::TakeClient(Clock::time_point now) {
  // There is one session at a time: a client waiting in arrived_ stays there until the current
  // session ends. A running job keeps the line, because AdvanceOwner lets the job finish first.
  if (session_) return;
  kp::PipeConnection client;
  {
    std::lock_guard lock(mutex_);
    if (!arrived_.valid()) return;
    client = std::move(arrived_);
  }
  session_ = std::make_unique<ClientSession>(std::move(client), port_, ++clients_);
  session_started_ = false;
  Log("port %s: client %llu connected%s", port_.c_str(), static_cast<unsigned long long>(clients_),
      job_ ? " (waits for the job being printed)" : "");
  (void)now;
}

void PortWorker::StartProbe(Probe probe, Clock::time_point now) {
  const std::span<const uint8_t> request =
      probe == Probe::kStatus ? std::span<const uint8_t>(kStatusRequest) : kVersionRequest;
  // Old bytes are cleared before the request so that AdvanceProbe reads only the answer. If the
  // link accepts less than the whole request, no probe starts and the status poll stays due.
  link_->received().Clear();
  if (link_->Queue(request) != request.size()) return;
  probe_ = probe;
  probe_deadline_ = now + kProbeLimit;
  // Remembers the connection the request went out on; after a reconnect, AdvanceProbe drops the
  // probe.
  probed_generation_ = link_->generation();
  // The next poll is counted from the request, not from the answer.
  if (probe == Probe::kStatus) next_status_poll_ = now + options_.poll_interval;
}

void PortWorker::AdvanceProbe(Clock::time_point now) {
  if (!link_->connected() || link_->generation() != probed_generation_) {
    probe_ = Probe::kNone;
    return;
  }
  ByteQueue &received = link_->received();
  const std::span<const uint8_t> bytes = received.Front();
  // A status answer is four bytes; with fewer, the probe waits for more bytes or for its deadline.
  if (probe_ == Probe::kStatus && bytes.size() >= 4) {
    StoreStatus(printers_, bytes.first<4>());
    std::copy_n(bytes.begin(), 4, last_status_);
    received.Consume(4);
    // The first answer on a connection makes a job check due at once, since HoldReason allowed no
    // job before it.
    if (!status_answered_) next_job_check_ = now;  // jobs may go out on this line now
    status_answered_ = true;
    probe_ = Probe::kNone;
    UpdateReport();
    return;
  }
  if (probe_ == Probe::kVersion) {
    const auto nul = std::find(bytes.begin(), bytes.end(), 0);
    // The version text ends at its NUL; without one, 13 bytes (kVersionField less its NUL) are
    // enough. For "V3.00" and a NUL, length is 5 and 6 bytes are consumed.
    if (nul != bytes.end() || bytes.size() >= kVersionField - 1) {
      const size_t length = std::min<size_t>(nul - bytes.begin(), kVersionField - 1);
      const std::string text(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
      received.Consume(std::min(bytes.size(), length + 1));
      const bool printable =
          std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
      // Empty or unprintable text is dropped, but version_wanted_ is still cleared, so the version
      // is not asked again on this connection.
      if (printable && !text.empty()) {
        if (text != version_text_) Log("port %s: firmware %s", port_.c_str(), text.c_str());
        version_text_ = text;
        StoreFirmwareVersion(printers_, text);
      }
      version_wanted_ = false;
      probe_ = Probe::kNone;
      return;
    }
  }
  if (now >= probe_deadline_) {
    // An unanswered status poll makes HoldReason hold jobs again until an answer comes.
    if (probe_ == Probe::kStatus) status_answered_ = false;
    // A printer that does not tell its version is asked again after its next connection.
    if (probe_ == Probe::kVersion) version_wanted_ = false;
    Debug("port %s: the printer did not answer", port_.c_str());
    probe_ = Probe::kNone;
  }
}

void PortWorker::AdvanceOwner(Clock::time_point now) {
  if (job_) {
    // A running job owns the line, and nothing else runs until it finishes.
    job_->Advance(*link_, now);
    if (!job_->finished()) return;
    report_->SetLastJob(job_->outcome());
    job_.reset();
    next_job_check_ = now;  // the next job may follow at once
    next_status_poll_ = std::min(next_status_poll_, now);
  }
  // A pending probe keeps a new session and new jobs off the line until it is answered or times
  // out. This way its answer never reaches a client or mixes with a job.
  if (probe_ != Probe::kNone) {
    AdvanceProbe(now);
    if (probe_ != Probe::kNone) return;
  }
  if (session_) {
    if (!session_started_) {
      // What the printer sent before belongs to nobody the client knows.
      link_->received().Clear();
      session_started_ = true;
    }
    session_->Advance(*link_, now);
    if (!session_->finished()) return;
    session_.reset();
    {
      std::lock_guard lock(mutex_);
      client_held_ = false;
    }
    port_free_.notify_all();
    // After a client leaves, the firmware is asked again, and status and jobs are checked at once.
    // TakeClient takes another client only if the acceptor has already handed one over.
    version_wanted_ = true;
    next_status_poll_ = now;
    next_job_check_ = now;
    link_->received().Clear();
    TakeClient(now);
    if (session_) return;
  }
  if (!link_->connected()) return;
  // Each new connection has a new generation, which restarts the status and version sequence.
  if (link_->generation() != probed_generation_) {
    // A new connection: status first, then the firmware version.
    probed_generation_ = link_->generation();
    version_wanted_ = true;
    status_answered_ = false;
    next_status_poll_ = now;
  }
  // A job is taken only while the line is connected, a status has been answered and no stopper is
  // set.
  if (now >= next_job_check_ && HoldReason().empty()) {
    next_job_check_ =
        now + (now < fast_job_checks_until_ ? kFastJobCheck : options_.job_check_interval);
    uint32_t error = 0;
    job_ = JobRun::TakeNext(*spooler_, port_, printers_, *link_, &error);
    // A refusal is logged only when the error changes, so a repeated refusal logs once and its end
    // logs once.
    if (error != take_error_) {
      if (error != 0) {
        Log("port %s: cannot take jobs: %s; they wait in the queue", port_.c_str(),
            ErrorWords(error).c_str());
      } else {
        Log("port %s: jobs can be taken again", port_.c_str());
      }
      take_error_ = error;
    }
    if (job_) {
      job_->Advance(*link_, now);
      if (job_->finished()) {
        report_->SetLastJob(job_->outcome());
        job_.reset();
      }
      return;
    }
  }
  // A due status poll comes before the version request. The version is asked only after a status
  // answer on this connection.
  if (now >= next_status_poll_) {
    StartProbe(Probe::kStatus, now);
  } else if (version_wanted_ && status_answered_) {
    StartProbe(Probe::kVersion, now);
  }
}

std::string PortWorker::HoldReason() const {
  if (!link_->connected()) return "no connection";
  if (!status_answered_) return "waiting for the printer to answer";
  for (const Stopper &stopper : kStoppers) {
    const bool set = (last_status_[stopper.byte] & stopper.mask) != 0;
    if (set == stopper.when_set) return std::string("holding queue: ") + stopper.words;
  }
  return "";
}

void PortWorker::UpdateReport() {
  std::string state = HoldReason();
  // "no device" replaces whatever HoldReason returned.
  if (link_->state() == DeviceLink::State::kNoDevice) state = "no device";
  const bool held = state.rfind("holding queue: ", 0) == 0;
  // held_for_ changes only on a hold or on ready. So a sequence of "paper out", then "no
  // connection", then ready still logs the hold, then "ready again", and makes a job check due.
  if (held && state != held_for_) {
    Log("port %s: the printer reports %s; its jobs wait until it is ready", port_.c_str(),
        state.c_str() + std::strlen("holding queue: "));
  } else if (!held && !held_for_.empty() && state.empty()) {
    Log("port %s: the printer is ready again; waiting jobs go out", port_.c_str());
    next_job_check_ = Clock::now();
  }
  if (held || state.empty()) held_for_ = held ? state : "";
  if (state.empty()) {
    state = "ready";
    report_->SetConnectionError("");
  } else if (!link_->last_error().empty() && !link_->connected()) {
    report_->SetConnectionError(link_->last_error());
  }
  report_->SetState(state);
}

PortWorker::Clock::time_point PortWorker::NextWake(Clock::time_point now) const {
  Clock::time_point next = now + kLongestSleep;
  auto consider = [&next](std::optional<Clock::time_point> at) {
    if (at && *at < next) next = *at;
  };
  consider(link_->next_event());
  // While a job or a session owns the line, status polls and job checks are left out, because
  // AdvanceOwner would not start them.
  if (job_) {
    consider(job_->next_event());
    return next;
  }
  if (probe_ != Probe::kNone) consider(probe_deadline_);
  if (session_) {
    consider(session_->next_event());
    return next;
  }
  if (link_->connected() && probe_ == Probe::kNone) {
    consider(next_status_poll_);
    consider(next_job_check_);
    // A wanted version after a status answer makes the coming poll return at once.
    if (version_wanted_ && status_answered_) consider(now);
  }
  return next;
}

void PortWorker::Run() {
  while (!stopping_) {
    Clock::time_point now = Clock::now();
    TakeSettings();
    link_->Maintain(now);
    TakeClient(now);
    AdvanceOwner(now);
    UpdateReport();

    // When there is no session, fds[2] holds -1, which poll ignores.
    pollfd fds[3] = {{wake_fd_, POLLIN, 0},
                     {link_->fd(), link_->events(), 0},
                     {session_ ? session_->fd() : -1, session_ ? session_->events() : short{0}, 0}};
    // The wait is rounded up so that poll does not wake just before a deadline and spin. It is
    // then clamped to 0 through 1000 ms.
    const auto wait = std::chrono::ceil<milliseconds>(NextWake(now) - Clock::now());
    const int timeout =
        static_cast<int>(std::clamp<int64_t>(wait.count(), 0, kLongestSleep.count()));
    const int n = ::poll(fds, 3, timeout);
    // A failed poll that was not interrupted sleeps 10 ms, so a failing poll does not make the
    // loop spin.
    if (n < 0 && errno != EINTR) {
      Log("port %s: poll failed: %s", port_.c_str(), std::strerror(errno));
      kp::SleepMs(10);
    }
    if (n <= 0) continue;
    now = Clock::now();
    if (fds[0].revents) {
      // Reading the eventfd resets its counter, so the next poll blocks again.
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t r = ::read(wake_fd_, &count, sizeof count);
    }
    if (fds[1].fd >= 0) link_->OnEvents(fds[1].revents, now);
    if (session_ && fds[2].fd >= 0) session_->OnEvents(fds[2].revents, now);
  }
  // Once stopping, a running job is abandoned and the session released on this thread, before Stop
  // joins it.
  if (job_) job_->Abandon();
  job_.reset();
  session_.reset();
}

}  // namespace k72::monitor
