/*
 * Holds a flash image of kFlashSize bytes, either as an in-memory vector filled with FF or, after
 * Open, as a shared mapping of a file. Sector reads, and changes made by EraseSector and Write,
 * then go straight to that file. The version code lives beside the image in a text file ending in
 * .state. Open reads that code, or writes the default when it is missing or unreadable, and
 * SetVersionCode rewrites it through SaveState.
 */
#include "flash.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <unistd.h>
#include <filesystem>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace k72::vprinter {
namespace {

std::string ErrnoText(const std::string &what, const std::string &path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Loops because pwrite may write fewer bytes than asked for; EINTR retries, and any other error
// fails with errno left for the caller's message.
bool WriteAll(int fd, const uint8_t *data, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

std::string StatePath(const std::string &path) {
  return path + ".state";
}

// Reads "version-code=N" from a state file; false when there is none or it is unreadable.
bool ReadState(const std::string &path, uint16_t &version_code) {
  // Only the first line starting with the key counts: an unparsable value, trailing characters or
  // a value above FFFF give false, even when a later line is valid.
  std::ifstream in(StatePath(path));
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    constexpr std::string_view kKey = "version-code=";
    if (line.rfind(kKey, 0) != 0) continue;
    unsigned value = 0;
    const char *begin = line.data() + kKey.size();
    const char *end = line.data() + line.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || value > 0xFFFF) return false;
    version_code = static_cast<uint16_t>(value);
    return true;
  }
  return false;
}

}  // namespace

FlashLayout LayoutFor(uint16_t version_code) {
  // Version codes from 3000 up get the first layout, and everything below, 0 included, gets the
  // second.
  if (version_code >= 3000) return FlashLayout{25, 25, 26, 30, 31, 35, 36, 128};
  return FlashLayout{20, 20, 21, 25, 26, 30, 31, 128};
}

std::string VersionText(uint16_t version_code) {
  char text[16];
  // Thousands become the major part and hundreds and tens the two-digit minor part, with units
  // dropped: 3015 gives V3.01, and 2990 gives V2.99.
  std::snprintf(text, sizeof text, "V%u.%02u", version_code / 1000u, (version_code / 10u) % 100u);
  return text;
}

// A Flash built here has no path, so SaveState succeeds without writing, and the version code
// lasts only as long as the object.
Flash::Flash(uint16_t version_code)
    : memory_(kFlashSize, 0xFF), image_(memory_.data()), version_code_(version_code) {}

Flash::~Flash() {
  // image_ differs from the vector's buffer only once Open has mapped the file.
  if (image_ != memory_.data()) munmap(image_, kFlashSize);
  if (fd_ >= 0) close(fd_);
}

std::unique_ptr<Flash> Flash::Open(const std::string &path, uint16_t default_version_code,
                                   std::string &error) {
  auto flash = std::make_unique<Flash>(default_version_code);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = ErrnoText("cannot open flash file", path);
    return nullptr;
  }
  // fd_ is set before any check, so every later nullptr return closes the file through the
  // destructor.
  flash->fd_ = fd;
  flash->path_ = path;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = ErrnoText("cannot examine flash file", path);
    return nullptr;
  }
  // A new, empty file is first filled with FF so that it maps at full size; any other size than
  // kFlashSize is refused.
  if (st.st_size == 0) {
    if (!WriteAll(fd, flash->memory_.data(), kFlashSize, 0)) {
      error = ErrnoText("cannot write flash file", path);
      return nullptr;
    }
  } else if (static_cast<size_t>(st.st_size) != kFlashSize) {
    error = "flash file " + path + " has " + std::to_string(st.st_size) + " bytes, expected " +
            std::to_string(kFlashSize);
    return nullptr;
  }
  void *mapped = mmap(nullptr, kFlashSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    error = ErrnoText("cannot map flash file", path);
    return nullptr;
  }
  flash->image_ = static_cast<uint8_t *>(mapped);
  // After mapping, the vector's buffer is released, and image_ points into the file from here on.
  flash->memory_ = std::vector<uint8_t>();
  uint16_t stored = 0;
  // A stored code overrides the default; when there is none, the default is written so that the
  // next Open reads it.
  if (ReadState(path, stored)) {
    flash->version_code_ = stored;
  } else if (!flash->SaveState()) {
    error = flash->last_error_;
    return nullptr;
  }
  return flash;
}

std::span<const uint8_t> Flash::Sector(size_t sector) const {
  if (sector >= kSectorCount) return {};
  return std::span<const uint8_t>(image_ + sector * kSectorSize, kSectorSize);
}

bool Flash::EraseSector(size_t sector) {
  if (sector >= kSectorCount) return false;
  std::memset(image_ + sector * kSectorSize, 0xFF, kSectorSize);
  return true;
}

bool Flash::Write(size_t sector, size_t offset, std::span<const uint8_t> data) {
  // offset may equal kSectorSize only with empty data; checking data.size() against the room left
  // keeps offset + size from overflowing.
  if (sector >= kSectorCount || offset > kSectorSize || data.size() > kSectorSize - offset)
    return false;
  if (!data.empty()) std::memcpy(image_ + sector * kSectorSize + offset, data.data(), data.size());
  return true;
}

bool Flash::SetVersionCode(uint16_t version_code) {
  version_code_ = version_code;
  return SaveState();
}

bool Flash::SaveState() {
  // There is nothing to persist for a Flash made without Open.
  if (path_.empty()) return true;
  // Written beside and renamed over, so a crash leaves the old state or the new one.
  const std::string state = StatePath(path_);
  const std::string temporary = state + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "version-code=" << version_code_ << "\n";
    out.flush();
    std::error_code ignored;
    // A failure to set permissions is ignored; only the stream state decides success.
    std::filesystem::permissions(
        temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        ignored);
    if (!out) {
      last_error_ = ErrnoText("cannot write", temporary);
      return false;
    }
  }
  // On POSIX, rename replaces an existing state file in one step.
  if (std::rename(temporary.c_str(), state.c_str()) != 0) {
    last_error_ = ErrnoText("cannot replace", state);
    return false;
  }
  return true;
}

}  // namespace k72::vprinter
