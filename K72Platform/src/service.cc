/*
 * Runs configured programs as detached background services, tracked by files in the machine's
 * services folder: .ini holds the configuration, .pid holds the lock and "pid start-time", .state
 * holds the reported state and stop-request time, .log takes output. StartService takes an
 * exclusive flock on the pid file and hands that descriptor to the program, so a held lock marks
 * the service as running. The start time from /proc rules out a reused pid. StopService records
 * the request and sends SIGTERM; a later QueryServiceState sends SIGKILL once the configured wait
 * has passed.
 */
#include "K72Platform/service.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"
#include "K72Platform/profile.h"
#include "object_name.h"

namespace k72::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSection = "Service";

// The service's files, by suffix; empty for an invalid name.
fs::path ServiceFile(std::string_view name, std::string_view suffix) {
  // ObjectFileName turns the name into a file name; an invalid name gives an empty path.
  const std::optional<std::string> file = detail::ObjectFileName(name, true);
  if (!file) return {};
  return MachinePath(MachineRoot(), kServicesFolder) / (*file + std::string(suffix));
}

uint64_t MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // CLOCK_MONOTONIC is system-wide, so a stop-request time written by one process can be compared
  // by another.
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Field 22 of /proc/pid/stat: the process's start time in clock ticks since boot; 0 when the
// process does not exist.
uint64_t ProcessStartTime(int pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[1024];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  const char *p = std::strrchr(text, ')');  // the command name may hold blanks and brackets
  if (p == nullptr) return 0;
  ++p;
  // p starts just after the command name, at field 3; each pass skips one field, nineteen in all,
  // leaving p before field 22, whose leading blank strtoull skips.
  for (int field = 3; field < 22; ++field) {
    while (*p == ' ') ++p;
    while (*p != ' ' && *p != '\0') ++p;
  }
  return std::strtoull(p, nullptr, 10);
}

bool ReadSmallFile(const fs::path &path, std::string *text) {
  text->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[256];
  // A single read of up to 256 bytes, enough for the one-line pid and state records.
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n < 0) return false;
  text->assign(buffer, static_cast<size_t>(n));
  return true;
}

// Replaces the file through a temporary one, so readers see the old or the new text whole.
bool WriteSmallFile(const fs::path &path, const std::string &text) {
  std::string temp = path.string() + ".XXXXXX";
  // The temporary sits beside the target, so rename() stays on one file system and replaces the
  // target in one step.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  // A short write counts as failure; the temporary is then removed and the old file left.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (written && ::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

// "pid start-time" from the pid file.
struct ProcessRecord {
  int pid = 0;
  uint64_t start_time = 0;
};

std::optional<ProcessRecord> ReadPidFile(const fs::path &path) {
  std::string text;
  if (!ReadSmallFile(path, &text)) return std::nullopt;
  ProcessRecord record;
  unsigned long long start = 0;
  // Both numbers are required and the pid must be positive, so the empty file left during a start
  // reads as no record.
  if (std::sscanf(text.c_str(), "%d %llu", &record.pid, &start) != 2 || record.pid <= 0)
    return std::nullopt;
  record.start_time = start;
  return record;
}

// The pid of the program when it is the process the pid file names (not a reused pid).
std::optional<int> LiveProcess(const fs::path &pid_file) {
  const std::optional<ProcessRecord> record = ReadPidFile(pid_file);
  // A vanished process gives start time 0 and a reused pid a different start time; either mismatch
  // yields nullopt.
  if (!record || ProcessStartTime(record->pid) != record->start_time) return std::nullopt;
  return record->pid;
}

// Whether the service's program holds its pid file's lock (or a start holds it right now).
bool LockHeld(const fs::path &pid_file) {
  const int fd = ::open(pid_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // A shared non-blocking lock fails only while someone holds the exclusive lock that StartService
  // takes and the program inherits; a missing pid file counts as not held.
  const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  ::close(fd);
  return !free;
}

// The state file: "state stop-request-ms".
struct StateRecord {
  uint32_t state = 0;
  uint64_t stop_requested_ms = 0;
};

StateRecord ReadState(const fs::path &path) {
  StateRecord record;
  std::string text;
  if (!ReadSmallFile(path, &text)) return record;
  unsigned state = 0;
  unsigned long long stop = 0;
  // A file holding only the state leaves stop_requested_ms at 0; an unreadable or garbled file
  // reads as state 0 with no stop request.
  if (std::sscanf(text.c_str(), "%u %llu", &state, &stop) >= 1) {
    record.state = state;
    record.stop_requested_ms = stop;
  }
  return record;
}

bool WriteState(const fs::path &path, const StateRecord &record) {
  return WriteSmallFile(
      path, std::to_string(record.state) + " " + std::to_string(record.stop_requested_ms) + "\n");
}

bool EnsureServicesFolder() {
  const fs::path root = MachineRoot();
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    SetLastError(kErrorPathNotFound);
    return false;
  }
  const fs::path folder = MachinePath(root, kServicesFolder);
  // An existing folder is accepted; the chmod after this also narrows one made earlier with other
  // permissions.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastError(errno == EACCES ? kErrorAccessDenied : kErrorPathNotFound);
    return false;
  }
  ::chmod(folder.c_str(), 0700);  // private whatever the umask
  return true;
}

