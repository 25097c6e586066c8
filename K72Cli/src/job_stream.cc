#include "job_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "K72Platform/last_error.h"
#include "K72Platform/spooler.h"
#include "K72SDK.h"
#include "K72TB.h"
#include "commands.h"

namespace k72::cli {
namespace {

namespace kp = k72::platform;

constexpr uint8_t kJobNumbers = 31;

std::string Shown(const std::string &text) {
  std::string shown = text;
  for (char &c : shown) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return shown;
}

std::string SpoolError(uint32_t code) {
  switch (code) {
    case kp::kErrorDiskFull:
      return "no space left on the device for the job";
    case kp::kErrorBusy:
      return "the machine's registry stayed busy; try again";
    case kp::kErrorBadDb:
      return "the machine's registry.db is damaged or not a K-72 registry";
    case kp::kErrorAccessDenied:
      return "access denied";
    default:
      return "platform error " + std::to_string(code);
  }
}

// The printer's status record under the global lock, changed by change; false when it cannot
// be read (no such printer).
template <typename Change>
bool ChangeRecord(K72PrinterHandle *printer, Change change) {
  K72GlobalLock *lock = K72Tb_MxLockGblMutex();
  K72PrinterStatus record{};
  auto *bytes = reinterpret_cast<uint8_t *>(&record);
  const bool read = K72Tb_RdPrinterStatus(printer, bytes, sizeof record, 1, 0) != 0;
  if (read) {
    change(record);
    K72Tb_RdPrinterStatus(printer, bytes, sizeof record, 0, 1);
  }
  K72Tb_MxUnlockGblMutex(lock);
  return read;
}

struct OpenedPrinter {
  K72PrinterHandle *handle;
  ~OpenedPrinter() {
    if (handle != nullptr) kp::ClosePrinter(handle);
  }
};

}  // namespace

InputFile::InputFile(const std::string &path) : path_(path) {
  if (path == "-") {
    fd_ = STDIN_FILENO;
    name_ = "standard input";
    return;
  }
  name_ = std::filesystem::path(path).filename().string();
  // Opened without waiting (a FIFO would block here), then looked at.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) {
    const int error = errno;
    throw CommandError("cannot read '" + Shown(path) + "': " + std::strerror(error));
  }
  owned_ = true;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw CommandError("'" + Shown(path) +
                       "' is not a regular file (give a file, or - to read standard input)");
  }
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
}

InputFile::~InputFile() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

std::string InputFile::shown() const {
  return Shown(name_);
}

size_t InputFile::Read(uint8_t *into, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, into, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    const int error = errno;
    throw CommandError("cannot read '" + Shown(path_) + "': " + std::strerror(error));
  }
}

uint8_t SpoolStreamed(const std::string &printer, const std::string &document,
                      std::span<const uint8_t> opening, InputFile &input,
                      std::span<const uint8_t> closing, uint64_t *from_input) {
  *from_input = 0;
  const std::string quoted = "'" + Shown(printer) + "'";
  OpenedPrinter opened{kp::OpenPrinter(printer, kp::kPrinterAllAccess)};
  if (opened.handle == nullptr)
    throw CommandError(quoted + " cannot be opened: " + SpoolError(kp::LastError()));
  uint8_t number = K72_JOB_NONE;
  const bool numbered = ChangeRecord(opened.handle, [&](K72PrinterStatus &record) {
    number = static_cast<uint8_t>((record.lastJobNumber + 1) % kJobNumbers);
    record.jobStatus[number] = K72_JOB_SPOOLING;
    record.lastJobNumber = number;
  });
  if (!numbered) throw CommandError(quoted + " has no status record to number the job in");
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, " [%02u]", number);
  const std::string job_name = document + suffix;

  if (kp::StartDocPrinter(opened.handle, job_name, kp::kRawDataType) == 0)
    throw CommandError(quoted + " could not take the job: " + SpoolError(kp::LastError()));
  auto write = [&](std::span<const uint8_t> bytes) {
    uint32_t written = 0;
    if (bytes.empty()) return;
    if (!kp::WritePrinter(opened.handle, bytes, &written) || written != bytes.size()) {
      const uint32_t code = kp::LastError();
      kp::AbortPrinter(opened.handle);
      throw CommandError("the job for " + quoted + " was not spooled: " + SpoolError(code) +
                         "; nothing was queued");
    }
  };
  write(opening);
  std::vector<uint8_t> piece(kInputPiece);
  for (;;) {
    size_t n = 0;
    try {
      n = input.Read(piece.data(), piece.size());
    } catch (...) {
      kp::AbortPrinter(opened.handle);
      throw;
    }
    if (n == 0) break;
    write(std::span<const uint8_t>(piece.data(), n));
    *from_input += n;
  }
  if (*from_input == 0) {
    kp::AbortPrinter(opened.handle);
    throw CommandError("'" + input.shown() + "' is empty: nothing to print");
  }
  write(closing);
  if (!kp::EndDocPrinter(opened.handle))
    throw CommandError("the job for " + quoted +
                       " was not spooled: " + SpoolError(kp::LastError()) + "; nothing was queued");
  ChangeRecord(opened.handle,
               [&](K72PrinterStatus &record) { record.jobStatus[number] |= K72_JOB_SPOOLED; });
  return number;
}

}  // namespace k72::cli
