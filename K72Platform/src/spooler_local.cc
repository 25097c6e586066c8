// The local spooler: printers, drivers and ports as registry keys, jobs as a row each in the
// registry's database plus a spool file under spool/, despooled by the port monitor.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"
#include "K72Platform/spooler.h"
#include "sqlite_db.h"

namespace k72::platform {
namespace {

namespace fs = std::filesystem;
using detail::Query;
using detail::Transaction;

// Jobs with either bit set are skipped by FindNextJob: a paused job waits in the queue, and a job
// marked deleting must never be handed to a despooler.
constexpr uint32_t kTakeBlockingBits = kJobStatusPaused | kJobStatusDeleting;

// Stores code as the last error and answers false, so a bool-returning call can fail in a single
// statement.
bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}

// For calls that answer the code itself: success passes through without touching the last error,
// and any other code is also stored as the last error.
uint32_t FailCode(uint32_t code) {
  if (code != kErrorSuccess) SetLastError(code);
  return code;
}

// For calls that answer a job id: 0 with the code as last error.
uint32_t NoJob(uint32_t code) {
  SetLastError(code);
  return 0;
}

// Maps the errno of open, write or close to a spooler code; for example ENOSPC or EDQUOT become
// kErrorDiskFull, and anything not listed, such as EIO, becomes kErrorCantWrite.
uint32_t ErrorFromErrno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrorAccessDenied;
    case ENOENT:
    case ENOTDIR:
      return kErrorPathNotFound;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    default:
      return kErrorCantWrite;
  }
}

// True when any byte is a C0 control (below 0x20) or DEL; bytes from 0x80 up pass, so multi-byte
// UTF-8 text is accepted.
bool HasControl(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

// Printer names become one part of a registry key path, so a backslash would split them; slash and
// comma are refused too, and the name must be non-empty and within kMaxPrinterNameBytes.
bool ValidPrinterName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxPrinterNameBytes && !HasControl(name) &&
         name.find_first_of("\\/,") == std::string_view::npos;
}

// The same rules as printer names, with the port's own length limit.
bool ValidPortName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxPortNameBytes && !HasControl(name) &&
         name.find_first_of("\\/,") == std::string_view::npos;
}

// Driver names may hold slash and comma; only the backslash is barred, because it would split the
// registry path. AddPort also uses this check for monitor names.
bool ValidDriverName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxDriverNameBytes && !HasControl(name) &&
         name.find('\\') == std::string_view::npos;
}

// A device may be empty; only its length and control bytes are checked.
bool ValidDevice(std::string_view device) {
  return device.size() <= kMaxDeviceBytes && !HasControl(device);
}

// Compares names as the registry folds them; names of different byte lengths are never equal, even
// where folding alone would match them.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && FoldRegistryName(a) == FoldRegistryName(b);
}

// Builds a registry path from two parts, for example Join("Printers", "Lab") gives "Printers\Lab".
std::string Join(std::string_view a, std::string_view b) {
  std::string path(a);
  path += '\\';
  path += b;
  return path;
}

// The kMonitorsKey\monitor\Ports key under which that monitor's ports are kept.
std::string PortsKey(std::string_view monitor) {
  return Join(Join(kMonitorsKey, monitor), "Ports");
}

// Where a port is kept: the "Ports" key of the monitor it belongs to, its own key and the
// monitor's name as stored. kErrorUnknownPort when no monitor has it; inside the caller's
// transaction.
struct PortKey {
  // The monitor's Ports key, the parent DeletePort deletes the port from.
  RegistryKey ports;
  // The port's own key, which holds its Device value.
  RegistryKey key;
  // The monitor name as EnumKey gave it, reported back in PortInfo.
  std::string monitor;
};

// Tries the monitors in enumeration order and stops at the first whose Ports key has a subkey
// name; monitors without a Ports key are passed over. A failure to open the monitors root is
// reported as an unknown port, not as the registry's own error.
uint32_t FindPort(Registry &reg, std::string_view name, PortKey *found) {
  RegistryKey monitors;
  if (reg.OpenKey(kHkeyLocalMachine, kMonitorsKey, &monitors) != kErrorSuccess)
    return kErrorUnknownPort;
  std::string monitor;
  // The index grows until EnumKey fails, so the end of the list and a read error both end the
  // search.
  for (uint32_t i = 0; reg.EnumKey(monitors, i, &monitor) == kErrorSuccess; ++i) {
    RegistryKey ports, key;
    if (reg.OpenKey(monitors, Join(monitor, "Ports"), &ports) == kErrorSuccess &&
        reg.OpenKey(ports, name, &key) == kErrorSuccess) {
      *found = {ports, key, monitor};
      return kErrorSuccess;
    }
  }
  return kErrorUnknownPort;
}

// Milliseconds since the Unix epoch by the system clock; StartDoc stores it as the job's submitted
// time.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// ---- process identity: a pid and its start time, so a reused pid is not taken for the old one

int64_t StartTimeOf(pid_t pid) {
  // Answers 0 when the process has no entry or the line cannot be parsed; callers treat 0 as an
  // unknown start time.
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return 0;
  // The command name in parentheses may itself hold spaces or ')', so fields are counted from the
  // last ')'.
  const size_t paren = line.rfind(')');
  if (paren == std::string::npos) return 0;
  // Fields after the command: state is field 3; the start time is field 22.
  size_t pos = paren + 2;
  // Each pass moves pos past one space to the next field; the 19 passes for fields 3 to 21 leave
  // pos at the start of field 22.
  for (int field = 3; field < 22 && pos < line.size(); ++field) {
    pos = line.find(' ', pos);
    if (pos == std::string::npos) return 0;
    ++pos;
  }
  // Field 22 is the start time in clock ticks since boot; strtoll stops at the space that follows
  // it.
  return std::strtoll(line.c_str() + pos, nullptr, 10);
}

// A process identity; start 0 means the start time could not be read.
struct ProcessId {
  int64_t pid = 0;
  int64_t start = 0;
};

// Cached per process and read again when getpid changes, so a forked child does not report its
// parent's pid and start; the mutex guards the static between threads.
ProcessId Self() {
  static std::mutex mutex;
  static ProcessId cached;
  std::lock_guard lock(mutex);
  const pid_t pid = ::getpid();
  if (cached.pid != pid) cached = ProcessId{pid, StartTimeOf(pid)};
  return cached;
}

// The state letter of /proc/<pid>/stat ('R', 'S', 'Z' for a zombie, ...), or 0.
char StateOf(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return 0;
  const size_t paren = line.rfind(')');
  // The state letter comes right after ") ", hence paren + 2; a line that ends before it answers
  // 0.
  return paren != std::string::npos && paren + 2 < line.size() ? line[paren + 2] : 0;
}

// Every process that writes or takes jobs holds, for as long as it lives, an exclusive lock on
// lock/process.<pid>.<start> of the machine, taken before its pid goes into a job row. The kernel
// frees the lock the moment the process ends, also while it stays a zombie nobody reaps, so its
// jobs are found and put back at once.
fs::path LifeLockFile(const fs::path &root, int64_t pid, int64_t start) {
  // For example, pid 4242 that started at tick 9876 gives process.4242.9876 in the machine's lock
  // folder; the start time in the name keeps a reused pid from matching an older file.
  return MachinePath(root, kLockFolder) /
         ("process." + std::to_string(pid) + "." + std::to_string(start));
}

// Holds one open, exclusively locked descriptor per machine root and pid. The descriptor stays
// open while the process runs, because closing it would free the flock and make the process look
// dead to IsAlive.
class LifeLocks {
 public:
  // Takes this process's lock of the machine at root unless it holds it already. False when the
  // lock file cannot be made (the process-table check then stands in for it).
  bool Hold(const fs::path &root, const ProcessId &self) {
    std::lock_guard lock(mutex_);
    // The key includes the pid, so a forked child, which inherits this map, does not take its
    // parent's entry as its own and takes a lock of its own.
    const auto key = std::make_pair(root.string(), self.pid);
    if (held_.count(key)) return true;
    const fs::path file = LifeLockFile(root, self.pid, self.start);
    // Up to three tries, for when a sweeper removes the file between this open and the lock.
    for (int attempt = 0; attempt < 3; ++attempt) {
      // O_CREAT makes the file when it is missing, and O_NOFOLLOW refuses a symbolic link at that
      // name; read-only access is enough for flock.
      const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0) return false;
      // Inode of the open descriptor and inode now at the file's name; they differ when the name
      // was unlinked and made again after this open.
      struct stat held {};
      struct stat named {};
      // A sweep may have taken the file for a dead process's and removed it meanwhile.
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
          ::stat(file.c_str(), &named) == 0 && held.st_ino == named.st_ino) {
        // The lock is kept only when the locked file is still the one named in the lock folder,
        // since a lock on an unlinked file would not be found by IsAlive.
        held_[key] = Held{fd, file};
        return true;
      }
      ::close(fd);
    }
    // After three failed tries; TakeNextJob and StartDoc go on anyway, and IsAlive then relies on
    // the process table.
    return false;
  }

  // At a normal end the files go (a killed process's file goes at the next sweep that asks).
  void RemoveFiles() {
    std::lock_guard lock(mutex_);
    for (const auto &[key, held] : held_) {
      // The file is unlinked before the descriptor is closed, so no sweeper finds it unlocked
      // while it still names this process.
      if (key.second != ::getpid()) continue;  // a forked child's copy of its parent's
      ::unlink(held.file.c_str());
      ::close(held.fd);
    }
    // The parent's entries copied into a forked child are dropped here without unlinking their
    // files or closing their descriptors.
    held_.clear();
  }

 private:
  struct Held {
    int fd;
    fs::path file;
  };
  // Guards held_ between threads.
  std::mutex mutex_;
  // Key is the root path as a string and the pid; the value is the open descriptor and its file.
  std::map<std::pair<std::string, int64_t>, Held> held_;  // by machine and pid
};

