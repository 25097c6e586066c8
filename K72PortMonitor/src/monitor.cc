#include "monitor.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"
#include "K72Platform/named_lock.h"
#include "K72Platform/registry.h"
#include "K72Platform/service.h"
#include "K72Platform/spooler.h"
#include "despool_inbox.h"
#include "log.h"

namespace k72::monitor {
namespace {

namespace kp = k72::platform;

// Held while a monitor serves the machine.
constexpr char kInstanceLock[] = "K72PM";

struct PortPlan {
  std::string name;  // as the first printer on it spells it
  std::string device;
  std::vector<std::string> printers;
};

// The K-72 ports the machine's printers print on, keyed by their folded name; ports of other
// monitors are theirs to serve. False when the spooler cannot be read (the last plan then stays).
bool PlanPorts(kp::SpoolerBackend &spooler, std::map<std::string, PortPlan> *plan) {
  std::vector<kp::PrinterInfo2> printers;
  if (!spooler.EnumPrinters(&printers)) return false;
  std::map<std::string, PortPlan> ports;
  for (const kp::PrinterInfo2 &printer : printers) {
    if (printer.portName.empty()) continue;
    kp::PortInfo info;
    const bool known = spooler.GetPort(printer.portName, &info);
    if (known && !kp::IsPortMonitorPort(info)) continue;
    PortPlan &port = ports[kp::FoldRegistryName(printer.portName)];
    if (port.name.empty()) {
      port.name = printer.portName;
      port.device = info.device;
    }
    port.printers.push_back(printer.printerName);
  }
  *plan = std::move(ports);
  return true;
}

class SignalWatch {
 public:
  SignalWatch() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGHUP);
    // Blocked before any thread starts, so every thread inherits it and the signal comes here.
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    fd_ = ::signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  ~SignalWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  // The signal that came, or 0.
  int Take() {
    signalfd_siginfo info{};
    if (::read(fd_, &info, sizeof info) != sizeof info) return 0;
    return static_cast<int>(info.ssi_signo);
  }

 private:
  sigset_t set_{};
  int fd_ = -1;
};

}  // namespace

int Monitor::Run() {
  ::signal(SIGPIPE, SIG_IGN);
  SignalWatch signals;
  const std::filesystem::path root = kp::MachineRoot();
  if (kp::MachineStatus status = kp::CheckMachine(root); !status) {
    Log("cannot serve the machine: %s", status.message.c_str());
    return 1;
  }
  kp::NamedLock instance;
  if (!instance.Lock(kInstanceLock, 0)) {
    Log("another port monitor serves the machine at %s", root.c_str());
    return 1;
  }
  std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();
  if (!spooler) {
    Log("cannot use the machine's spooler (error %u)", kp::LastError());
    return 1;
  }
  // A machine printing through CUPS: its jobs come from the CUPS backend program.
  std::shared_ptr<DespoolInbox> inbox = DespoolInbox::ForMachine(root, spooler);
  if (inbox) spooler = inbox;

  // The spool folder changes when a job is written: workers then ask for jobs at once.
  const int spool_watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  const std::filesystem::path spool_folder = kp::MachinePath(root, kp::kSpoolFolder);
  if (spool_watch >= 0 && ::inotify_add_watch(spool_watch, spool_folder.c_str(),
                                              IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0) {
    Log("cannot watch %s (%s); jobs are looked for every %lld ms", spool_folder.c_str(),
        std::strerror(errno), static_cast<long long>(options_.port.job_check_interval.count()));
  }

  std::map<std::string, std::unique_ptr<PortWorker>> workers;
  auto rescan = [&] {
    std::map<std::string, PortPlan> plan;
    if (!PlanPorts(*spooler, &plan)) {
      Debug("cannot read the machine's printers (error %u)", kp::LastError());
      return;
    }
    for (auto it = workers.begin(); it != workers.end();) {
      if (plan.count(it->first) == 0) {
        Log("port %s: no printer prints on it any more", it->second->port().c_str());
        it->second->Stop();
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
    for (const auto &[key, port] : plan) {
      auto found = workers.find(key);
      if (found != workers.end()) {
        found->second->Update(port.device, port.printers);
        continue;
      }
      auto worker = std::make_unique<PortWorker>(port.name, spooler, options_.port);
      if (!worker->Start(port.device, port.printers)) {
        Log("port %s: cannot serve its pipe (error %u)", port.name.c_str(), kp::LastError());
        continue;
      }
      workers.emplace(key, std::move(worker));
    }
  };

  Log("serving the machine at %s", root.c_str());
  rescan();
  if (!options_.service.empty())
    kp::ReportServiceState(options_.service, kp::ServiceState::kRunning);

  int stop_signal = 0;
  auto next_rescan = std::chrono::steady_clock::now() + options_.rescan_interval;
  while (stop_signal == 0) {
    pollfd fds[2] = {{signals.fd(), POLLIN, 0}, {spool_watch, POLLIN, 0}};
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        next_rescan - std::chrono::steady_clock::now());
    const int n = ::poll(fds, 2, static_cast<int>(std::max<int64_t>(wait.count(), 0)));
    if (n > 0 && fds[0].revents) stop_signal = signals.Take();
    if (n > 0 && fds[1].revents) {
      char events[4096];
      while (::read(spool_watch, events, sizeof events) > 0) {
      }
      for (auto &[key, worker] : workers) worker->NotifyJobs();
    }
    if (std::chrono::steady_clock::now() >= next_rescan) {
      rescan();
      next_rescan = std::chrono::steady_clock::now() + options_.rescan_interval;
    }
  }

  Log("stopping (signal %d)", stop_signal);
  if (!options_.service.empty())
    kp::ReportServiceState(options_.service, kp::ServiceState::kStopPending);
  for (auto &[key, worker] : workers) worker->BeginStop();
  for (auto &[key, worker] : workers) worker->Stop();
  workers.clear();
  if (inbox) inbox->Stop();
  if (spool_watch >= 0) ::close(spool_watch);
  Log("stopped");
  return 0;
}

}  // namespace k72::monitor
