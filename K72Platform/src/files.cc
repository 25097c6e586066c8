#include "K72Platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "K72Platform/folders.h"
#include "K72Platform/last_error.h"

namespace k72::platform {
namespace {

namespace fs = std::filesystem;

uint32_t PathError(int error) {
  switch (error) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kErrorAccessDenied;
    case EEXIST:
    case ENOTEMPTY:
      return kErrorAlreadyExists;
    case EXDEV:
      return kErrorNotSameDevice;
    case ENAMETOOLONG:
      return kErrorFilenameExcedRange;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    default:
      return kErrorAccessDenied;
  }
}

// A missing file in a missing folder is "path not found", as the original platform says.
uint32_t MissingError(const fs::path &path) {
  std::error_code ec;
  const fs::path parent = path.parent_path();
  if (!parent.empty() && !fs::is_directory(parent, ec)) return kErrorPathNotFound;
  return kErrorFileNotFound;
}

// Whether any process has the file mapped: a loaded library or a running program. A map line
// names the file by device and inode (and, after them, by path, which is what stacked file
// systems show when their device differs). Processes whose maps cannot be read (other users')
// are passed over.
bool MappedByAnyProcess(const fs::path &path, dev_t device, ino_t inode) {
  char device_text[32];
  std::snprintf(device_text, sizeof device_text, "%02x:%02x ", major(device), minor(device));
  const std::string needle = std::string(device_text) + std::to_string(inode) + " ";
  std::error_code ec;
  const fs::path canonical = fs::canonical(path, ec);
  const std::string path_needle = ec ? std::string() : " " + canonical.string() + "\n";
  DIR *proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  std::string maps;
  while (!found) {
    dirent *entry = ::readdir(proc);
    if (entry == nullptr) break;
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const std::string file = std::string("/proc/") + entry->d_name + "/maps";
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    maps.clear();
    char chunk[16384];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n > 0) {
        maps.append(chunk, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    ::close(fd);
    // Each line: address perms offset device inode path. The device and inode stand together
    // after the offset; the needle holds both with the blanks around them.
    for (size_t pos = maps.find(needle); pos != std::string::npos;
         pos = maps.find(needle, pos + 1)) {
      if (pos > 0 && maps[pos - 1] == ' ') {
        found = true;
        break;
      }
    }
    if (!found && !path_needle.empty() && maps.find(path_needle) != std::string::npos) found = true;
  }
  ::closedir(proc);
  return found;
}

// The exclusive flock probe on an open descriptor: 0 when free (and now held by fd), else the
// platform error.
uint32_t ProbeExclusive(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? kErrorSharingViolation : 0;
  }
}

}  // namespace

// ---------------------------------------------------------------- File

File File::Open(std::string_view path, FileAccess access, FileDisposition disposition) {
  const fs::path host = HostPath(path);
  if (host.empty()) {
    SetLastError(kErrorInvalidName);
    return File();
  }
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (access) {
    case FileAccess::kRead:
      flags |= O_RDONLY;
      break;
    case FileAccess::kWrite:
      flags |= O_WRONLY;
      break;
    case FileAccess::kReadWrite:
      flags |= O_RDWR;
      break;
  }
  switch (disposition) {
    case FileDisposition::kOpenExisting:
      break;
    case FileDisposition::kCreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
    case FileDisposition::kCreateAlways:
      flags |= O_CREAT;
      break;
    case FileDisposition::kOpenAlways:
      flags |= O_CREAT;
      break;
    case FileDisposition::kTruncateExisting:
      break;
  }
  // A file deleted between open() and the flock is opened anew (or reported missing).
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = ::open(host.c_str(), flags | O_NONBLOCK, 0600);
    if (fd < 0) {
      const int error = errno;
      SetLastError(error == ENOENT   ? MissingError(host)
                   : error == EEXIST ? kErrorFileExists
                                     : PathError(error));
      return File();
    }
    File file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      SetLastError(kErrorAccessDenied);
      return File();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The shared flock marks the file as open; a deleter holds the exclusive one only for a
    // moment, so a short wait covers it.
    bool marked = false;
    bool blocked = false;
    for (int tries = 0; tries < 200 && !marked; ++tries) {
      if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        marked = true;
      } else if (errno == EWOULDBLOCK || errno == EINTR) {
        blocked = errno == EWOULDBLOCK;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        break;  // a file system without flock: open without the mark
      }
    }
    if (!marked && blocked) {
      SetLastError(kErrorSharingViolation);
      return File();
    }
    if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
      if (disposition == FileDisposition::kOpenExisting ||
          disposition == FileDisposition::kTruncateExisting) {
        SetLastError(kErrorFileNotFound);
        return File();
      }
      continue;
    }
    if (disposition == FileDisposition::kCreateAlways ||
        disposition == FileDisposition::kTruncateExisting) {
      if (::ftruncate(fd, 0) != 0) {
        SetLastError(PathError(errno));
        return File();
      }
    }
    return file;
  }
  SetLastError(kErrorSharingViolation);
  return File();
}