LifeLocks &TheLifeLocks() {
  // The object is made on first use and never destroyed, so it outlives other statics torn down at
  // exit; the atexit handler is registered only once, inside this initializer.
  static LifeLocks *locks = [] {
    auto *made = new LifeLocks;  // never freed: used until the very end
    // Runs only at a normal exit; a process ended by a signal leaves its file for the next sweep
    // to remove.
    std::atexit([] { TheLifeLocks().RemoveFiles(); });
    return made;
  }();
  return *locks;
}

// Whether the process pid that started at start still lives: by its life lock when it left one,
// else by the process table (a zombie counts as dead).
bool IsAlive(const fs::path &root, int64_t pid, int64_t start) {
  // Zero or negative means no process was recorded.
  if (pid <= 0) return false;
  // Any row carrying this process's own pid counts as alive, whatever start time it holds.
  if (pid == ::getpid()) return true;
  const fs::path file = LifeLockFile(root, pid, start);
  // No O_CREAT here: only a file the owner made is checked.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    // A shared lock succeeds only when nobody holds the exclusive one, which means the owner has
    // ended.
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    // The sweeper removes the file it has just proved stale.
    if (free) ::unlink(file.c_str());  // its owner has gone
    ::close(fd);
    return !free;
  }
  // Reached when the owner left no lock file. Signal 0 only tests for the process; ESRCH means
  // there is none, while EPERM means it exists under another user and falls through.
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  const char state = StateOf(static_cast<pid_t>(pid));
  // A zombie ('Z') or dead ('X') process counts as ended.
  if (state == 'Z' || state == 'X') return false;
  const int64_t now = StartTimeOf(static_cast<pid_t>(pid));
  // A different start time means the pid was reused, e.g. recorded start 9876 and current 10450
  // gives false. When either start is unknown (0), the pid's existence alone decides.
  return now == 0 || start == 0 || now == start;
}

