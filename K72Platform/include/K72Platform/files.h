// Files with the original platform's rule for files in use: a file held open through this
// platform (File::Open) or loaded by a running program (a shared library or an executable
// mapped by any process) cannot be deleted, but it can be renamed, which frees its old name at
// once. The uninstaller relies on it: it moves files in use aside and deletes them at the next
// restart (restart.h).
//
//   namespace kp = k72::platform;
//   kp::File file = kp::File::Open(path, kp::FileAccess::kRead,
//   kp::FileDisposition::kOpenExisting); if (!kp::DeleteFile(path)) assert(kp::LastError() ==
//   kp::kErrorSharingViolation); kp::MoveFile(path, path + ".delete");  // allowed while open
//
// How "open" is known across processes: File::Open takes a shared flock() on the file and holds
// it until the file is closed, so the kernel drops it when the holder dies; DeleteFile() first
// takes the exclusive flock without waiting and refuses when it cannot, then looks through the
// memory maps in /proc for a program that has the file loaded. A rename keeps the file (and
// its flock), so a moved file stays in use under its new name.
//
// Every path is a path as the suite writes it and goes through HostPath() (folders.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace k72::platform {

enum class FileAccess { kRead, kWrite, kReadWrite };

enum class FileDisposition {
  kOpenExisting,      // fails when missing
  kCreateNew,         // fails when present
  kCreateAlways,      // created, or emptied when present
  kOpenAlways,        // opened, created when missing
  kTruncateExisting,  // emptied; fails when missing
};

// A file opened through the platform. Move-only; closes on destruction.
class File {
 public:
  // An invalid File on failure, with the last error kErrorFileNotFound, kErrorPathNotFound,
  // kErrorFileExists (kCreateNew), kErrorAccessDenied (also for a folder), kErrorInvalidName or
  // kErrorSharingViolation (another party holds the file exclusively for longer than 200 ms).
  static File Open(std::string_view path, FileAccess access, FileDisposition disposition);

  File() = default;
  ~File() { Close(); }
  File(File &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File &operator=(File &&other) noexcept;
  File(const File &) = delete;
  File &operator=(const File &) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Bytes read (0 at the end), or -1 with kErrorReadFault.
  int64_t Read(void *buffer, size_t size);
  // Writes all bytes; false with kErrorDiskFull or kErrorCantWrite.
  bool Write(const void *data, size_t size);
  // The file's size; nothing on a closed file.
  std::optional<uint64_t> Size() const;
  // Moves the position to offset from the start (origin 0), the position (1) or the end (2);
  // the new position, or nothing for a bad origin or position.
  std::optional<uint64_t> Seek(int64_t offset, int origin);
  void Close() noexcept;

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Deletes a file. False with kErrorFileNotFound, kErrorPathNotFound, kErrorInvalidName,
// kErrorAccessDenied (a folder, no permission, or a program has the file loaded) or
// kErrorSharingViolation (held open through the platform). A symbolic link is removed itself.
bool DeleteFile(std::string_view path);

// Renames or moves a file or folder; never replaces. False with kErrorAlreadyExists (to
// exists), kErrorFileNotFound, kErrorPathNotFound, kErrorNotSameDevice (another file system),
// kErrorAccessDenied or kErrorInvalidName. Allowed for files in use.
bool MoveFile(std::string_view from, std::string_view to);

// Why DeleteFile() would refuse the file at host path now: kErrorSharingViolation,
// kErrorAccessDenied (loaded by a program) or 0 when it is not in use.
uint32_t FileInUse(const std::filesystem::path &host_path);

}  // namespace k72::platform