bool ValidText(std::string_view text) {
  // Values are written as lines of a profile file, so line breaks and NUL are refused.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Starts config's program detached, its stdio on /dev/null and the log, holding lock_fd.
// Returns the pid, or 0 with the last error set.
int Launch(const ServiceConfig &config, int lock_fd, const fs::path &log) {
  // Everything the children need is made before fork(): after it, only async-signal-safe calls.
  std::vector<std::string> args;
  // argv[0] is the program path, then the configured arguments; argv points into args, which must
  // outlive the exec.
  args.push_back(config.program.string());
  args.insert(args.end(), config.arguments.begin(), config.arguments.end());
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string program = config.program.string();

  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log_fd >= 0) ::fchmod(log_fd, 0600);
  // The pipe carries the daemon's pid, written by the intermediate child, then, only if execv
  // fails, its errno. Both ends are close-on-exec, so a successful exec closes the daemon's write
  // end and the parent reads end of file.
  int report[2];
  if (null_fd < 0 || log_fd < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
    if (null_fd >= 0) ::close(null_fd);
    if (log_fd >= 0) ::close(log_fd);
    SetLastError(kErrorCantOpen);
    return 0;
  }
  // Forks twice: the intermediate child starts a new session, forks the daemon and exits at once,
  // so the daemon is not a child of the caller.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    const pid_t daemon = ::fork();
    if (daemon == 0) {
      ::dup2(null_fd, 0);
      ::dup2(log_fd, 1);
      ::dup2(log_fd, 2);
      // The lock descriptor survives exec: the program holds the service's lock while it runs.
      ::fcntl(lock_fd, F_SETFD, 0);
      // A clear mask keeps the caller's blocked signals from carrying over into the program.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execv(program.c_str(), argv.data());
      const int32_t error = errno;
      ::close(lock_fd);  // before the report: the start is over once the caller reads it
      ssize_t ignored = ::write(report[1], &error, sizeof error);
      (void)ignored;
      ::_exit(127);
    }
    const int32_t pid = daemon;
    ssize_t ignored = ::write(report[1], &pid, sizeof pid);
    (void)ignored;
    ::_exit(0);
  }
  ::close(report[1]);
  ::close(null_fd);
  ::close(log_fd);
  if (child < 0) {
    ::close(report[0]);
    SetLastError(kErrorNotEnoughMemory);
    return 0;
  }
  int status = 0;
  // Reaps the intermediate child, which exits right after writing the pid.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int32_t pid = 0;
  int32_t exec_error = 0;
  ssize_t n;
  while ((n = ::read(report[0], &pid, sizeof pid)) < 0 && errno == EINTR) {
  }
  // No pid means the intermediate child failed before forking the daemon.
  const bool got_pid = n == sizeof pid && pid > 0;
  while ((n = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (!got_pid) {
    SetLastError(kErrorNotEnoughMemory);
    return 0;
  }
  // Four more bytes mean execv failed; end of file means the program is running. ENOENT or ENOTDIR
  // becomes kErrorFileNotFound, any other errno kErrorAccessDenied.
  if (n == sizeof exec_error) {
    SetLastError(exec_error == ENOENT || exec_error == ENOTDIR ? kErrorFileNotFound
                                                               : kErrorAccessDenied);
    return 0;
  }
  return pid;
}

}  // namespace