// Login name of the effective user, or the numeric uid as text when no passwd entry can be read
// into the 1024-byte buffer; for uid 1001 that is "1001".
std::string UserName() {
  char buffer[1024];
  passwd pw{};
  passwd *found = nullptr;
  if (getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    return found->pw_name;
  return std::to_string(::geteuid());
}

std::string HostName() {
  char name[256] = {};
  // One byte is held back so the zero-filled buffer stays terminated when gethostname truncates; a
  // failure gives "localhost".
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

std::string StringValue(const RegistryValue &value) {
  // A missing value or one that is not a string reads as empty.
  return value.AsString().value_or("");
}

// The port kept at found, as callers see it (its name as stored).
uint32_t ReadPort(Registry &reg, const PortKey &found, PortInfo *port) {
  std::string path;
  if (uint32_t code = reg.KeyPath(found.key, &path)) return code;
  RegistryValue device;
  // The result is not checked: a missing Device reads as an empty string.
  reg.GetValue(found.key, "Device", &device);
  // The name is taken from the key's stored path, after the last backslash, so callers get the
  // stored spelling, which may differ in letters the registry folds from the name they asked for.
  port->name = path.substr(path.rfind('\\') + 1);
  port->device = StringValue(device);
  port->monitor = found.monitor;
  return kErrorSuccess;
}

// The fallback is used when the value is missing or is not a dword.
uint32_t DwordValue(const RegistryValue &value, uint32_t fallback = 0) {
  return value.AsDword().value_or(fallback);
}

// All values of a key, by folded name.
std::vector<std::pair<std::string, RegistryValue>> ReadValues(detail::SqliteDb &db,
                                                              RegistryKey key) {
  // One query reads every value of the key instead of one GetValue per name. Rows are keyed by
  // folded name, so Find must fold its argument too.
  std::vector<std::pair<std::string, RegistryValue>> values;
  Query q(db, "SELECT fold, type, data FROM reg_value WHERE key = ?1");
  q.Bind(1, key.id);
  while (q.Step() == SQLITE_ROW) {
    values.emplace_back(q.Text(0), RegistryValue{static_cast<uint32_t>(q.Int(1)), q.Bytes(2)});
  }
  return values;
}

const RegistryValue &Find(const std::vector<std::pair<std::string, RegistryValue>> &values,
                          std::string_view name) {
  // A static empty value, so the answered reference stays valid when the name is missing; AsString
  // and AsDword on it fall back to the callers' defaults.
  static const RegistryValue kNone;
  // Linear search over the values, comparing folded names.
  const std::string fold = FoldRegistryName(name);
  for (const auto &[key, value] : values)
    if (key == fold) return value;
  return kNone;
}

// Deletes key name below parent with everything under it, deepest keys first.
uint32_t DeleteTree(Registry &reg, RegistryKey parent, const std::string &name) {
  RegistryKey key;
  if (uint32_t code = reg.OpenKey(parent, name, &key)) return code;
  std::string child;
  // Always enumerates index 0, because each deleted child moves the next one to the front; the
  // loop ends when no child is left.
  while (reg.EnumKey(key, 0, &child) == kErrorSuccess) {
    // Recursion depth follows key depth. An error stops the deletion midway; callers then return
    // without committing their transaction.
    if (uint32_t code = DeleteTree(reg, key, child)) return code;
  }
  return reg.DeleteKey(parent, name);
}

// ------------------------------------------------------------------------------ the backend

class LocalPrinter;

// Derives from enable_shared_from_this so OpenPrinter can give each session a shared_ptr that
// keeps the backend alive; this requires the backend to be owned by a shared_ptr, as LocalSpooler
// makes it.
class LocalBackend : public SpoolerBackend, public std::enable_shared_from_this<LocalBackend> {
 public:
  explicit LocalBackend(fs::path root) : root_(std::move(root)) {}

  // The registry of this machine root; every caller returns false or 0 on null without setting a
  // code of its own.
  std::shared_ptr<Registry> Reg() const { return Registry::ForMachine(root_); }
  const fs::path &root() const { return root_; }
  fs::path SpoolFile(int64_t job) const {
    // The job id is the spool_job row id, so job 17 is written to 17.spl in the machine's spool
    // folder.
    return MachinePath(root_, kSpoolFolder) / (std::to_string(job) + ".spl");
  }
  void RemoveSpoolFiles(const std::vector<int64_t> &jobs) const {
    // unlink errors are ignored, so a file that is already gone does no harm.
    for (int64_t job : jobs) ::unlink(SpoolFile(job).c_str());
  }
  // Removes one job's row and file at once (a document that is given up).
  void DeleteJob(int64_t job) const {
    // Without a registry only the file is removed; the row is left for the sweep once the writer
    // has ended.
    if (std::shared_ptr<Registry> reg = Reg()) {
      detail::SqliteDb &db = reg->database();
      Transaction tx(db, Transaction::kWrite);
      Query del(db, "DELETE FROM spool_job WHERE id = ?1");
      del.Bind(1, job);
      // The row is deleted only when the transaction began and the delete ran; the file below is
      // removed either way.
      if (tx.status() == 0 && del.Run() == 0) tx.Commit();
    }
    RemoveSpoolFiles({job});
  }

  // Drops incomplete jobs of writers that died and puts back jobs of despoolers that died.
  // Runs its own write transaction, only when there is something to clear.
  uint32_t SweepDeadJobs(Registry &reg) const;
  // Deletes (or, while a despooler prints them, marks deleting) the given jobs; collects the
  // spool files to remove after the caller's commit. Runs inside the caller's transaction.
  uint32_t DropJobs(detail::SqliteDb &db, const std::vector<int64_t> &jobs,
                    std::vector<int64_t> *removed) const;
  // Reads a printer's level-2 information inside the caller's transaction.
  uint32_t ReadPrinter(Registry &reg, RegistryKey key, PrinterInfo2 *info) const;

  bool EnumPrinters(std::vector<PrinterInfo2> *printers) override;
  bool AddPrinter(const NewPrinter &printer) override;
  std::unique_ptr<PrinterSession> OpenPrinter(std::string_view name, uint32_t access) override;
  bool EnumDrivers(std::vector<DriverInfo> *drivers) override;
  bool AddDriver(const DriverInfo &driver) override;
  bool DeleteDriver(std::string_view name) override;
  // The machine's driver folder under root_.
  fs::path DriverFolder() override { return MachinePath(root_, kDriverFolder); }
  bool EnumPorts(std::vector<PortInfo> *ports) override;
  bool GetPort(std::string_view name, PortInfo *port) override;
  using SpoolerBackend::AddPort;
  bool AddPort(std::string_view name, std::string_view device, std::string_view monitor) override;
  bool SetPortDevice(std::string_view name, std::string_view device) override;
  bool DeletePort(std::string_view name) override;
  bool TakeNextJob(std::string_view port, DespoolJob *job) override;
  bool SetJobStatus(uint32_t id, uint32_t status) override;
  bool ReleaseJob(uint32_t id, uint32_t status) override;
  bool FinishJob(uint32_t id) override;

 private:
  // The oldest job waiting for port, or 0; inside the caller's transaction.
  uint32_t FindNextJob(Registry &reg, std::string_view port, int64_t *job) const;

  // Machine root that every registry, lock and spool path is built from.
  fs::path root_;
};

// One open handle on one printer key. At most one document is written through it at a time:
// doc_job_ is nonzero from a successful StartDoc until EndDoc or AbortDoc.
class LocalPrinter : public PrinterSession {
 public:
  LocalPrinter(std::shared_ptr<LocalBackend> spooler, RegistryKey key, std::string name,
               uint32_t access)
      : spooler_(std::move(spooler)), key_(key), name_(std::move(name)), access_(access) {}
  // An unfinished document is given up at close: its file is closed and its row and spool file
  // removed.
  ~LocalPrinter() override {
    std::lock_guard lock(mutex_);
    try {
      if (doc_job_ != 0) AbortLocked();
    } catch (...) {  // out of memory: the row goes once this process has ended
    }
  }

  const std::string &name() const override { return name_; }
  bool GetInfo(PrinterInfo2 *info) override;
  bool Control(uint32_t command, uint32_t value) override;
  uint32_t GetData(std::string_view key, std::string_view value, RegistryValue *out) override;
  uint32_t SetData(std::string_view key, std::string_view value,
                   const RegistryValue &data) override;
  uint32_t DeleteData(std::string_view key, std::string_view value) override;
  uint32_t UpdateData(std::string_view key, std::string_view value,
                      const std::function<bool(RegistryValue *, bool)> &change) override;
  uint32_t StartDoc(std::string_view document, std::string_view dataType) override;
  bool Write(std::span<const uint8_t> bytes, uint32_t *written) override;
  bool EndDoc() override;
  bool AbortDoc() override;
  bool EnumJobs(uint32_t first, uint32_t count, std::vector<JobInfo> *jobs) override;
  bool GetJob(uint32_t id, JobInfo *job) override;
  bool SetJob(uint32_t id, uint32_t command) override;
  bool Delete() override;

 private:
  // 0 when the printer still exists; kErrorPrinterDeleted otherwise (or a database error).
  uint32_t CheckPrinter(Registry &reg) const {
    // key_ is the id taken at open time; once the printer is deleted its reg_key row is gone, so
    // each call checks before using it.
    Query q(reg.database(), "SELECT 1 FROM reg_key WHERE id = ?1");
    q.Bind(1, key_.id);
    const int rc = q.Step();
    if (rc == SQLITE_ROW) return kErrorSuccess;
    if (rc == SQLITE_DONE) return kErrorPrinterDeleted;
    // A query error is preferred over the mapped step code when both exist.
    return q.status() != 0 ? q.status() : detail::ErrorFromSqlite(rc);
  }
  // The PrinterDriverData\key path, or empty for a key name that is not allowed.
  static std::string DataPath(std::string_view key) {
    // Only an empty name is refused; for example "Color" gives PrinterDriverData\Color below the
    // printer's key.
    if (key.empty()) return {};
    return Join(kPrinterDriverDataKey, key);
  }
  bool CollectJobs(Query &q, std::vector<JobInfo> *jobs);
  void AbortLocked();

  // Keeps the backend alive for as long as the session lives.
  std::shared_ptr<LocalBackend> spooler_;
  // The printer's registry key, fixed at open time.
  RegistryKey key_;
  // The spelling the printer's Name value held at open time; each JobInfo reports it.
  std::string name_;
  // The access bits Control, the data calls, StartDoc and Delete test.
  uint32_t access_;
  std::mutex mutex_;  // guards the open document
  // Id of the document being written, 0 when none.
  int64_t doc_job_ = 0;
  // Write descriptor of that document's spool file, -1 when none.
  int doc_fd_ = -1;
  // Bytes written so far; EndDoc stores the total as the job's size.
  uint64_t doc_bytes_ = 0;
};

uint32_t LocalBackend::SweepDeadJobs(Registry &reg) const {
  detail::SqliteDb &db = reg.database();
  std::vector<int64_t> dead_writers, dead_takers;
  {
    // Read outside any transaction of its own, so the lock-file checks in IsAlive do not run while
    // the write lock is held.
    Query q(db,
            "SELECT id, writer_pid, writer_start, taker_pid, taker_start FROM spool_job "
            "WHERE writer_pid != 0 OR taker_pid != 0");
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
      // A job whose writer died while it was still being written can never be finished, so it is
      // dropped.
      if (q.Int(1) != 0 && !IsAlive(root_, q.Int(1), q.Int(2))) dead_writers.push_back(q.Int(0));
      // A job whose despooler died is put back, or dropped when it was marked deleting.
      if (q.Int(3) != 0 && !IsAlive(root_, q.Int(3), q.Int(4))) dead_takers.push_back(q.Int(0));
    }
    if (rc != SQLITE_DONE) return detail::ErrorFromSqlite(rc);
  }
  // Polling usually finds nothing to clear, and then no write lock is taken at all.
  if (dead_writers.empty() && dead_takers.empty()) return kErrorSuccess;
  Transaction tx(db, Transaction::kWrite);
  if (tx.status()) return tx.status();
  std::vector<int64_t> removed;
  for (int64_t job : dead_writers) {
    // writer_pid is checked again under the write lock, because EndDoc may have completed the job
    // since the read above.
    Query del(db, "DELETE FROM spool_job WHERE id = ?1 AND writer_pid != 0");
    del.Bind(1, job);
    if (uint32_t code = del.Run()) return code;
    // Only rows actually deleted have their spool files removed.
    if (sqlite3_changes(db.raw()) > 0) removed.push_back(job);
  }
  for (int64_t job : dead_takers) {
    // A job a dead despooler held that was already marked deleting is removed outright.
    Query del(db, "DELETE FROM spool_job WHERE id = ?1 AND taker_pid != 0 AND (status & ?2) != 0");
    del.Bind(1, job).Bind(2, kJobStatusDeleting);
    if (uint32_t code = del.Run()) return code;
    if (sqlite3_changes(db.raw()) > 0) {
      removed.push_back(job);
      continue;
    }
    // Otherwise the job waits again: the taker is cleared and the printing bit dropped, so
    // FindNextJob offers it once more.
    Query back(db,
               "UPDATE spool_job SET taker_pid = 0, taker_start = 0, status = status & ~?2 "
               "WHERE id = ?1");
    back.Bind(1, job).Bind(2, kJobStatusPrinting);
    if (uint32_t code = back.Run()) return code;
  }
  if (uint32_t code = tx.Commit()) return code;
  // Files go only after the commit, so a failed commit leaves each row with its file.
  RemoveSpoolFiles(removed);
  return kErrorSuccess;
}

uint32_t LocalBackend::DropJobs(detail::SqliteDb &db, const std::vector<int64_t> &jobs,
                                std::vector<int64_t> *removed) const {
  for (int64_t job : jobs) {
    // A job a despooler holds is not deleted under it; it is marked deleting, and ReleaseJob or a
    // sweep deletes it later.
    Query mark(db, "UPDATE spool_job SET status = status | ?2 WHERE id = ?1 AND taker_pid != 0");
    mark.Bind(1, job).Bind(2, kJobStatusDeleting);
    if (uint32_t code = mark.Run()) return code;
    if (sqlite3_changes(db.raw()) > 0) continue;  // the despooler finishes it
    Query del(db, "DELETE FROM spool_job WHERE id = ?1");
    del.Bind(1, job);
    if (uint32_t code = del.Run()) return code;
    // Only rows deleted here are collected. For example, purging job 3, held by a despooler, and
    // job 4, idle, marks 3 and deletes 4, giving removed = {4}.
    if (sqlite3_changes(db.raw()) > 0) removed->push_back(job);
  }
  return kErrorSuccess;
}

uint32_t LocalBackend::ReadPrinter(Registry &reg, RegistryKey key, PrinterInfo2 *info) const {
  detail::SqliteDb &db = reg.database();
  const auto values = ReadValues(db, key);
  PrinterInfo2 out;
  // The Name value holds the spelling given at AddPrinter; when it is missing the key's own name
  // is used.
  out.printerName = StringValue(Find(values, "Name"));
  if (out.printerName.empty()) {
    std::string path;
    if (uint32_t code = reg.KeyPath(key, &path)) return code;
    out.printerName = path.substr(path.rfind('\\') + 1);
  }
  out.shareName = StringValue(Find(values, "Share Name"));
  out.portName = StringValue(Find(values, "Port"));
  out.driverName = StringValue(Find(values, "Printer Driver"));
  out.comment = StringValue(Find(values, "Description"));
  out.location = StringValue(Find(values, "Location"));
  out.separatorFile = StringValue(Find(values, "Separator File"));
  out.printProcessor = StringValue(Find(values, "Print Processor"));
  out.dataType = StringValue(Find(values, "Datatype"));
  out.parameters = StringValue(Find(values, "Parameters"));
  out.attributes = DwordValue(Find(values, "Attributes"));
  // Priority falls back to 1, the value AddPrinter stores; the other dwords fall back to 0.
  out.priority = DwordValue(Find(values, "Priority"), 1);
  out.defaultPriority = DwordValue(Find(values, "Default Priority"));
  out.startTime = DwordValue(Find(values, "StartTime"));
  out.untilTime = DwordValue(Find(values, "UntilTime"));
  out.status = DwordValue(Find(values, "Status"));
  // Counts every row of the printer, including jobs still being written and jobs marked deleting.
  Query count(db, "SELECT count(*) FROM spool_job WHERE printer = ?1");
  count.Bind(1, key.id);
  const int rc = count.Step();
  if (rc != SQLITE_ROW) return detail::ErrorFromSqlite(rc);
  out.jobCount = static_cast<uint32_t>(count.Int(0));
  *info = std::move(out);
  return kErrorSuccess;
}

bool LocalBackend::EnumPrinters(std::vector<PrinterInfo2> *printers) {
  if (printers == nullptr) return Fail(kErrorInvalidParameter);
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return false;
  // One read transaction covers the key list and every printer read, so the list is consistent.
  Transaction tx(reg->database(), Transaction::kRead);
  if (tx.status()) return Fail(tx.status());
  std::vector<PrinterInfo2> list;
  RegistryKey root;
  const uint32_t open = reg->OpenKey(kHkeyLocalMachine, kPrintersKey, &root);
  // No Printers key yet means no printers, which is success with an empty list.
  if (open == kErrorFileNotFound) {
    printers->clear();
    return true;
  }
  if (open) return Fail(open);
  std::vector<int64_t> ids;
  {
    // The child key ids are collected in id order and the query is finished before ReadPrinter
    // runs its own queries.
    Query q(reg->database(), "SELECT id FROM reg_key WHERE parent = ?1 ORDER BY id");
    q.Bind(1, root.id);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) ids.push_back(q.Int(0));
    if (rc != SQLITE_DONE) return Fail(detail::ErrorFromSqlite(rc));
  }
  for (int64_t id : ids) {
    PrinterInfo2 info;
    if (uint32_t code = ReadPrinter(*reg, RegistryKey{id}, &info)) return Fail(code);
    list.push_back(std::move(info));
  }
  *printers = std::move(list);
  return true;
}

