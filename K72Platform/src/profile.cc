/*
 * Reads and edits INI-style profile files. Each call reads the whole file and splits it into lines
 * classed as section headers, keys within a section, or anything else. Section and key names match
 * without regard to ASCII case, and the first section of a name is the one read. Writes go through
 * Rewrite, which flocks the folder and rereads the file. The edit callback then builds new text
 * that keeps every untouched byte and the file's line ending, and that text replaces the file
 * through a synced temporary file and a rename. Integers are decimal or 0x hex, and binary is
 * upper-case hex pairs.
 */
#include "K72Platform/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "K72Platform/last_error.h"

namespace k72::platform {
namespace {

namespace fs = std::filesystem;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// One line of the file: [begin, content_end) is its text, [content_end, end) its line ending.
struct Line {
  size_t begin = 0;
  size_t content_end = 0;
  size_t end = 0;
  // kKey is only given inside a section, and kOther covers comments, blanks, text before the first
  // header and lines without '='.
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string_view name;   // section or key name, trimmed
  // An offset into the whole text, not into the line; the value runs from here to content_end.
  size_t value_begin = 0;  // for keys: the byte after '='
};

// The file split into lines and classified. Key lines count only inside a section.
class ProfileText {
 public:
  // Lines hold views into text_, which is never changed after the split.
  explicit ProfileText(std::string text) : text_(std::move(text)) { Split(); }

  const std::string &text() const { return text_; }
  const std::vector<Line> &lines() const { return lines_; }

  std::string_view Content(const Line &line) const {
    return std::string_view(text_).substr(line.begin, line.content_end - line.begin);
  }

  // Index of the first section header of that name, or npos.
  size_t FindSection(std::string_view section, size_t from = 0) const {
    for (size_t i = from; i < lines_.size(); ++i)
      if (lines_[i].kind == Line::kSection && SameName(lines_[i].name, section)) return i;
    return npos;
  }
  // One past the last line of the section whose header is at index header.
  size_t SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Line::kSection) ++i;
    return i;
  }
  size_t FindKey(size_t header, std::string_view key) const {
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i)
      if (lines_[i].kind == Line::kKey && SameName(lines_[i].name, key)) return i;
    return npos;
  }

  // The value of key in the first section of that name, untrimmed; nothing when missing.
  std::optional<std::string_view> RawValue(std::string_view section, std::string_view key) const {
    const size_t header = FindSection(section);
    if (header == npos) return std::nullopt;
    const size_t index = FindKey(header, key);
    if (index == npos) return std::nullopt;
    const Line &line = lines_[index];
    return std::string_view(text_).substr(line.value_begin, line.content_end - line.value_begin);
  }

  // The file's line ending: that of its first line, CR LF when it has none.
  std::string_view LineEnding() const {
    // The first line that has an ending decides, either "\n" or "\r\n"; a file of one unterminated
    // line, or an empty one, gets CR LF.
    for (const Line &line : lines_)
      if (line.end > line.content_end)
        return std::string_view(text_).substr(line.content_end, line.end - line.content_end);
    return "\r\n";
  }
  // An empty file counts as ending with a break, so a new section is not preceded by a blank line.
  bool EndsWithLineBreak() const { return text_.empty() || text_.back() == '\n'; }

  static constexpr size_t npos = static_cast<size_t>(-1);

 private:
  void Split() {
    size_t pos = 0;
    bool in_section = false;
    while (pos < text_.size()) {
      Line line;
      line.begin = pos;
      const size_t newline = text_.find('\n', pos);
      line.end = newline == std::string::npos ? text_.size() : newline + 1;
      line.content_end = newline == std::string::npos ? text_.size() : newline;
      // A CR right before the LF belongs to the ending, so "\r\n" files and "\n" files give the
      // same contents.
      if (line.content_end > line.begin && text_[line.content_end - 1] == '\r') --line.content_end;
      Classify(line, in_section);
      lines_.push_back(line);
      pos = line.end;
    }
  }

  void Classify(Line &line, bool &in_section) {
    const std::string_view content = Content(line);
    const std::string_view trimmed = Trim(content);
    if (!trimmed.empty() && trimmed.front() == '[') {
      // Text after ']' is ignored, so "[Sec] ; note" is the header "Sec". A '[' with no ']' is not
      // a header and may parse as a key.
      const size_t close = trimmed.find(']');
      if (close != std::string_view::npos) {
        line.kind = Line::kSection;
        // Blanks inside the brackets are trimmed: "[ Sec ]" is named "Sec".
        line.name = Trim(trimmed.substr(1, close - 1));
        in_section = true;
        return;
      }
    }
    // Lines before the first header, blank lines and ';' comments are never keys.
    if (!in_section || trimmed.empty() || trimmed.front() == ';') return;
    // Searched in the untrimmed content so that value_begin is a true offset. For "  a = b" the
    // name is "a" and the raw value is " b".
    const size_t equals = content.find('=');
    if (equals == std::string_view::npos) return;
    line.kind = Line::kKey;
    line.name = Trim(content.substr(0, equals));
    line.value_begin = line.begin + equals + 1;
  }

  std::string text_;
  std::vector<Line> lines_;
};