// The whole Service section is deleted first, so arguments from an earlier, longer configuration
// do not linger; arguments are stored as "Argument 1", "Argument 2" and on.
bool ConfigureService(std::string_view name, const ServiceConfig &config) {
  const fs::path file = ServiceFile(name, ".ini");
  if (file.empty()) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  // An empty program is refused because ServiceConfiguration reads an empty ImagePath as no
  // service.
  bool valid = !config.program.empty() && ValidText(config.program.string());
  for (const std::string &arg : config.arguments) valid = valid && ValidText(arg);
  if (!valid) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  if (!EnsureServicesFolder()) return false;
  if (!DeleteProfileSection(file, kSection)) return false;
  bool ok =
      WriteProfileString(file, kSection, "ImagePath", config.program.string()) &&
      WriteProfileInt(file, kSection, "ReportsStatus", config.reports_status ? 1 : 0) &&
      WriteProfileInt(file, kSection, "StopWaitMs", static_cast<int32_t>(config.stop_wait_ms));
  for (size_t i = 0; ok && i < config.arguments.size(); ++i) {
    // Quotes keep blanks at the ends of an argument.
    ok = WriteProfileString(file, kSection, "Argument " + std::to_string(i + 1),
                            "\"" + config.arguments[i] + "\"");
  }
  return ok;
}

// Missing keys default to no status reporting and a 10000 ms stop wait.
std::optional<ServiceConfig> ServiceConfiguration(std::string_view name) {
  const fs::path file = ServiceFile(name, ".ini");
  if (file.empty()) return std::nullopt;
  ServiceConfig config;
  config.program = ReadProfileString(file, kSection, "ImagePath", "");
  if (config.program.empty()) return std::nullopt;
  config.reports_status = GetProfileInt(file, kSection, "ReportsStatus", 0) != 0;
  config.stop_wait_ms = static_cast<uint32_t>(GetProfileInt(file, kSection, "StopWaitMs", 10000));
  for (int i = 1;; ++i) {
    const std::string key = "Argument " + std::to_string(i);
    // Reads arguments from number 1 up to the first key that returns this default, so a gap in the
    // numbering ends the list.
    const std::string missing = "\x01";
    std::string arg = ReadProfileString(file, kSection, key, missing);
    if (arg == missing) break;
    config.arguments.push_back(std::move(arg));
  }
  return config;
}

bool ServiceExists(std::string_view name) {
  // The spooler service exists without any configuration file; the name match ignores ASCII case.
  if (detail::SameIgnoringAsciiCase(name, kSpoolerService)) return true;
  return ServiceConfiguration(name).has_value();
}

std::optional<ServiceState> QueryServiceState(std::string_view name) {
  if (!ServiceExists(name)) {
    SetLastError(kErrorServiceDoesNotExist);
    return std::nullopt;
  }
  const fs::path pid_file = ServiceFile(name, ".pid");
  // With the lock free no program of this service is running, whatever the state file says.
  if (!LockHeld(pid_file)) return ServiceState::kStopped;
  const StateRecord state = ReadState(ServiceFile(name, ".state"));
  // After a stop request the state is stop pending; once the wait has passed since the request,
  // this query kills the process with SIGKILL. Example: a 10000 ms wait and a request at 5000 ms
  // make any query after 15000 ms send it.
  if (state.stop_requested_ms != 0) {
    const std::optional<ServiceConfig> config = ServiceConfiguration(name);
    const uint64_t grace = config ? config->stop_wait_ms : 10000;
    if (MonotonicMs() - state.stop_requested_ms > grace) {
      if (const std::optional<int> pid = LiveProcess(pid_file)) ::kill(*pid, SIGKILL);
    }
    return ServiceState::kStopPending;
  }
  // Any other stored value, including 0 from a missing file, reads as start pending.
  switch (state.state) {
    case static_cast<uint32_t>(ServiceState::kRunning):
      return ServiceState::kRunning;
    case static_cast<uint32_t>(ServiceState::kStopPending):
      return ServiceState::kStopPending;
    default:
      return ServiceState::kStartPending;
  }
}