bool LocalBackend::AddPrinter(const NewPrinter &printer) {
  if (!ValidPrinterName(printer.name)) return Fail(kErrorInvalidPrinterName);
  // A port name that fails the rules cannot name an existing port, so it is reported as unknown.
  if (!ValidPortName(printer.port)) return Fail(kErrorUnknownPort);
  if (!ValidDriverName(printer.driver)) return Fail(kErrorUnknownPrinterDriver);
  if (HasControl(printer.comment) || HasControl(printer.location) ||
      printer.comment.size() > kMaxDeviceBytes || printer.location.size() > kMaxDeviceBytes)
    return Fail(kErrorInvalidParameter);
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return false;
  // The checks and all values are written in one transaction, so a printer is added whole or not
  // at all.
  Registry::Transaction tx(*reg);
  if (tx.status()) return Fail(tx.status());
  PortKey port;
  // The port must exist under some monitor.
  if (uint32_t code = FindPort(*reg, printer.port, &port)) return Fail(code);
  RegistryKey key;
  // key is only a scratch target here; the CreateKey below sets it to the new printer's key.
  if (reg->OpenKey(kHkeyLocalMachine, Join(kDriversKey, printer.driver), &key) != kErrorSuccess)
    return Fail(kErrorUnknownPrinterDriver);
  RegistryKey printers;
  if (uint32_t code = reg->CreateKey(kHkeyLocalMachine, kPrintersKey, &printers)) return Fail(code);
  bool created = false;
  if (uint32_t code = reg->CreateKey(printers, printer.name, &key, &created)) return Fail(code);
  // An existing key of that name means the printer already exists; nothing is changed.
  if (!created) return Fail(kErrorPrinterAlreadyExists);
  // Values stored for a new printer; they match what ReadPrinter reads, and Priority 1 is also its
  // fallback.
  const std::pair<std::string_view, RegistryValue> values[] = {
      {"Name", RegistryValue::String(printer.name)},
      {"Share Name", RegistryValue::String("")},
      {"Port", RegistryValue::String(printer.port)},
      {"Printer Driver", RegistryValue::String(printer.driver)},
      {"Description", RegistryValue::String(printer.comment)},
      {"Location", RegistryValue::String(printer.location)},
      {"Separator File", RegistryValue::String("")},
      {"Print Processor", RegistryValue::String(kPrintProcessor)},
      {"Datatype", RegistryValue::String(kRawDataType)},
      {"Parameters", RegistryValue::String("")},
      {"Attributes", RegistryValue::Dword(printer.attributes)},
      {"Priority", RegistryValue::Dword(1)},
      {"Default Priority", RegistryValue::Dword(0)},
      {"StartTime", RegistryValue::Dword(0)},
      {"UntilTime", RegistryValue::Dword(0)},
      {"Status", RegistryValue::Dword(0)},
  };
  for (const auto &[name, value] : values) {
    if (uint32_t code = reg->SetValue(key, name, value)) return Fail(code);
  }
  RegistryKey data;
  // The driver-data key is made up front, so GetData can open it for a new printer.
  if (uint32_t code = reg->CreateKey(key, kPrinterDriverDataKey, &data)) return Fail(code);
  if (uint32_t code = tx.Commit()) return Fail(code);
  return true;
}

std::unique_ptr<PrinterSession> LocalBackend::OpenPrinter(std::string_view name, uint32_t access) {
  if (!ValidPrinterName(name)) {
    SetLastError(kErrorInvalidPrinterName);
    return nullptr;
  }
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return nullptr;
  // The read transaction covers the key lookup and the Name read.
  Transaction tx(reg->database(), Transaction::kRead);
  if (tx.status()) {
    SetLastError(tx.status());
    return nullptr;
  }
  RegistryKey key;
  const uint32_t code = reg->OpenKey(kHkeyLocalMachine, Join(kPrintersKey, name), &key);
  if (code != kErrorSuccess) {
    // A missing printer key is reported as an invalid printer name.
    SetLastError(code == kErrorFileNotFound ? kErrorInvalidPrinterName : code);
    return nullptr;
  }
  RegistryValue stored;
  std::string spelled(name);
  // The session carries the stored spelling when the Name value is a string, else the name as
  // asked.
  if (reg->GetValue(key, "Name", &stored) == kErrorSuccess && stored.AsString())
    spelled = *stored.AsString();
  return std::make_unique<LocalPrinter>(shared_from_this(), key, std::move(spelled),
                                        access == 0 ? kPrinterAccessUse : access);
}

bool LocalBackend::EnumDrivers(std::vector<DriverInfo> *drivers) {
  if (drivers == nullptr) return Fail(kErrorInvalidParameter);
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return false;
  Transaction tx(reg->database(), Transaction::kRead);
  if (tx.status()) return Fail(tx.status());
  std::vector<DriverInfo> list;
  RegistryKey root;
  // A missing drivers key gives an empty list.
  if (reg->OpenKey(kHkeyLocalMachine, kDriversKey, &root) == kErrorSuccess) {
    std::string name;
    for (uint32_t i = 0; reg->EnumKey(root, i, &name) == kErrorSuccess; ++i) {
      RegistryKey key;
      if (uint32_t code = reg->OpenKey(root, name, &key)) return Fail(code);
      const auto values = ReadValues(reg->database(), key);
      DriverInfo info;
      info.name = name;
      // Every driver reports the same kEnvironment.
      info.environment = kEnvironment;
      // Version falls back to 3, the value AddDriver stores.
      info.version = DwordValue(Find(values, "Version"), 3);
      info.driverFile = StringValue(Find(values, "Driver"));
      info.configFile = StringValue(Find(values, "Configuration File"));
      info.dataFile = StringValue(Find(values, "Data File"));
      info.monitor = StringValue(Find(values, "Monitor"));
      list.push_back(std::move(info));
    }
  }
  *drivers = std::move(list);
  return true;
}

