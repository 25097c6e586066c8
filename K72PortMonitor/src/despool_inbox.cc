/*
 * Takes print jobs from CUPS backends over a named pipe and hands them to the port workers ahead
 * of the inner spooler backend. AcceptLoop() starts one Serve() thread per backend connection;
 * Receive() reads the request header and data into a spool file and registers an Entry keyed by
 * job id. Port workers reach those entries through TakeNextJob(), SetJobStatus(), ReleaseJob() and
 * FinishJob(), which fall through to the inner backend for any other job. An entry moves from
 * waiting to taken and back, or to done through Conclude(), which wakes its Serve() thread by
 * eventfd to tell the backend "printing" or the final verdict. entries_, connections_ and served_
 * are shared between all threads under mutex_.
 */
#include "despool_inbox.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"
#include "K72Platform/registry.h"
#include "K72Platform/spooler_cups.h"
#include "log.h"

namespace k72::monitor {
namespace {

namespace fs = std::filesystem;
namespace kp = k72::platform;

constexpr char kFilePrefix[] = "despool-";
// How long a backend may take between the parts of its request.
constexpr uint32_t kRequestWaitMs = 60000;
constexpr uint32_t kPollMs = 250;

// Sets the last error and returns false, so callers can write return Fail(code).
bool Fail(uint32_t code) {
  kp::SetLastError(code);
  return false;
}

void Wake(int fd) {
  const uint64_t one = 1;
  // Each write adds 1 to the eventfd counter and makes it readable for the poll() in Serve().
  if (fd >= 0 && ::write(fd, &one, sizeof one) < 0) {
    // the eventfd is full only after 2^64 wakes
  }
}

// Reads one line, waiting up to kRequestWaitMs in short steps so that a stop is noticed.
bool ReadRequestLine(kp::DespoolStream &stream, std::string *line,
                     const std::atomic<bool> &stopping) {
  // With 60000 ms in 250 ms steps a line gets up to 240 tries; any error other than a time-out, or
  // a stop, ends the wait at once.
  for (uint32_t waited = 0; waited < kRequestWaitMs && !stopping; waited += kPollMs) {
    if (stream.ReadLine(line, kPollMs)) return true;
    if (kp::LastError() != kp::kErrorTimeout) return false;
  }
  return false;
}

}  // namespace

std::shared_ptr<DespoolInbox> DespoolInbox::ForMachine(const fs::path &root,
                                                       std::shared_ptr<kp::SpoolerBackend> inner) {
  kp::SpoolerChoice choice;
  // Only a machine whose spooler is CUPS gets an inbox; otherwise nullptr, and the inner backend
  // is used alone.
  if (kp::ReadSpoolerChoice(root, &choice) != kp::kErrorSuccess ||
      choice.kind != kp::SpoolerKind::kCups)
    return nullptr;
  const fs::path spool = kp::MachinePath(root, kp::kSpoolFolder);
  // Jobs of an earlier monitor: their backends went with it and CUPS sends them again.
  std::error_code ec;
  for (const fs::directory_entry &file : fs::directory_iterator(spool, ec)) {
    const std::string name = file.path().filename().string();
    // Both whole spool files and hidden partial ones are removed.
    if (name.rfind(kFilePrefix, 0) == 0 || name.rfind(std::string(".") + kFilePrefix, 0) == 0)
      fs::remove(file.path(), ec);
  }
  auto inbox = std::make_shared<DespoolInbox>(std::move(inner), spool);
  if (!inbox->Start()) {
    Log("cannot serve the pipe %s for the CUPS backend: %s; CUPS jobs wait",
        std::string(kp::kDespoolPipeName).c_str(), ErrorWords(kp::LastError()).c_str());
    return nullptr;
  }
  Log("taking CUPS jobs from the k72 backend on the pipe %s",
      std::string(kp::kDespoolPipeName).c_str());
  return inbox;
}

DespoolInbox::DespoolInbox(std::shared_ptr<kp::SpoolerBackend> inner, fs::path spool)
    : inner_(std::move(inner)), spool_(std::move(spool)) {}

DespoolInbox::~DespoolInbox() {
  Stop();
}

bool DespoolInbox::Start() {
  // The pipe is created before the accepting thread starts, so a failure leaves no thread to join.
  if (!server_.Create(kp::kDespoolPipeName)) return false;
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void DespoolInbox::Stop() {
  // The acceptor is joined first, so no connection is added while the list is taken below.
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  std::list<Connection> connections;
  {
    std::lock_guard lock(mutex_);
    for (auto &[id, entry] : entries_) {
      if (entry->state != State::kDone && !entry->cancelled)
        Conclude(*entry, "retry the port monitor stops");
    }
    // Serving threads take mutex_ when they end, so they are joined only after the lock is
    // released.
    connections.swap(connections_);
  }
  for (Connection &connection : connections) connection.thread.join();
}

void DespoolInbox::AcceptLoop() {
  while (!stopping_) {
    // Accept() returns after 250 ms without a client, so stopping_ is checked at least that often.
    kp::PipeConnection connection = server_.Accept(kPollMs);
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      // done is set under mutex_ and read under it here, so a thread marked done has already
      // released the lock and its join does not block.
      if (*it->done) {
        it->thread.join();
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
    if (!connection.valid()) continue;
    auto done = std::make_shared<bool>(false);
    std::thread thread([this, done, c = std::move(connection)]() mutable {
      Serve(std::move(c));
      std::lock_guard lock(mutex_);
      *done = true;
    });
    connections_.push_back({std::move(thread), done});
  }
  server_.Close();
}

std::shared_ptr<DespoolInbox::Entry> DespoolInbox::Receive(kp::DespoolStream &stream) {
  // Verdicts start with "failed" or "retry", a single line the backend reads; nullptr means no
  // entry was made.
  auto refuse = [&stream](const std::string &verdict) {
    stream.WriteText(verdict + "\n");
    return nullptr;
  };
  std::string line;
  if (!ReadRequestLine(stream, &line, stopping_) || line != kp::kDespoolGreeting)
    return refuse("failed not a despool request");
  kp::DespoolRequest request;
  for (;;) {
    // A connection lost or too slow in the header lines is left without an answer.
    if (!ReadRequestLine(stream, &line, stopping_)) return nullptr;
    if (line.empty()) break;
    if (!kp::ParseDespoolHeaderLine(line, &request))
      return refuse("failed bad request line: " + line.substr(0, 80));
  }
  // A job id of 0 or an empty port name is refused; the header lines are ended by an empty line.
  if (request.job == 0 || request.port.empty()) return refuse("failed the request names no job");
  kp::PortInfo port;
  // Only ports the inner backend knows, and that the port monitor owns, take despooled jobs.
  if (!inner_->GetPort(request.port, &port) || !kp::IsPortMonitorPort(port))
    return refuse("failed " + request.port + " is no K-72 port of the machine");
  {
    std::lock_guard lock(mutex_);
    // A job id already in entries_ is refused so that two copies of one job never wait at once.
    if (entries_.count(request.job))
      return refuse("retry job " + std::to_string(request.job) + " is being printed already");
  }

  // Data goes to a hidden .tmp file that is renamed to the spool file only once it is whole.
  const fs::path partial =
      spool_ / ("." + std::string(kFilePrefix) + std::to_string(request.job) + ".tmp");
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return refuse(std::string("retry the spool folder cannot be written: ") + std::strerror(errno));
  uint64_t size = 0;
  bool whole = false;
  std::string failure;
  std::vector<char> chunk(kp::kDespoolChunkBytes);
  while (failure.empty() && !whole) {
    if (!ReadRequestLine(stream, &line, stopping_)) {
      failure = "retry the job did not come whole";
    } else if (line == "end") {
      whole = true;
    } else if (line.rfind("data ", 0) == 0) {
      // Each "data N" line is followed by exactly N raw bytes, N from 1 to kDespoolChunkBytes;
      // "end" closes the job.
      const unsigned long n = std::strtoul(line.c_str() + 5, nullptr, 10);
      if (n == 0 || n > chunk.size()) {
        failure = "failed bad data line";
      } else if (!stream.ReadExact(chunk.data(), n, kRequestWaitMs)) {
        failure = "retry the job did not come whole";
      } else if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) {
        failure = std::string("retry the job cannot be spooled: ") + std::strerror(errno);
      } else {
        size += n;
      }
    } else {
      failure = "failed bad request line: " + line.substr(0, 80);
    }
  }
  // A close error also counts, as written data may not have reached the file.
  if (::close(fd) != 0 && failure.empty())
    failure = std::string("retry the job cannot be spooled: ") + std::strerror(errno);
  if (!failure.empty()) {
    ::unlink(partial.c_str());
    return refuse(failure);
  }

  auto entry = std::make_shared<Entry>();
  entry->request = std::move(request);
  entry->port_key = kp::FoldRegistryName(entry->request.port);
  entry->file = spool_ / (kFilePrefix + std::to_string(entry->request.job) + ".spl");
  entry->size = size;
  entry->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::lock_guard lock(mutex_);
  // The duplicate check runs again, as the lock was free while the data came and another
  // connection may have registered the same job.
  if (entry->wake_fd < 0 || entries_.count(entry->request.job) ||
      ::rename(partial.c_str(), entry->file.c_str()) != 0) {
    if (entry->wake_fd >= 0) ::close(entry->wake_fd);
    ::unlink(partial.c_str());
    return refuse("retry the job cannot be spooled");
  }
  // The rename wakes the port workers; they find the entry once this lock is free.
  entry->order = ++next_order_;
  entry->waiting_since = Clock::now();
  entries_[entry->request.job] = entry;
  return entry;
}

void DespoolInbox::Serve(kp::PipeConnection connection) {
  kp::DespoolStream stream(std::move(connection));
  std::shared_ptr<Entry> entry = Receive(stream);
  if (!entry) return;
  const uint32_t id = entry->request.job;
  Log("port %s: CUPS job %u '%s' of '%s' (%llu bytes) waits", entry->request.port.c_str(), id,
      entry->request.title.c_str(), entry->request.printer.c_str(),
      static_cast<unsigned long long>(entry->size));
  stream.WriteText("queued\n");
  for (;;) {
    // Waits on the backend's connection and on the entry's eventfd, and at least every 250 ms
    // checks for a stop or the wait limit.
    pollfd fds[2] = {{stream.connection().fd(), POLLIN, 0}, {entry->wake_fd, POLLIN, 0}};
    ::poll(fds, 2, static_cast<int>(kPollMs));
    if (fds[1].revents) {
      uint64_t count = 0;
      if (::read(entry->wake_fd, &count, sizeof count) < 0) {
        // nothing to drain
      }
    }
    std::unique_lock lock(mutex_);
    // Done: the entry is removed and the verdict is the last line the backend gets.
    if (entry->state == State::kDone) {
      const std::string verdict = entry->verdict;
      entries_.erase(id);
      lock.unlock();
      stream.WriteText(verdict + "\n");
      break;
    }
    if (fds[0].revents) {
      // The backend says nothing more after its request: it went away, its job was cancelled.
      lock.unlock();
      char byte = 0;
      const ssize_t n = ::read(stream.connection().fd(), &byte, 1);
      // A byte or a transient error is ignored; only end of stream or another error means the
      // backend is gone.
      if (n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN))) continue;
      lock.lock();
      if (entry->state == State::kDone) continue;
      entry->cancelled = true;
      // A job no worker holds is removed at once; a taken one stays in entries_, marked cancelled,
      // until its worker calls ReleaseJob() or FinishJob().
      if (entry->state == State::kWaiting) {
        entries_.erase(id);
        Log("port %s: CUPS job %u was cancelled before it was sent", entry->request.port.c_str(),
            id);
      } else {
        Log("port %s: CUPS job %u was cancelled while it is sent", entry->request.port.c_str(), id);
      }
      break;
    }
    // told_printing makes "printing" go out once per take.
    if (entry->state == State::kTaken && !entry->told_printing) {
      entry->told_printing = true;
      lock.unlock();
      stream.WriteText("printing\n");
      continue;
    }
    if (stopping_) {
      // The port workers have stopped: a job not sent yet goes back to CUPS.
      Conclude(*entry, "retry the port monitor stops");
    } else if (entry->state == State::kWaiting) {
      const Clock::time_point now = Clock::now();
      // For example, wait_seconds 30: after 30 s waiting, the job fails unless a worker touched
      // the port within kServedWindow or holds a job on it.
      if (now - entry->waiting_since >= std::chrono::seconds(entry->request.wait_seconds) &&
          !PortServed(entry->port_key, now)) {
        Log("port %s: CUPS job %u fails: the printer does not answer", entry->request.port.c_str(),
            id);
        Conclude(*entry, "failed the printer on port " + entry->request.port + " does not answer");
      }
    }
  }
  std::lock_guard lock(mutex_);
  ::close(entry->wake_fd);
  entry->wake_fd = -1;
  // The spool file stays only for a cancelled job a worker may still be reading; Remove() deletes
  // it later.
  if (!entry->cancelled || entry->state != State::kTaken) ::unlink(entry->file.c_str());
}