bool StartService(std::string_view name) {
  if (!ServiceExists(name)) {
    SetLastError(kErrorServiceDoesNotExist);
    return false;
  }
  const std::optional<ServiceConfig> config = ServiceConfiguration(name);
  if (!config) {
    SetLastError(kErrorServiceDisabled);
    return false;
  }
  if (!EnsureServicesFolder()) return false;
  const fs::path pid_file = ServiceFile(name, ".pid");
  const fs::path state_file = ServiceFile(name, ".state");
  const int fd = ::open(pid_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  // A held lock means the program is running or another start is under way. Once locked, the pid
  // file is emptied so no stale record is read until the new pid is written.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    SetLastError(kErrorServiceAlreadyRunning);
    return false;
  }
  // Start pending, with no pid yet, until the program is running.
  if (::ftruncate(fd, 0) != 0 ||
      !WriteState(state_file, StateRecord{static_cast<uint32_t>(ServiceState::kStartPending), 0})) {
    ::close(fd);
    SetLastError(kErrorCantWrite);
    return false;
  }
  const int pid = Launch(*config, fd, ServiceFile(name, ".log"));
  if (pid == 0) {
    // The launch error is kept across the cleanup and set again.
    const uint32_t error = LastError();
    ::unlink(state_file.c_str());
    ::close(fd);
    SetLastError(error);
    return false;
  }
  // Written after Launch returns, so while starting the program already holds the lock but the
  // record is still empty.
  const std::string record =
      std::to_string(pid) + " " + std::to_string(ProcessStartTime(pid)) + "\n";
  ssize_t written = ::pwrite(fd, record.data(), record.size(), 0);
  (void)written;
  if (!config->reports_status) {
    // A program that reports nothing runs once it started; one that reported already keeps
    // what it said.
    const StateRecord now = ReadState(state_file);
    if (now.state == static_cast<uint32_t>(ServiceState::kStartPending) &&
        now.stop_requested_ms == 0)
      WriteState(state_file, StateRecord{static_cast<uint32_t>(ServiceState::kRunning), 0});
  }
  ::close(fd);  // the program keeps the lock through its own descriptor
  return true;
}

// state, if given, gets the state before the request, then kStopPending once the signal is sent.
bool StopService(std::string_view name, ServiceState *state) {
  const std::optional<ServiceState> now = QueryServiceState(name);
  if (!now) return false;
  if (state) *state = *now;
  if (*now == ServiceState::kStopped) {
    SetLastError(kErrorServiceNotActive);
    return false;
  }
  // The process must still be the one the pid file names; with no live record, as during a start,
  // the stop is refused.
  const std::optional<int> pid = LiveProcess(ServiceFile(name, ".pid"));
  if (!pid) {
    SetLastError(kErrorServiceCannotAcceptCtrl);
    return false;
  }
  const fs::path state_file = ServiceFile(name, ".state");
  StateRecord record = ReadState(state_file);
  // Only the first request stamps the time, so repeating a stop does not push back the SIGKILL
  // deadline; SIGTERM is sent each time.
  if (record.stop_requested_ms == 0) {
    record.state = static_cast<uint32_t>(ServiceState::kStopPending);
    record.stop_requested_ms = MonotonicMs();
    WriteState(state_file, record);
  }
  ::kill(*pid, SIGTERM);
  if (state) *state = ServiceState::kStopPending;
  return true;
}

// kStopped cannot be reported, since stopped is known from the lock being released; a stop-request
// time already stored is kept.
bool ReportServiceState(std::string_view name, ServiceState state) {
  const fs::path state_file = ServiceFile(name, ".state");
  if (state_file.empty() || state == ServiceState::kStopped) {
    SetLastError(state_file.empty() ? kErrorInvalidName : kErrorInvalidParameter);
    return false;
  }
  StateRecord record = ReadState(state_file);
  record.state = static_cast<uint32_t>(state);
  if (!WriteState(state_file, record)) {
    SetLastError(kErrorCantWrite);
    return false;
  }
  return true;
}

// Needs both the lock held and a live pid record; nullopt otherwise.
std::optional<int> ServiceProcessId(std::string_view name) {
  const fs::path pid_file = ServiceFile(name, ".pid");
  if (pid_file.empty() || !LockHeld(pid_file)) return std::nullopt;
  return LiveProcess(pid_file);
}

}  // namespace k72::platform