bool LocalBackend::AddDriver(const DriverInfo &driver) {
  if (!ValidDriverName(driver.name)) return Fail(kErrorInvalidParameter);
  for (std::string_view text :
       {driver.driverFile, driver.configFile, driver.dataFile, driver.monitor}) {
    // Each path and the monitor name are limited to kMaxDeviceBytes and must hold no control
    // bytes.
    if (text.size() > kMaxDeviceBytes || HasControl(text)) return Fail(kErrorInvalidParameter);
  }
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return false;
  Registry::Transaction tx(*reg);
  if (tx.status()) return Fail(tx.status());
  RegistryKey key;
  bool created = false;
  if (uint32_t code =
          reg->CreateKey(kHkeyLocalMachine, Join(kDriversKey, driver.name), &key, &created))
    return Fail(code);
  // An existing key means the driver is installed already; nothing is overwritten.
  if (!created) return Fail(kErrorPrinterDriverAlreadyInstalled);
  const std::pair<std::string_view, RegistryValue> values[] = {
      {"Version", RegistryValue::Dword(3)},
      {"Driver", RegistryValue::String(driver.driverFile)},
      {"Configuration File", RegistryValue::String(driver.configFile)},
      {"Data File", RegistryValue::String(driver.dataFile)},
      {"Monitor", RegistryValue::String(driver.monitor)},
      {"Datatype", RegistryValue::String(kRawDataType)},
  };
  for (const auto &[name, value] : values) {
    if (uint32_t code = reg->SetValue(key, name, value)) return Fail(code);
  }
  if (uint32_t code = tx.Commit()) return Fail(code);
  return true;
}

bool LocalBackend::DeleteDriver(std::string_view name) {
  if (!ValidDriverName(name)) return Fail(kErrorUnknownPrinterDriver);
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return false;
  Registry::Transaction tx(*reg);
  if (tx.status()) return Fail(tx.status());
  RegistryKey drivers, key;
  if (reg->OpenKey(kHkeyLocalMachine, kDriversKey, &drivers) != kErrorSuccess ||
      reg->OpenKey(drivers, name, &key) != kErrorSuccess)
    return Fail(kErrorUnknownPrinterDriver);
  std::vector<PrinterInfo2> printers;
  // The printer list is read while this call's write transaction is open, so the in-use check and
  // the deletion see the same registry.
  if (!EnumPrinters(&printers)) return false;
  for (const PrinterInfo2 &printer : printers) {
    // A driver that any printer names, compared as folded names, stays installed.
    if (SameName(printer.driverName, name)) return Fail(kErrorPrinterDriverInUse);
  }
  if (uint32_t code = DeleteTree(*reg, drivers, std::string(name))) return Fail(code);
  if (uint32_t code = tx.Commit()) return Fail(code);
  return true;
}

bool LocalBackend::EnumPorts(std::vector<PortInfo> *ports) {
  if (ports == nullptr) return Fail(kErrorInvalidParameter);
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return false;
  Transaction tx(reg->database(), Transaction::kRead);
  if (tx.status()) return Fail(tx.status());
  std::vector<PortInfo> list;
  RegistryKey monitors;
  if (reg->OpenKey(kHkeyLocalMachine, kMonitorsKey, &monitors) == kErrorSuccess) {
    std::string monitor, name;
    for (uint32_t m = 0; reg->EnumKey(monitors, m, &monitor) == kErrorSuccess; ++m) {
      RegistryKey root;
      // A monitor with no Ports key has no ports and is skipped.
      if (reg->OpenKey(monitors, Join(monitor, "Ports"), &root) != kErrorSuccess) continue;
      for (uint32_t i = 0; reg->EnumKey(root, i, &name) == kErrorSuccess; ++i) {
        // The monitor and its Ports key are already at hand, so the PortKey is filled directly
        // instead of through FindPort.
        PortKey found{root, {}, monitor};
        PortInfo port;
        if (uint32_t code = reg->OpenKey(root, name, &found.key)) return Fail(code);
        if (uint32_t code = ReadPort(*reg, found, &port)) return Fail(code);
        list.push_back(std::move(port));
      }
    }
  }
  // Ports are sorted by folded name across all monitors, so the order of monitors does not show in
  // the list.
  std::sort(list.begin(), list.end(), [](const PortInfo &a, const PortInfo &b) {
    return FoldRegistryName(a.name) < FoldRegistryName(b.name);
  });
  *ports = std::move(list);
  return true;
}

bool LocalBackend::GetPort(std::string_view name, PortInfo *port) {
  if (port == nullptr) return Fail(kErrorInvalidParameter);
  // A name that fails the rules cannot exist, so it is reported as an unknown port.
  if (!ValidPortName(name)) return Fail(kErrorUnknownPort);
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return false;
  Transaction tx(reg->database(), Transaction::kRead);
  if (tx.status()) return Fail(tx.status());
  PortKey found;
  if (uint32_t code = FindPort(*reg, name, &found)) return Fail(code);
  if (uint32_t code = ReadPort(*reg, found, port)) return Fail(code);
  return true;
}

bool LocalBackend::AddPort(std::string_view name, std::string_view device,
                           std::string_view monitor) {
  if (!ValidPortName(name)) return Fail(kErrorUnknownPort);
  if (!ValidDevice(device) || !ValidDriverName(monitor)) return Fail(kErrorInvalidParameter);
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return false;
  Registry::Transaction tx(*reg);
  if (tx.status()) return Fail(tx.status());
  PortKey existing;
  // Port names are unique across all monitors, not only within one.
  if (FindPort(*reg, name, &existing) == kErrorSuccess) return Fail(kErrorAlreadyExists);
  RegistryKey key;
  bool created = false;
  if (uint32_t code =
          reg->CreateKey(kHkeyLocalMachine, Join(PortsKey(monitor), name), &key, &created))
    return Fail(code);
  // An existing key under this monitor is reported the same as a port found under any monitor.
  if (!created) return Fail(kErrorAlreadyExists);
  if (uint32_t code = reg->SetValue(key, "Device", RegistryValue::String(device)))
    return Fail(code);
  if (uint32_t code = tx.Commit()) return Fail(code);
  return true;
}

bool LocalBackend::SetPortDevice(std::string_view name, std::string_view device) {
  if (!ValidPortName(name)) return Fail(kErrorUnknownPort);
  if (!ValidDevice(device)) return Fail(kErrorInvalidParameter);
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return false;
  Registry::Transaction tx(*reg);
  if (tx.status()) return Fail(tx.status());
  PortKey port;
  if (uint32_t code = FindPort(*reg, name, &port)) return Fail(code);
  // Only the Device value of the port found is replaced; its monitor stays.
  if (uint32_t code = reg->SetValue(port.key, "Device", RegistryValue::String(device)))
    return Fail(code);
  if (uint32_t code = tx.Commit()) return Fail(code);
  return true;
}

bool LocalBackend::DeletePort(std::string_view name) {
  if (!ValidPortName(name)) return Fail(kErrorUnknownPort);
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return false;
  Registry::Transaction tx(*reg);
  if (tx.status()) return Fail(tx.status());
  PortKey port;
  if (uint32_t code = FindPort(*reg, name, &port)) return Fail(code);
  std::vector<PrinterInfo2> printers;
  // Any printer still using the port, compared as folded names, makes the deletion answer
  // kErrorBusy.
  if (!EnumPrinters(&printers)) return false;
  for (const PrinterInfo2 &printer : printers) {
    if (SameName(printer.portName, name)) return Fail(kErrorBusy);
  }
  // The port is removed from the Ports key of the monitor it was found under.
  if (uint32_t code = DeleteTree(*reg, port.ports, std::string(name))) return Fail(code);
  if (uint32_t code = tx.Commit()) return Fail(code);
  return true;
}

uint32_t LocalBackend::FindNextJob(Registry &reg, std::string_view port, int64_t *job) const {
  *job = 0;
  RegistryKey printers;
  const uint32_t open = reg.OpenKey(kHkeyLocalMachine, kPrintersKey, &printers);
  // No Printers key means no jobs: success with *job left 0.
  if (open == kErrorFileNotFound) return kErrorSuccess;
  if (open) return open;
  detail::SqliteDb &db = reg.database();
  std::vector<int64_t> candidates;
  {
    // Printer ids are collected first so that each printer's values can be read with their own
    // queries.
    Query q(db, "SELECT id FROM reg_key WHERE parent = ?1");
    q.Bind(1, printers.id);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) candidates.push_back(q.Int(0));
    if (rc != SQLITE_DONE) return detail::ErrorFromSqlite(rc);
  }
  for (int64_t printer : candidates) {
    const auto values = ReadValues(db, RegistryKey{printer});
    // Printers on other ports are skipped, and so are paused printers on the next line.
    if (!SameName(StringValue(Find(values, "Port")), port)) continue;
    if (DwordValue(Find(values, "Status")) & kPrinterStatusPaused) continue;
    Query q(db,
            "SELECT id FROM spool_job WHERE printer = ?1 AND writer_pid = 0 AND taker_pid = 0 "
            "AND (status & ?2) = 0 ORDER BY id LIMIT 1");
    q.Bind(1, printer).Bind(2, kTakeBlockingBits);
    const int rc = q.Step();
    // Keeps the lowest id across all printers on the port: if printer A's next job is 12 and B's
    // is 9, job 9 is answered.
    if (rc == SQLITE_ROW && (*job == 0 || q.Int(0) < *job)) *job = q.Int(0);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return detail::ErrorFromSqlite(rc);
  }
  return kErrorSuccess;
}