// The whole file; an empty text for a missing file. False with a last error when it exists
// but cannot be read.
bool ReadWhole(const fs::path &file, std::string *text) {
  text->clear();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file reads as empty, so lookups fall back to defaults and writes create the file.
    if (errno == ENOENT) return true;
    SetLastError(errno == EACCES ? kErrorAccessDenied : kErrorCantRead);
    return false;
  }
  char chunk[8192];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      text->append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    ::close(fd);
    if (n < 0) {
      // Opening a directory read-only succeeds, and the error only shows on read as EISDIR.
      SetLastError(errno == EISDIR ? kErrorAccessDenied : kErrorCantRead);
      return false;
    }
    return true;
  }
}

std::optional<std::string_view> Lookup(const ProfileText &profile, std::string_view section,
                                       std::string_view key) {
  std::optional<std::string_view> raw = profile.RawValue(Trim(section), Trim(key));
  if (!raw) return std::nullopt;
  std::string_view value = Trim(*raw);
  // One pair of matching quotes is stripped after trimming: "\"a b\"" gives "a b". A lone quote or
  // mismatched quotes stay.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  // The value ends at an embedded NUL.
  const size_t nul = value.find('\0');
  if (nul != std::string_view::npos) value = value.substr(0, nul);
  return value;
}

std::optional<std::string> ReadValue(const fs::path &file, std::string_view section,
                                     std::string_view key) {
  std::string text;
  if (!ReadWhole(file, &text)) return std::nullopt;
  ProfileText profile(std::move(text));
  std::optional<std::string_view> value = Lookup(profile, section, key);
  if (!value) return std::nullopt;
  return std::string(*value);
}

bool ValidSection(std::string_view section) {
  section = Trim(section);
  // A ']' would end the header early when the file is read back, and line breaks or NUL would
  // split or cut the line.
  return !section.empty() &&
         section.find_first_of(std::string_view("]\r\n\0", 4)) == std::string_view::npos;
}

bool ValidKey(std::string_view key) {
  key = Trim(key);
  // A key starting with '[' would read back as a header, and one starting with ';' as a comment.
  // An '=' would move the split between name and value.
  return !key.empty() && key.front() != '[' && key.front() != ';' &&
         key.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos;
}

// The value must stay on one line.
bool ValidValue(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The file that a write replaces: a symbolic link is followed, so the link stays.
fs::path WriteTarget(const fs::path &file) {
  std::error_code ec;
  // The canonical path is the final file, so the rename replaces it and the link itself is kept.
  if (fs::is_symlink(file, ec)) {
    fs::path target = fs::canonical(file, ec);
    if (!ec) return target;
  }
  return file;
}

uint32_t ErrnoCode(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrorAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    default:
      return kErrorCantWrite;
  }
}

// Read-modify-write of one profile under the folder's flock: edit gets the parsed file and
// returns the new text, or nothing to leave the file as it is.
template <typename Edit>
bool Rewrite(const fs::path &file, Edit edit) {
  const fs::path target = WriteTarget(file);
  fs::path folder = target.parent_path();
  // A bare file name has no parent, so the current directory is locked and used for the temporary
  // file.
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    SetLastError(ErrnoCode(errno));
    return false;
  }
  // Blocks until the folder lock is free; an interrupted wait is retried.
  while (::flock(dir, LOCK_EX) != 0 && errno == EINTR) {
  }
  bool ok = false;
  std::string text;
  // The file is read again under the lock so an edit never rests on text another locked writer has
  // since replaced.
  if (ReadWhole(target, &text)) {
    const ProfileText profile(std::move(text));
    std::optional<std::string> changed = edit(profile);
    if (!changed) {
      ok = true;
    } else {
      // The temporary file sits in the same folder so the rename stays within one file system and
      // replaces the file in one step.
      std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
      const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
      if (fd < 0) {
        SetLastError(ErrnoCode(errno));
      } else {
        struct stat old {};
        // An existing file keeps its permission bits. A new one gets 0600 less the umask, which
        // can only be read by setting it, so it is put back at once.
        const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : [] {
          const mode_t mask = ::umask(0);
          ::umask(mask);
          return static_cast<mode_t>(0600 & ~mask);
        }();
        ::fchmod(fd, mode);
        size_t done = 0;
        int error = 0;
        while (done < changed->size()) {
          const ssize_t n = ::write(fd, changed->data() + done, changed->size() - done);
          if (n > 0) {
            done += static_cast<size_t>(n);
          } else if (n < 0 && errno != EINTR) {
            error = errno;
            break;
          }
        }
        // Synced before the rename so the name never points at a file whose data is not yet on
        // disk.
        if (error == 0 && ::fsync(fd) != 0) error = errno;
        ::close(fd);
        if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
        if (error != 0) {
          ::unlink(temp.c_str());
          SetLastError(ErrnoCode(error));
        } else {
          ok = true;
        }
      }
    }
  }
  ::flock(dir, LOCK_UN);
  ::close(dir);
  return ok;
}

