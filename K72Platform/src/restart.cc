/*
 * Keeps a machine file listing paths to delete at the next restart, one full path per line, and
 * carries that list out. Each access opens the file and holds an exclusive flock across its whole
 * read and write, so scheduling and carrying out never interleave. Scheduling appends a path not
 * yet listed; carrying out rewrites the file with only the entries that could not be deleted.
 */
#include "K72Platform/restart.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "K72Platform/files.h"
#include "K72Platform/folders.h"
#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"

namespace k72::platform {
namespace {

namespace fs = std::filesystem;

// The list file, opened and locked exclusively; -1 with a last error when it cannot be.
int OpenLockedList(bool create) {
  // O_NOFOLLOW makes the open fail when the list itself is a symbolic link.
  const fs::path list = MachinePath(MachineRoot(), kRestartDeleteList);
  const int fd =
      ::open(list.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
  if (fd < 0) {
    // With create, ENOENT can only mean the folder is missing; without it, it means no list exists
    // yet.
    SetLastError(errno == ENOENT ? (create ? kErrorPathNotFound : kErrorFileNotFound)
                                 : kErrorCantWrite);
    return -1;
  }
  // Blocks until the lock is free, retrying only when a signal interrupts the wait.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  return fd;
}

std::vector<std::string> ReadEntries(int fd) {
  std::string text;
  char chunk[4096];
  ::lseek(fd, 0, SEEK_SET);
  // Reads from offset 0 wherever the descriptor's offset is; a read error ends the text early.
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      text.append(chunk, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  std::vector<std::string> entries;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    // Empty lines are skipped, so "a\n\nb" gives two entries, and a last line without a line break
    // still counts.
    if (end > pos) entries.emplace_back(text, pos, end - pos);
    pos = end + 1;
  }
  return entries;
}

bool WriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool ScheduleDeleteAtRestart(std::string_view path) {
  const std::string full = FullPathName(path);
  // Each path is stored as one line, so one holding a line break or NUL could not be read back; an
  // empty result is refused too.
  if (full.empty() || full.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  const int fd = OpenLockedList(true);
  if (fd < 0) return false;
  bool ok = true;
  bool listed = false;
  // Only an exact match of the full path counts as already listed, in which case nothing is
  // written.
  for (const std::string &entry : ReadEntries(fd)) listed = listed || entry == full;
  if (!listed) {
    // A list whose last line lacks its line break (an interrupted write) gets one first.
    struct stat st {};
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1)
      last = '\n';
    // Example: a list ending "...\nb" has last byte 'b', so the new line is written as "\n" + full
    // + "\n".
    const std::string line = (last == '\n' ? "" : "\n") + full + "\n";
    ::lseek(fd, 0, SEEK_END);
    ok = WriteAll(fd, line);
    if (!ok) SetLastError(kErrorCantWrite);
  }
  ::close(fd);
  return ok;
}

std::vector<std::string> PendingRestartDeletes() {
  const int fd = OpenLockedList(false);
  if (fd < 0) return {};
  std::vector<std::string> entries = ReadEntries(fd);
  ::close(fd);
  return entries;
}

RestartOutcome CarryOutRestartDeletes() {
  RestartOutcome outcome;
  const int fd = OpenLockedList(false);
  if (fd < 0) return outcome;
  std::string kept_text;
  for (const std::string &entry : ReadEntries(fd)) {
    struct stat st {};
    // lstat looks at the entry itself, not a symbolic link's target; an entry that no longer
    // exists is reported as missing and drops out of the list.
    if (::lstat(entry.c_str(), &st) != 0) {
      outcome.missing.push_back(entry);
      continue;
    }
    bool done;
    if (S_ISDIR(st.st_mode)) {
      done = ::rmdir(entry.c_str()) == 0;
      if (!done)
        SetLastError(errno == ENOTEMPTY || errno == EEXIST ? kErrorDirNotEmpty
                                                           : kErrorAccessDenied);
    } else {
      done = DeleteFile(entry);
    }
    if (done) {
      outcome.deleted.push_back(entry);
    } else {
      // A failed entry keeps the last error of its attempt and stays listed for the next run.
      outcome.kept.push_back({entry, LastError()});
      kept_text += entry + "\n";
    }
  }
  // Rewritten in place under the lock, so a schedule waiting for the lock appends to this file.
  outcome.list_written =
      ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, kept_text);
  ::close(fd);
  return outcome;
}

}  // namespace k72::platform