// Callers hold mutex_; the wake lets Serve() send the verdict without waiting out its poll.
void DespoolInbox::Conclude(Entry &entry, std::string verdict) {
  entry.state = State::kDone;
  entry.verdict = std::move(verdict);
  Wake(entry.wake_fd);
}

void DespoolInbox::Touch(const std::string &port_key) {
  // Records that a port worker asked about this port; PortServed() counts it as served for
  // kServedWindow.
  served_[port_key] = Clock::now();
}

bool DespoolInbox::PortServed(const std::string &port_key, Clock::time_point now) const {
  // A port busy with a job of ours (sending or waiting for its confirmation) is served too.
  for (const auto &[id, entry] : entries_) {
    // A port sending one of these jobs is served, whenever it was last touched.
    if (entry->port_key == port_key && entry->state == State::kTaken) return true;
  }
  auto it = served_.find(port_key);
  return it != served_.end() && now - it->second < kServedWindow;
}

void DespoolInbox::Remove(uint32_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  ::unlink(it->second->file.c_str());
  entries_.erase(it);
}

bool DespoolInbox::TakeNextJob(std::string_view port, kp::DespoolJob *job) {
  if (job == nullptr) return Fail(kp::kErrorInvalidParameter);
  std::shared_ptr<Entry> next;
  {
    std::lock_guard lock(mutex_);
    // The name is folded as port_key was, so the lookup matches entries whatever the case of the
    // name.
    const std::string key = kp::FoldRegistryName(port);
    Touch(key);
    for (auto &[id, entry] : entries_) {
      // Picks the earliest received job for this port that waits and was not cancelled.
      if (entry->port_key == key && entry->state == State::kWaiting && !entry->cancelled &&
          (!next || entry->order < next->order))
        next = entry;
    }
    if (next) {
      next->state = State::kTaken;
      // Wakes the Serve() thread so it tells the backend "printing".
      Wake(next->wake_fd);
      kp::DespoolJob out;
      out.id = next->request.job;
      out.printerName = next->request.printer;
      out.portName = next->request.port;
      out.document = next->request.title;
      out.dataType = std::string(kp::kRawDataType);
      out.size = next->size;
      out.spoolFile = next->file;
      *job = std::move(out);
      return true;
    }
  }
  // The lock is released before the inner backend is asked.
  return inner_->TakeNextJob(port, job);
}

