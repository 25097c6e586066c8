// A scratch file for the upload fuzzers: the start functions read files by name, so every input
// is written to one file in memory-backed storage (/dev/shm when there is one) and read from there.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace k72::fuzz {

class ScratchFile {
 public:
  ScratchFile() {
    const char *folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    path_ = std::string(folder) + "/k72-upload-fuzz-XXXXXX";
    fd_ = mkstemp(path_.data());
    if (fd_ < 0) {
      std::perror("k72 fuzz scratch file");
      std::abort();
    }
  }
  ~ScratchFile() {
    close(fd_);
    unlink(path_.c_str());
  }
  ScratchFile(const ScratchFile &) = delete;
  ScratchFile &operator=(const ScratchFile &) = delete;

  // Replaces the file's contents with data and returns its name.
  const char *Write(const uint8_t *data, size_t size) {
    if (ftruncate(fd_, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    return path_.c_str();
  }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace k72::fuzz