File &File::operator=(File &&other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void File::Close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int64_t File::Read(void *buffer, size_t size) {
  if (fd_ < 0 || (buffer == nullptr && size > 0)) {
    SetLastError(kErrorInvalidHandle);
    return -1;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    SetLastError(kErrorReadFault);
    return -1;
  }
}

bool File::Write(const void *data, size_t size) {
  if (fd_ < 0 || (data == nullptr && size > 0)) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  const auto *bytes = static_cast<const uint8_t *>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      SetLastError(n < 0 && (errno == ENOSPC || errno == EDQUOT) ? kErrorDiskFull
                                                                 : kErrorCantWrite);
      return false;
    }
  }
  return true;
}

std::optional<uint64_t> File::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

std::optional<uint64_t> File::Seek(int64_t offset, int origin) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (fd_ < 0 || origin < 0 || origin > 2) {
    SetLastError(kErrorInvalidParameter);
    return std::nullopt;
  }
  const off_t at = ::lseek(fd_, static_cast<off_t>(offset), kWhence[origin]);
  if (at < 0) {
    SetLastError(kErrorInvalidParameter);
    return std::nullopt;
  }
  return static_cast<uint64_t>(at);
}

// ---------------------------------------------------------------- delete and move

uint32_t FileInUse(const fs::path &host_path) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  uint32_t in_use = ProbeExclusive(fd);
  struct stat st {};
  if (in_use == 0 && ::fstat(fd, &st) == 0 && MappedByAnyProcess(host_path, st.st_dev, st.st_ino))
    in_use = kErrorAccessDenied;
  ::close(fd);
  return in_use;
}

bool DeleteFile(std::string_view path) {
  const fs::path host = HostPath(path);
  if (host.empty()) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  struct stat link {};
  if (::lstat(host.c_str(), &link) != 0) {
    SetLastError(errno == ENOENT ? MissingError(host) : PathError(errno));
    return false;
  }
  if (S_ISDIR(link.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  if (S_ISLNK(link.st_mode)) {
    if (::unlink(host.c_str()) == 0) return true;
    SetLastError(PathError(errno));
    return false;
  }
  // Hold the exclusive flock from the check until the name is gone, so nobody opens the file
  // through the platform in between.
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0) {
    uint32_t in_use = ProbeExclusive(fd);
    struct stat st {};
    if (in_use == 0 && ::fstat(fd, &st) == 0) {
      if (st.st_dev != link.st_dev || st.st_ino != link.st_ino) {
        in_use = kErrorSharingViolation;  // replaced while we looked
      } else if (MappedByAnyProcess(host, st.st_dev, st.st_ino)) {
        in_use = kErrorAccessDenied;
      }
    }
    if (in_use != 0) {
      ::close(fd);
      SetLastError(in_use);
      return false;
    }
    const int rc = ::unlink(host.c_str());
    const int error = errno;
    ::close(fd);
    if (rc == 0) return true;
    SetLastError(PathError(error));
    return false;
  }
  // Not readable by us (so nobody could have it open through our platform as us): the folder's
  // permissions decide.
  if (::unlink(host.c_str()) == 0) return true;
  SetLastError(PathError(errno));
  return false;
}

bool MoveFile(std::string_view from, std::string_view to) {
  const fs::path source = HostPath(from);
  const fs::path target = HostPath(to);
  if (source.empty() || target.empty()) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  int error = errno;
  if (error == EINVAL || error == ENOSYS) {
    // A file system without no-replace renames.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
      SetLastError(kErrorAlreadyExists);
      return false;
    }
    if (::rename(source.c_str(), target.c_str()) == 0) return true;
    error = errno;
  }
  if (error == ENOENT) {
    struct stat st {};
    SetLastError(::lstat(source.c_str(), &st) != 0 ? MissingError(source) : kErrorPathNotFound);
    return false;
  }
  SetLastError(PathError(error));
  return false;
}

}  // namespace k72::platform