bool DespoolInbox::SetJobStatus(uint32_t id, uint32_t status) {
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it != entries_.end()) {
      Touch(it->second->port_key);
      // The status of a despooled job is not kept; only its cancellation is reported, as
      // kErrorPrintCancelled.
      return !it->second->cancelled || Fail(kp::kErrorPrintCancelled);
    }
  }
  return inner_->SetJobStatus(id, status);
}

bool DespoolInbox::ReleaseJob(uint32_t id, uint32_t status) {
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it != entries_.end()) {
      Entry &entry = *it->second;
      if (entry.cancelled) {
        Remove(id);
        return Fail(kp::kErrorPrintCancelled);
      }
      if (entry.state == State::kTaken) {
        // Sent again whole once the printer is back, or failed when it stays away.
        entry.state = State::kWaiting;
        entry.told_printing = false;
        entry.waiting_since = Clock::now();
      }
      return true;
    }
  }
  return inner_->ReleaseJob(id, status);
}

bool DespoolInbox::FinishJob(uint32_t id) {
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it != entries_.end()) {
      Entry &entry = *it->second;
      // A cancelled job is removed here, its Serve() thread being gone; a job already done, for
      // example by Stop(), keeps its verdict.
      if (entry.cancelled) {
        Remove(id);
      } else if (entry.state != State::kDone) {
        Conclude(entry, "printed");
      }
      return true;
    }
  }
  return inner_->FinishJob(id);
}

}  // namespace k72::monitor