bool LocalBackend::TakeNextJob(std::string_view port, DespoolJob *job) {
  if (job == nullptr) return Fail(kErrorInvalidParameter);
  if (!ValidPortName(port)) return Fail(kErrorUnknownPort);
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return false;
  // The sweep first puts back jobs whose despooler died, so they can be taken again here.
  if (uint32_t code = SweepDeadJobs(*reg)) return Fail(code);
  detail::SqliteDb &db = reg->database();
  {
    // A despooler polls: look first without taking the write lock.
    Transaction look(db, Transaction::kRead);
    if (look.status()) return Fail(look.status());
    int64_t waiting = 0;
    // A despooler that finds nothing here returns without ever waiting for the write lock.
    if (uint32_t code = FindNextJob(*reg, port, &waiting)) return Fail(code);
    if (waiting == 0) return Fail(kErrorNoMoreItems);
  }
  Transaction tx(db, Transaction::kWrite);
  if (tx.status()) return Fail(tx.status());
  int64_t id = 0;
  // Looked up again under the write lock, because another despooler may have taken the job after
  // the read.
  if (uint32_t code = FindNextJob(*reg, port, &id)) return Fail(code);
  if (id == 0) return Fail(kErrorNoMoreItems);
  const ProcessId self = Self();
  // The life lock is taken before this pid goes into the row, so a sweeper checks the lock rather
  // than the process table. Its result is not checked.
  TheLifeLocks().Hold(root_, self);
  Query take(db,
             "UPDATE spool_job SET taker_pid = ?2, taker_start = ?3, status = status | ?4 "
             "WHERE id = ?1");
  // Stores this process as the taker and sets the printing bit; FindNextJob now skips the job.
  take.Bind(1, id).Bind(2, self.pid).Bind(3, self.start).Bind(4, kJobStatusPrinting);
  if (uint32_t code = take.Run()) return Fail(code);
  Query row(db, "SELECT printer, document, datatype, size FROM spool_job WHERE id = ?1");
  row.Bind(1, id);
  // The row was just updated in this transaction, so its absence is reported as a bad database.
  if (row.Step() != SQLITE_ROW) return Fail(kErrorBadDb);
  PrinterInfo2 printer;
  // The printer's names are read for the job the despooler receives.
  if (uint32_t code = ReadPrinter(*reg, RegistryKey{row.Int(0)}, &printer)) return Fail(code);
  DespoolJob out;
  out.id = static_cast<uint32_t>(id);
  out.printerName = printer.printerName;
  out.portName = printer.portName;
  out.document = row.Text(1);
  out.dataType = row.Text(2);
  // The size EndDoc recorded when writing ended.
  out.size = static_cast<uint64_t>(row.Int(3));
  out.spoolFile = SpoolFile(id);
  // The commit comes before the job is handed out, so a failed commit leaves the job untaken.
  if (uint32_t code = tx.Commit()) return Fail(code);
  *job = std::move(out);
  return true;
}

bool LocalBackend::SetJobStatus(uint32_t id, uint32_t status) {
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return false;
  detail::SqliteDb &db = reg->database();
  Transaction tx(db, Transaction::kWrite);
  if (tx.status()) return Fail(tx.status());
  // Only a job some despooler holds can have its status set.
  Query q(db, "SELECT status FROM spool_job WHERE id = ?1 AND taker_pid != 0");
  q.Bind(1, id);
  if (q.Step() != SQLITE_ROW) return Fail(kErrorPrintCancelled);
  // A job marked deleting reports cancelled, so the despooler can stop sending it.
  if (q.Int(0) & kJobStatusDeleting) return Fail(kErrorPrintCancelled);
  Query set(db, "UPDATE spool_job SET status = ?2 WHERE id = ?1");
  // The given status replaces the whole word, except that the deleting bit can be neither set nor
  // cleared this way.
  set.Bind(1, id).Bind(2, status & ~kJobStatusDeleting);
  if (uint32_t code = set.Run()) return Fail(code);
  if (uint32_t code = tx.Commit()) return Fail(code);
  return true;
}

bool LocalBackend::ReleaseJob(uint32_t id, uint32_t status) {
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return false;
  detail::SqliteDb &db = reg->database();
  Transaction tx(db, Transaction::kWrite);
  if (tx.status()) return Fail(tx.status());
  Query q(db, "SELECT status FROM spool_job WHERE id = ?1");
  q.Bind(1, id);
  if (q.Step() != SQLITE_ROW) return Fail(kErrorPrintCancelled);
  // A job marked deleting while held is deleted now, along with its file, and the call answers
  // cancelled even though the removal succeeded.
  if (q.Int(0) & kJobStatusDeleting) {
    Query del(db, "DELETE FROM spool_job WHERE id = ?1");
    del.Bind(1, id);
    if (uint32_t code = del.Run()) return Fail(code);
    if (uint32_t code = tx.Commit()) return Fail(code);
    RemoveSpoolFiles({id});
    return Fail(kErrorPrintCancelled);
  }
  Query back(db, "UPDATE spool_job SET taker_pid = 0, taker_start = 0, status = ?2 WHERE id = ?1");
  // The job waits again with the given status, minus printing and deleting; e.g. paused plus
  // printing becomes paused, and FindNextJob skips it until it is resumed.
  back.Bind(1, id).Bind(2, status & ~(kJobStatusPrinting | kJobStatusDeleting));
  if (uint32_t code = back.Run()) return Fail(code);
  if (uint32_t code = tx.Commit()) return Fail(code);
  return true;
}

bool LocalBackend::FinishJob(uint32_t id) {
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return false;
  detail::SqliteDb &db = reg->database();
  Transaction tx(db, Transaction::kWrite);
  if (tx.status()) return Fail(tx.status());
  // A job still being written cannot be finished.
  Query del(db, "DELETE FROM spool_job WHERE id = ?1 AND writer_pid = 0");
  del.Bind(1, id);
  if (uint32_t code = del.Run()) return Fail(code);
  // No row removed, e.g. the printer was deleted or the job cancelled meanwhile, is reported as an
  // invalid parameter.
  if (sqlite3_changes(db.raw()) == 0) return Fail(kErrorInvalidParameter);
  if (uint32_t code = tx.Commit()) return Fail(code);
  // The file goes only after the row's deletion is committed.
  RemoveSpoolFiles({id});
  return true;
}

// ------------------------------------------------------------------------------ the printer

bool LocalPrinter::GetInfo(PrinterInfo2 *info) {
  if (info == nullptr) return Fail(kErrorInvalidParameter);
  std::shared_ptr<Registry> reg = spooler_->Reg();
  if (!reg) return false;
  Transaction tx(reg->database(), Transaction::kRead);
  if (tx.status()) return Fail(tx.status());
  // A deleted printer is reported as such before anything is read.
  if (uint32_t code = CheckPrinter(*reg)) return Fail(code);
  if (uint32_t code = spooler_->ReadPrinter(*reg, key_, info)) return Fail(code);
  return true;
}

bool LocalPrinter::Control(uint32_t command, uint32_t value) {
  // Commands outside the pause to set-status range are refused; inside it, a command other than
  // purge, pause, resume or set-status writes the current status back unchanged.
  if (command < kPrinterControlPause || command > kPrinterControlSetStatus)
    return Fail(kErrorInvalidPrinterCommand);
  if (!(access_ & kPrinterAccessAdminister)) return Fail(kErrorAccessDenied);
  std::shared_ptr<Registry> reg = spooler_->Reg();
  if (!reg) return false;
  detail::SqliteDb &db = reg->database();
  Transaction tx(db, Transaction::kWrite);
  if (tx.status()) return Fail(tx.status());
  if (uint32_t code = CheckPrinter(*reg)) return Fail(code);
  std::vector<int64_t> removed;
  // Purge drops every job of the printer through DropJobs and leaves the printer's status as it
  // was.
  if (command == kPrinterControlPurge) {
    std::vector<int64_t> jobs;
    Query q(db, "SELECT id FROM spool_job WHERE printer = ?1");
    q.Bind(1, key_.id);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) jobs.push_back(q.Int(0));
    if (rc != SQLITE_DONE) return Fail(detail::ErrorFromSqlite(rc));
    if (uint32_t code = spooler_->DropJobs(db, jobs, &removed)) return Fail(code);
  } else {
    RegistryValue current;
    // A missing Status reads as 0.
    reg->GetValue(key_, "Status", &current);
    uint32_t status = DwordValue(current);
    if (command == kPrinterControlPause) status |= kPrinterStatusPaused;
    if (command == kPrinterControlResume) status &= ~kPrinterStatusPaused;
    // Set-status replaces the whole status word with value.
    if (command == kPrinterControlSetStatus) status = value;
    if (uint32_t code = reg->SetValue(key_, "Status", RegistryValue::Dword(status)))
      return Fail(code);
  }
  if (uint32_t code = tx.Commit()) return Fail(code);
  // Spool files go only after the commit succeeded.
  spooler_->RemoveSpoolFiles(removed);
  return true;
}