std::string HexText(const std::vector<uint8_t> &bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string ReadProfileString(const fs::path &file, std::string_view section, std::string_view key,
                              std::string_view default_value) {
  // A found value is returned as read, trimmed and unquoted; only the default loses its trailing
  // spaces.
  if (std::optional<std::string> value = ReadValue(file, section, key)) return *value;
  while (!default_value.empty() && default_value.back() == ' ') default_value.remove_suffix(1);
  return std::string(default_value);
}

uint32_t GetProfileString(const fs::path &file, std::string_view section, std::string_view key,
                          std::string_view default_value, char *buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  const std::string value = ReadProfileString(file, section, key, default_value);
  // Truncated to fit with its NUL: size 4 and "hello" store "hel" and return 3.
  const size_t stored = std::min<size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), stored);
  buffer[stored] = '\0';
  return static_cast<uint32_t>(stored);
}

int32_t GetProfileInt(const fs::path &file, std::string_view section, std::string_view key,
                      int32_t default_value) {
  const std::optional<std::string> value = ReadValue(file, section, key);
  // A missing or empty value gives the default; text that has no digits gives 0.
  if (!value || value->empty()) return default_value;
  std::string_view text = *value;
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  uint32_t base = 10;
  // "0x" needs a digit after it. "0x" alone parses in base 10 as 0, stopping at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint32_t result = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    // Parsing stops at the first character that is not a digit of the base: "12ab" gives 12,
    // because 'a' (10) is not below 10.
    if (digit < 0 || static_cast<uint32_t>(digit) >= base) break;
    // Unsigned arithmetic wraps modulo 2^32, so overlong numbers keep their low 32 bits.
    result = result * base + static_cast<uint32_t>(digit);  // wraps like the original
  }
  // Negated in unsigned arithmetic and then reinterpreted: "-0x10" gives 0u - 16, which becomes
  // -16.
  if (negative) result = 0u - result;
  return static_cast<int32_t>(result);
}