uint32_t LocalPrinter::GetData(std::string_view key, std::string_view value, RegistryValue *out) {
  const std::string path = DataPath(key);
  if (path.empty() || out == nullptr) return FailCode(kErrorInvalidParameter);
  std::shared_ptr<Registry> reg = spooler_->Reg();
  if (!reg) return LastError();
  Transaction tx(reg->database(), Transaction::kRead);
  if (tx.status()) return FailCode(tx.status());
  if (uint32_t code = CheckPrinter(*reg)) return FailCode(code);
  RegistryKey data;
  // Reading never creates the data key; a missing key answers the registry's error.
  if (uint32_t code = reg->OpenKey(key_, path, &data)) return FailCode(code);
  // Success is answered as 0 without touching the last error.
  return FailCode(reg->GetValue(data, value, out));
}

uint32_t LocalPrinter::SetData(std::string_view key, std::string_view value,
                               const RegistryValue &data) {
  // Goes through UpdateData; the callback writes data whether or not the value existed.
  return UpdateData(key, value, [&data](RegistryValue *current, bool) {
    *current = data;
    return true;
  });
}

uint32_t LocalPrinter::DeleteData(std::string_view key, std::string_view value) {
  const std::string path = DataPath(key);
  if (path.empty()) return FailCode(kErrorInvalidParameter);
  // Deleting driver data needs administer access, as does writing it.
  if (!(access_ & kPrinterAccessAdminister)) return FailCode(kErrorAccessDenied);
  std::shared_ptr<Registry> reg = spooler_->Reg();
  if (!reg) return LastError();
  Registry::Transaction tx(*reg);
  if (tx.status()) return FailCode(tx.status());
  if (uint32_t code = CheckPrinter(*reg)) return FailCode(code);
  RegistryKey data;
  if (uint32_t code = reg->OpenKey(key_, path, &data)) return FailCode(code);
  if (uint32_t code = reg->DeleteValue(data, value)) return FailCode(code);
  return FailCode(tx.Commit());
}

// The read, the change and the write happen in one write transaction, so no other writer's change
// can fall between them.
uint32_t LocalPrinter::UpdateData(std::string_view key, std::string_view value,
                                  const std::function<bool(RegistryValue *, bool)> &change) {
  const std::string path = DataPath(key);
  if (path.empty() || !change) return FailCode(kErrorInvalidParameter);
  if (!(access_ & kPrinterAccessAdminister)) return FailCode(kErrorAccessDenied);
  std::shared_ptr<Registry> reg = spooler_->Reg();
  if (!reg) return LastError();
  Registry::Transaction tx(*reg);
  if (tx.status()) return FailCode(tx.status());
  if (uint32_t code = CheckPrinter(*reg)) return FailCode(code);
  RegistryKey data;
  // The data key is made when missing, so the first write of a key name succeeds.
  if (uint32_t code = reg->CreateKey(key_, path, &data)) return FailCode(code);
  RegistryValue current;
  const uint32_t read = reg->GetValue(data, value, &current);
  // A missing value is not an error: the callback sees it with existed false.
  if (read != kErrorSuccess && read != kErrorFileNotFound) return FailCode(read);
  // When the callback declines, nothing is written and success is answered without a commit.
  if (!change(&current, read == kErrorSuccess)) return kErrorSuccess;
  if (uint32_t code = reg->SetValue(data, value, current)) return FailCode(code);
  return FailCode(tx.Commit());
}

uint32_t LocalPrinter::StartDoc(std::string_view document, std::string_view dataType) {
  // The name is stored as a blob, so an embedded NUL is refused here; the length is limited to
  // kMaxDocumentNameBytes.
  if (document.size() > kMaxDocumentNameBytes || document.find('\0') != std::string_view::npos) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  // An empty datatype means raw; the job always stores kRawDataType, whatever spelling was passed.
  if (!dataType.empty() && !SameName(dataType, kRawDataType)) {
    SetLastError(kErrorInvalidDatatype);
    return 0;
  }
  if (!(access_ & (kPrinterAccessUse | kPrinterAccessAdminister))) {
    SetLastError(kErrorAccessDenied);
    return 0;
  }
  std::lock_guard lock(mutex_);
  // A second StartDoc before EndDoc or AbortDoc is refused.
  if (doc_job_ != 0) {
    SetLastError(kErrorInvalidPrinterState);
    return 0;
  }
  std::shared_ptr<Registry> reg = spooler_->Reg();
  if (!reg) return 0;
  detail::SqliteDb &db = reg->database();
  int64_t id = 0;
  {
    Transaction tx(db, Transaction::kWrite);
    if (tx.status()) return NoJob(tx.status());
    if (uint32_t code = CheckPrinter(*reg)) return NoJob(code);
    // User and host are read once, on this process's first StartDoc.
    static const std::string user = UserName();
    static const std::string host = HostName();
    const ProcessId self = Self();
    // The life lock is taken before this pid goes into the row, as in TakeNextJob.
    TheLifeLocks().Hold(spooler_->root(), self);
    Query q(db,
            "INSERT INTO spool_job (printer, document, datatype, user, host, status, size, "
            "submitted, writer_pid, writer_start) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7, ?8, ?9)");
    // The new row has spooling status, size 0 and this process as its writer, so FindNextJob skips
    // it until EndDoc.
    q.Bind(1, key_.id).BindBlob(2, document).BindBlob(3, kRawDataType).BindBlob(4, user);
    q.BindBlob(5, host).Bind(6, kJobStatusSpooling).Bind(7, NowMs()).Bind(8, self.pid);
    q.Bind(9, self.start);
    if (uint32_t code = q.Run()) return NoJob(code);
    // The row id is the job id and names the spool file.
    id = sqlite3_last_insert_rowid(db.raw());
    // The row is committed before its file exists; until then EnumJobs shows size 0, as the stat
    // of the file fails.
    if (uint32_t code = tx.Commit()) return NoJob(code);
  }
  const fs::path file = spooler_->SpoolFile(id);
  // O_TRUNC empties any leftover file with the same id.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    const uint32_t code = ErrorFromErrno(errno);
    // If the file cannot be made, the row goes again and the errno's code is answered.
    spooler_->DeleteJob(id);
    return NoJob(code);
  }
  doc_job_ = id;
  doc_fd_ = fd;
  doc_bytes_ = 0;
  // The job id is answered as 32 bits.
  return static_cast<uint32_t>(id);
}

bool LocalPrinter::Write(std::span<const uint8_t> bytes, uint32_t *written) {
  // written is cleared first, so it is 0 on any early failure.
  if (written) *written = 0;
  std::lock_guard lock(mutex_);
  if (doc_job_ == 0) return Fail(kErrorSplNoStartDoc);
  // The count goes back through a 32-bit written, so larger buffers are refused.
  if (bytes.size() > UINT32_MAX) return Fail(kErrorInvalidParameter);
  size_t done = 0;
  // Repeats until everything is written, since write may accept fewer bytes than asked.
  while (done < bytes.size()) {
    const ssize_t n = ::write(doc_fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A write interrupted by a signal is retried.
      if (errno == EINTR) continue;
      // On failure the bytes that did land are still counted and reported.
      doc_bytes_ += done;
      if (written) *written = static_cast<uint32_t>(done);
      return Fail(ErrorFromErrno(errno));
    }
    done += static_cast<size_t>(n);
  }
  doc_bytes_ += done;
  if (written) *written = static_cast<uint32_t>(done);
  return true;
}

bool LocalPrinter::EndDoc() {
  std::lock_guard lock(mutex_);
  if (doc_job_ == 0) return Fail(kErrorSplNoStartDoc);
  const int64_t id = doc_job_;
  const uint64_t size = doc_bytes_;
  const int fd = doc_fd_;
  // The session is cleared before close, so even after a failure it can start a new document.
  doc_job_ = 0;
  doc_fd_ = -1;
  doc_bytes_ = 0;
  // A close error may mean data never reached the file, so the job is given up.
  if (::close(fd) != 0) {
    const uint32_t code = ErrorFromErrno(errno);
    spooler_->DeleteJob(id);
    return Fail(code);
  }
  std::shared_ptr<Registry> reg = spooler_->Reg();
  // Without a registry the row keeps this writer; a sweep removes it once this process has ended.
  if (!reg) return false;
  detail::SqliteDb &db = reg->database();
  Transaction tx(db, Transaction::kWrite);
  if (tx.status()) return Fail(tx.status());
  // Clears spooling and the writer and records the size; after the commit FindNextJob can offer
  // the job.
  Query done(db,
             "UPDATE spool_job SET status = status & ~?2, size = ?3, writer_pid = 0, "
             "writer_start = 0 WHERE id = ?1");
  done.Bind(1, id).Bind(2, kJobStatusSpooling).Bind(3, static_cast<int64_t>(size));
  if (uint32_t code = done.Run()) return Fail(code);
  // No row changed means the job was cancelled, purged or its printer deleted while it was
  // written.
  if (sqlite3_changes(db.raw()) == 0) {
    // Cancelled or purged while it was being written: its file goes too.
    spooler_->RemoveSpoolFiles({id});
    return Fail(kErrorPrintCancelled);
  }
  if (uint32_t code = tx.Commit()) return Fail(code);
  return true;
}