std::optional<std::vector<uint8_t>> GetProfileBinary(const fs::path &file, std::string_view section,
                                                     std::string_view key) {
  const std::optional<std::string> value = ReadValue(file, section, key);
  // An odd length cannot be whole bytes. An empty value gives an empty vector, which is not the
  // same as a missing key.
  if (!value || value->size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes(value->size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigit((*value)[2 * i]);
    const int low = HexDigit((*value)[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return bytes;
}

bool WriteProfileString(const fs::path &file, std::string_view section, std::string_view key,
                        std::string_view value) {
  // The checks trim for themselves; the trimmed names are what get written.
  if (!ValidSection(section) || !ValidKey(key) || !ValidValue(value)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  section = Trim(section);
  key = Trim(key);
  return Rewrite(file, [&](const ProfileText &profile) -> std::optional<std::string> {
    const std::string &text = profile.text();
    const std::string eol(profile.LineEnding());
    const size_t header = profile.FindSection(section);
    if (header == ProfileText::npos) {
      std::string out = text;
      // Text whose last line has no ending gets one, so the new header starts its own line.
      if (!profile.EndsWithLineBreak()) out += eol;
      out.append("[").append(section).append("]").append(eol);
      out.append(key).append("=").append(value).append(eol);
      return out;
    }
    const size_t index = profile.FindKey(header, key);
    if (index != ProfileText::npos) {
      const Line &line = profile.lines()[index];
      if (std::string_view(text).substr(line.value_begin, line.content_end - line.value_begin) ==
          value)
        return std::nullopt;
      // Everything after '=' is replaced, spaces included: "k = old" set to "new" becomes "k
      // =new".
      std::string out = text.substr(0, line.value_begin);
      out.append(value);
      out.append(text, line.content_end, std::string::npos);
      return out;
    }
    // A new key goes after the last line of the section that is not blank.
    size_t last = header;
    const size_t end = profile.SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i)
      if (!Trim(profile.Content(profile.lines()[i])).empty()) last = i;
    const Line &after = profile.lines()[last];
    std::string insert;
    // When that line is the last in the file and has no ending, one is added before the new key.
    if (after.end == after.content_end) insert += eol;  // the file's last line has no ending
    insert.append(key).append("=").append(value).append(eol);
    std::string out = text.substr(0, after.end);
    out += insert;
    out.append(text, after.end, std::string::npos);
    return out;
  });
}

bool WriteProfileInt(const fs::path &file, std::string_view section, std::string_view key,
                     int32_t value) {
  return WriteProfileString(file, section, key, std::to_string(value));
}

bool WriteProfileBinary(const fs::path &file, std::string_view section, std::string_view key,
                        const std::vector<uint8_t> &bytes) {
  return WriteProfileString(file, section, key, HexText(bytes));
}

// Every line of that key in the first section of that name is removed; other sections are left
// alone.
bool DeleteProfileKey(const fs::path &file, std::string_view section, std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  return Rewrite(file, [&](const ProfileText &profile) -> std::optional<std::string> {
    const size_t header = profile.FindSection(section);
    if (header == ProfileText::npos) return std::nullopt;
    const size_t end = profile.SectionEnd(header);
    std::string out;
    bool removed = false;
    size_t copied = 0;
    for (size_t i = header + 1; i < end; ++i) {
      const Line &line = profile.lines()[i];
      if (line.kind == Line::kKey && SameName(line.name, key)) {
        // Copies the text between the previous removed line and this one; the removed line, ending
        // included, is skipped.
        out.append(profile.text(), copied, line.begin - copied);
        copied = line.end;
        removed = true;
      }
    }
    // Nothing matched, so Rewrite leaves the file unwritten.
    if (!removed) return std::nullopt;
    out.append(profile.text(), copied, std::string::npos);
    return out;
  });
}

bool DeleteProfileSection(const fs::path &file, std::string_view section) {
  section = Trim(section);
  // Every section of that name goes, each from its header up to the next header or the end of the
  // file.
  return Rewrite(file, [&](const ProfileText &profile) -> std::optional<std::string> {
    std::string out;
    size_t copied = 0;
    bool removed = false;
    for (size_t header = profile.FindSection(section); header != ProfileText::npos;
         header = profile.FindSection(section, header + 1)) {
      const size_t end = profile.SectionEnd(header);
      const size_t from = profile.lines()[header].begin;
      const size_t to =
          end < profile.lines().size() ? profile.lines()[end].begin : profile.text().size();
      out.append(profile.text(), copied, from - copied);
      copied = to;
      removed = true;
    }
    if (!removed) return std::nullopt;
    out.append(profile.text(), copied, std::string::npos);
    return out;
  });
}

std::vector<std::string> ProfileSectionNames(const fs::path &file) {
  std::string text;
  std::vector<std::string> names;
  if (!ReadWhole(file, &text)) return names;
  const ProfileText profile(std::move(text));
  for (const Line &line : profile.lines()) {
    if (line.kind != Line::kSection) continue;
    bool seen = false;
    // Each name is listed once, in the spelling of its first header; later spellings that differ
    // only in case are dropped.
    for (const std::string &name : names) seen = seen || SameName(name, line.name);
    if (!seen) names.emplace_back(line.name);
  }
  return names;
}

std::vector<std::string> ProfileKeyNames(const fs::path &file, std::string_view section) {
  std::string text;
  std::vector<std::string> names;
  if (!ReadWhole(file, &text)) return names;
  const ProfileText profile(std::move(text));
  const size_t header = profile.FindSection(Trim(section));
  if (header == ProfileText::npos) return names;
  const size_t end = profile.SectionEnd(header);
  // Keys come from the first section of that name only, in file order, duplicates kept.
  for (size_t i = header + 1; i < end; ++i)
    if (profile.lines()[i].kind == Line::kKey) names.emplace_back(profile.lines()[i].name);
  return names;
}

fs::path ApplicationProfilePath(std::string_view program) {
  fs::path base;
  const char *config = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME counts only as an absolute path. Otherwise the base is $HOME/.config, or
  // "/.config" when HOME is unset or empty.
  if (config != nullptr && *config == '/') {
    base = config;
  } else {
    const char *home = std::getenv("HOME");
    base = fs::path(home != nullptr && *home != '\0' ? home : "/") / ".config";
  }
  const fs::path folder = base / "VOLKENROD";
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    // mkdir is used for the last step so the folder gets mode 0700, which create_directories
    // cannot set.
    fs::create_directories(base, ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      // Left to the first write, which reports the folder as missing.
    }
  }
  std::string name(program);
  // Slashes would make the program name a path, so "a/b" becomes "a_b.ini" inside the folder.
  for (char &c : name)
    if (c == '/') c = '_';
  return folder / (name + ".ini");
}

}  // namespace k72::platform