// The caller holds mutex_.
void LocalPrinter::AbortLocked() {
  const int64_t id = doc_job_;
  if (doc_fd_ >= 0) ::close(doc_fd_);
  doc_job_ = 0;
  doc_fd_ = -1;
  doc_bytes_ = 0;
  // DeleteJob removes the row and the spool file.
  if (id != 0) spooler_->DeleteJob(id);
}

bool LocalPrinter::AbortDoc() {
  std::lock_guard lock(mutex_);
  // Aborting without an open document fails just as EndDoc does.
  if (doc_job_ == 0) return Fail(kErrorSplNoStartDoc);
  AbortLocked();
  return true;
}

// Expects columns in this order: id, document, datatype, user, host, status, size, submitted,
// position.
bool LocalPrinter::CollectJobs(Query &q, std::vector<JobInfo> *jobs) {
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) {
    JobInfo job;
    job.id = static_cast<uint32_t>(q.Int(0));
    job.printerName = name_;
    job.document = q.Text(1);
    job.dataType = q.Text(2);
    job.userName = q.Text(3);
    job.machineName = q.Text(4);
    job.status = static_cast<uint32_t>(q.Int(5));
    job.size = static_cast<uint64_t>(q.Int(6));
    job.submittedMs = q.Int(7);
    job.position = static_cast<uint32_t>(q.Int(8));
    // While a job is still spooling its row holds size 0, so the spool file's current size is
    // reported instead.
    if (job.status & kJobStatusSpooling) {
      struct stat st {};
      if (::stat(spooler_->SpoolFile(job.id).c_str(), &st) == 0)
        job.size = static_cast<uint64_t>(st.st_size);
    }
    jobs->push_back(std::move(job));
  }
  // A query error is preferred over the mapped step code.
  if (rc != SQLITE_DONE) return Fail(q.status() ? q.status() : detail::ErrorFromSqlite(rc));
  return true;
}

bool LocalPrinter::EnumJobs(uint32_t first, uint32_t count, std::vector<JobInfo> *jobs) {
  if (jobs == nullptr) return Fail(kErrorInvalidParameter);
  std::shared_ptr<Registry> reg = spooler_->Reg();
  if (!reg) return false;
  // The sweep first removes jobs whose writer died, so they are not listed.
  if (uint32_t code = spooler_->SweepDeadJobs(*reg)) return Fail(code);
  Transaction tx(reg->database(), Transaction::kRead);
  if (tx.status()) return Fail(tx.status());
  if (uint32_t code = CheckPrinter(*reg)) return Fail(code);
  std::vector<JobInfo> list;
  Query q(reg->database(),
          "SELECT id, document, datatype, user, host, status, size, submitted, "
          "row_number() OVER (ORDER BY id) FROM spool_job WHERE printer = ?1 "
          "ORDER BY id LIMIT ?2 OFFSET ?3");
  // count 0 gives an empty list.
  q.Bind(1, key_.id).Bind(2, count).Bind(3, first);
  if (!CollectJobs(q, &list)) return false;
  *jobs = std::move(list);
  return true;
}

bool LocalPrinter::GetJob(uint32_t id, JobInfo *job) {
  if (job == nullptr) return Fail(kErrorInvalidParameter);
  std::shared_ptr<Registry> reg = spooler_->Reg();
  if (!reg) return false;
  Transaction tx(reg->database(), Transaction::kRead);
  if (tx.status()) return Fail(tx.status());
  if (uint32_t code = CheckPrinter(*reg)) return Fail(code);
  std::vector<JobInfo> list;
  Query q(reg->database(),
          "SELECT * FROM (SELECT id, document, datatype, user, host, status, size, submitted, "
          "row_number() OVER (ORDER BY id) FROM spool_job WHERE printer = ?1) WHERE id = ?2");
  q.Bind(1, key_.id).Bind(2, id);
  if (!CollectJobs(q, &list)) return false;
  // A job that is not on this printer reads as an invalid parameter.
  if (list.empty()) return Fail(kErrorInvalidParameter);
  *job = std::move(list.front());
  return true;
}

bool LocalPrinter::SetJob(uint32_t id, uint32_t command) {
  // Cancel and delete act the same; pause and resume only flip the job's paused bit.
  if (command != kJobControlPause && command != kJobControlResume && command != kJobControlCancel &&
      command != kJobControlDelete)
    return Fail(kErrorInvalidParameter);
  std::shared_ptr<Registry> reg = spooler_->Reg();
  if (!reg) return false;
  detail::SqliteDb &db = reg->database();
  Transaction tx(db, Transaction::kWrite);
  if (tx.status()) return Fail(tx.status());
  if (uint32_t code = CheckPrinter(*reg)) return Fail(code);
  // The job must belong to this session's printer.
  Query q(db, "SELECT status FROM spool_job WHERE id = ?1 AND printer = ?2");
  q.Bind(1, id).Bind(2, key_.id);
  if (q.Step() != SQLITE_ROW) return Fail(kErrorInvalidParameter);
  std::vector<int64_t> removed;
  if (command == kJobControlCancel || command == kJobControlDelete) {
    if (uint32_t code = spooler_->DropJobs(db, {id}, &removed)) return Fail(code);
  } else {
    Query set(db, command == kJobControlPause
                      ? "UPDATE spool_job SET status = status | ?2 WHERE id = ?1"
                      : "UPDATE spool_job SET status = status & ~?2 WHERE id = ?1");
    // A paused job is skipped by FindNextJob until it is resumed.
    set.Bind(1, id).Bind(2, kJobStatusPaused);
    if (uint32_t code = set.Run()) return Fail(code);
  }
  if (uint32_t code = tx.Commit()) return Fail(code);
  // Spool files go only after the commit succeeded.
  spooler_->RemoveSpoolFiles(removed);
  return true;
}

bool LocalPrinter::Delete() {
  // Deleting the printer needs the delete access bit.
  if (!(access_ & kAccessDelete)) return Fail(kErrorAccessDenied);
  std::shared_ptr<Registry> reg = spooler_->Reg();
  if (!reg) return false;
  detail::SqliteDb &db = reg->database();
  std::vector<int64_t> removed;
  {
    Registry::Transaction tx(*reg);
    if (tx.status()) return Fail(tx.status());
    if (uint32_t code = CheckPrinter(*reg)) return Fail(code);
    // The job ids are collected first, so their spool files can be removed after the commit.
    Query q(db, "SELECT id FROM spool_job WHERE printer = ?1");
    q.Bind(1, key_.id);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) removed.push_back(q.Int(0));
    if (rc != SQLITE_DONE) return Fail(detail::ErrorFromSqlite(rc));
    // Every job goes with the printer, also one a despooler is sending: its spool file stays
    // readable through the despooler's open descriptor, and its FinishJob finds nothing left.
    Query del(db, "DELETE FROM spool_job WHERE printer = ?1");
    del.Bind(1, key_.id);
    if (uint32_t code = del.Run()) return Fail(code);
    RegistryKey printers;
    if (uint32_t code = reg->OpenKey(kHkeyLocalMachine, kPrintersKey, &printers)) return Fail(code);
    std::string path;
    // The key's stored name is read from its path, so the tree deleted is the one key_ refers to.
    if (uint32_t code = reg->KeyPath(key_, &path)) return Fail(code);
    if (uint32_t code = DeleteTree(*reg, printers, path.substr(path.rfind('\\') + 1)))
      return Fail(code);
    if (uint32_t code = tx.Commit()) return Fail(code);
  }
  // Spool files go only after the printer, its jobs and its keys are gone together.
  spooler_->RemoveSpoolFiles(removed);
  return true;
}

}  // namespace

// Public forms of the name rules above.
bool IsValidPrinterName(std::string_view name) {
  return ValidPrinterName(name);
}
bool IsValidPortName(std::string_view name) {
  return ValidPortName(name);
}
bool IsValidDriverName(std::string_view name) {
  return ValidDriverName(name);
}
// A port belongs to the port monitor when its monitor name matches kPortMonitorName as folded
// names.
bool IsPortMonitorPort(const PortInfo &port) {
  return SameName(port.monitor, kPortMonitorName);
}

std::shared_ptr<SpoolerBackend> LocalSpooler(const std::filesystem::path &root) {
  // make_shared gives the backend the shared ownership that OpenPrinter's shared_from_this needs.
  return std::make_shared<LocalBackend>(root);
}

}  // namespace k72::platform
