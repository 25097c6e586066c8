/*
 * Saves and loads shortcuts as desktop-entry files. SaveShellLink turns a ShellLink into a
 * [Desktop Entry] group and writes it to the .desktop file named after the .lnk path.
 * LoadShellLink reads back the X-K72 keys that SaveShellLink wrote. Text that is not valid UTF-8
 * is read as Windows-1252, values are escaped by the desktop-entry rules, and each file is written
 * through a temporary file and a rename. SaveShellLink needs InitializeComponentServices to have
 * succeeded on the same thread, because the counter is thread_local; LoadShellLink does not check
 * it. CreateMenuFolder makes one folder plus its .directory entry.
 */
#include "K72Platform/shell_link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "K72Platform/folders.h"
#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"

namespace k72::platform {
namespace {

namespace fs = std::filesystem;

// Set only by SetComponentServicesUnavailableForTesting; while it is true, every
// InitializeComponentServices call fails with kErrorServiceDisabled.
std::atomic<bool> g_unavailable{false};
// Per-thread count of successful InitializeComponentServices calls not yet undone; SaveShellLink
// refuses to run while it is zero on the calling thread.
thread_local int t_initialised = 0;

constexpr std::string_view kGroup = "[Desktop Entry]";
constexpr std::string_view kDirectoryFile = ".directory";

// Records code as the last error and returns false, so callers can fail in one statement.
bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}

// Maps an errno value to the platform's error codes; any errno not listed, such as EACCES or
// EEXIST, becomes kErrorAccessDenied.
uint32_t FileError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kErrorPathNotFound;
    case ENAMETOOLONG:
      return kErrorFilenameExcedRange;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    default:
      return kErrorAccessDenied;
  }
}

// ---- texts

bool IsUtf8(std::string_view text) {
  // Walks one sequence at a time. The lead byte gives the count of continuation bytes and the
  // smallest code point that length may carry, so overlong forms, surrogates, values above
  // 0x10FFFF and truncated sequences all fail.
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t min = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      min = 0x10000;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra, so that index must be inside the text.
    if (i + extra >= text.size()) return false;
    // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // Example: E2 82 AC gives 0x2, then 0x82, then 0x20AC, which is at least 0x800 and passes.
    uint32_t code = b & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// The characters of Windows-1252 0x80..0x9F (0 where the code page has none).
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Encodes one code point in one to three bytes; every code that ToUtf8 passes is below 0x10000, so
// no four-byte form is needed.
void AppendUtf8(std::string *out, uint32_t code) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// text unchanged when it is UTF-8 already, else read as Windows-1252.
std::string ToUtf8(std::string_view text) {
  // Text that fails IsUtf8 is converted whole, so any valid UTF-8 part inside it is also re-read
  // byte by byte as Windows-1252.
  if (IsUtf8(text)) return std::string(text);
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    uint32_t code = b;
    // Bytes 0xA0..0xFF equal their code points, while 0x80..0x9F go through the table and its gaps
    // become U+FFFD. Example: 0x80 gives U+20AC, written as E2 82 AC.
    if (b >= 0x80 && b < 0xA0) code = kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : 0xFFFD;
    AppendUtf8(&out, code);
  }
  return out;
}

// A string value of a desktop entry: backslash, line breaks and tabs escaped, a leading blank
// kept visible.
std::string Escape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case ' ':
        // Only a blank at index 0 becomes \s, so " a b" is written as "\sa b"; later blanks stay
        // as they are.
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end of the text is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
        out += '\\';
        break;
      // An unknown escape keeps both the backslash and the character, so "\q" stays "\q".
      default:
        out += '\\';
        out += text[i];
    }
  }
  return out;
}

// One argument of an Exec line: quoted, with the characters the quoting rules reserve escaped
// and '%' doubled (field codes).
std::string ExecArgument(std::string_view argument) {
  // Example: the argument 50% "x" becomes "50%% \"x\"" including the outer quotes.
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

std::string FileUrl(const fs::path &path) {
  std::error_code ec;
  // Falls back to the path as given when absolute fails; lexically_normal removes . and .. parts
  // without touching the disk.
  const fs::path absolute = fs::absolute(path, ec).lexically_normal();
  std::string out = "file://";
  for (char c : (ec ? path : absolute).string()) {
    const auto b = static_cast<unsigned char>(c);
    // Every byte outside this unreserved set plus '/' is written as %XX, byte by byte, so a UTF-8
    // é (C3 A9) becomes %C3%A9 and a blank becomes %20.
    const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    }
  }
  return out;
}

// Compares ignoring ASCII case; end must be given in lower case, because only text is folded.
bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    char c = text[text.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

bool HasNul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

// Writes text to path through a temporary file in the same folder and a rename, so a reader
// sees the old file or the new one, never a part.
bool ReplaceFile(const fs::path &path, const std::string &text) {
  // The temporary file lives in the destination folder, so the rename stays within one file
  // system.
  std::string temp = (path.parent_path() / ".k72link-XXXXXX").string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return Fail(FileError(errno));
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A write cut short by a signal is retried; a zero-byte write counts as failure, so the loop
    // cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return Fail(FileError(error));
    }
    done += static_cast<size_t>(n);
  }
  ::fchmod(fd, 0600);
  // close is checked too, since a write error can first show up there. On either failure the
  // temporary file is removed and the errno of that step is reported.
  if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return Fail(FileError(error));
  }
  return true;
}

// Splits on runs of blanks and tabs with no quote handling, so the text  -a "b c" yields three
// parts: -a, "b and c".
std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = text.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos) break;
    size_t end = text.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = text.size();
    parts.emplace_back(text.substr(start, end - start));
    pos = end;
  }
  return parts;
}

}  // namespace

bool InitializeComponentServices() {
  // The machine check runs on every call, and the thread counter rises only after it passes.
  if (g_unavailable.load()) return Fail(kErrorServiceDisabled);
  if (MachineStatus status = CheckMachine(MachineRoot()); !status) return Fail(status.code);
  ++t_initialised;
  return true;
}

void UninitializeComponentServices() {
  // Never drops below zero, so extra calls do nothing.
  if (t_initialised > 0) --t_initialised;
}

void SetComponentServicesUnavailableForTesting(bool unavailable) {
  g_unavailable.store(unavailable);
}

bool CreateMenuFolder(std::string_view path) {
  // NUL is checked before ToUtf8 and HostPath see the text; an empty host path is also treated as
  // an invalid name.
  if (path.empty() || HasNul(path)) return Fail(kErrorInvalidName);
  fs::path host = HostPath(ToUtf8(path));
  if (host.empty()) return Fail(kErrorInvalidName);
  // A trailing separator leaves no filename, so the folder is taken from parent_path instead.
  if (!host.has_filename()) host = host.parent_path();
  // Only the last folder is created, so a missing parent gives ENOENT and kErrorPathNotFound. An
  // existing directory is accepted, but an existing file of that name fails.
  if (::mkdir(host.c_str(), 0700) != 0) {
    const int error = errno;
    std::error_code ec;
    if (error != EEXIST || !fs::is_directory(host, ec)) return Fail(FileError(error));
  }
  const fs::path directory = host / kDirectoryFile;
  std::error_code ec;
  // An existing .directory is left alone, whoever wrote it, so a repeated call succeeds without
  // rewriting it.
  if (fs::exists(directory, ec)) return true;
  std::string text(kGroup);
  text += "\nType=Directory\nName=" + Escape(host.filename().string()) + "\n";
  return ReplaceFile(directory, text);
}

fs::path ShellLinkFile(std::string_view link_path) {
  if (link_path.empty() || HasNul(link_path)) return {};
  std::string name = ToUtf8(link_path);
  // Example: "Menu\App.LNK" loses its last four characters and becomes "Menu\App.desktop" before
  // HostPath.
  if (EndsWithIgnoringCase(name, ".lnk")) name.resize(name.size() - 4);
  fs::path host = HostPath(name + ".desktop");
  return host;
}

bool SaveShellLink(const ShellLink &link, std::string_view link_path) {
  // Requires InitializeComponentServices on this thread; any text field holding a NUL is refused
  // with kErrorInvalidParameter.
  if (t_initialised <= 0) return Fail(kErrorServiceNotActive);
  if (link.path.empty()) return Fail(kErrorInvalidParameter);
  for (std::string_view text :
       {std::string_view(link.path), std::string_view(link.description),
        std::string_view(link.arguments), std::string_view(link.working_folder),
        std::string_view(link.icon)}) {
    if (HasNul(text)) return Fail(kErrorInvalidParameter);
  }
  const fs::path file = ShellLinkFile(link_path);
  // Also rejects a path whose host form has no filename; the parent folder must already exist,
  // since nothing here creates it.
  if (file.empty() || !file.has_filename()) return Fail(kErrorInvalidName);
  std::error_code ec;
  if (!fs::is_directory(file.parent_path(), ec)) return Fail(kErrorPathNotFound);

  const std::string target = ToUtf8(link.path);
  // Only a .exe target becomes an Application entry with Exec; any other target is written as a
  // Link entry with a file URL.
  const bool application = EndsWithIgnoringCase(target, ".exe");
  std::string text(kGroup);
  text += "\nVersion=1.5\nType=";
  text += application ? "Application" : "Link";
  // The entry's visible name is the link file's stem, so "App.desktop" shows as App.
  text += "\nName=" + Escape(file.stem().string());
  if (!link.description.empty()) text += "\nComment=" + Escape(ToUtf8(link.description));
  if (application) {
    std::string exec = ExecArgument(HostPath(target).string());
    // Arguments are split on blanks only, so quotes in link.arguments reach the Exec line as
    // literal characters.
    for (const std::string &argument : SplitArguments(ToUtf8(link.arguments)))
      exec += " " + ExecArgument(argument);
    // Quoted by ExecArgument first and then escaped as a string value, so each backslash in an
    // argument is stored as four backslashes.
    text += "\nExec=" + Escape(exec);
    if (!link.working_folder.empty())
      text += "\nPath=" + Escape(HostPath(ToUtf8(link.working_folder)).string());
    text += "\nTerminal=false";
  } else {
    text += "\nURL=" + Escape(FileUrl(HostPath(target)));
  }
  if (!link.icon.empty()) text += "\nIcon=" + Escape(HostPath(ToUtf8(link.icon)).string());
  // The X-K72 keys keep the converted but unmapped values. LoadShellLink reads only these keys and
  // Comment, so Exec, URL, Path and Icon are for other readers.
  text += "\nX-K72-Target=" + Escape(target);
  if (!link.arguments.empty()) text += "\nX-K72-Arguments=" + Escape(ToUtf8(link.arguments));
  if (!link.working_folder.empty())
    text += "\nX-K72-WorkingFolder=" + Escape(ToUtf8(link.working_folder));
  if (!link.icon.empty()) text += "\nX-K72-Icon=" + Escape(ToUtf8(link.icon));
  // Written as signed decimal, which the strtol in LoadShellLink reads back.
  text += "\nX-K72-ShowCommand=" + std::to_string(link.show_command) + "\n";
  return ReplaceFile(file, text);
}

std::optional<ShellLink> LoadShellLink(std::string_view link_path) {
  const fs::path file = ShellLinkFile(link_path);
  std::ifstream in(file, std::ios::binary);
  if (file.empty() || !in) {
    SetLastError(kErrorFileNotFound);
    return std::nullopt;
  }
  ShellLink link;
  bool in_group = false, has_target = false, has_show = false;
  std::string line;
  // CRLF line endings are tolerated by dropping a final '\r'.
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Only keys inside the [Desktop Entry] group count; any other group header turns reading off
      // until that header appears again.
      in_group = line == kGroup;
      continue;
    }
    const size_t equals = line.find('=');
    // A later duplicate key overwrites the earlier value.
    if (!in_group || equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = Unescape(std::string_view(line).substr(equals + 1));
    if (key == "X-K72-Target") {
      link.path = value;
      has_target = true;
    } else if (key == "Comment") {
      link.description = value;
    } else if (key == "X-K72-Arguments") {
      link.arguments = value;
    } else if (key == "X-K72-WorkingFolder") {
      link.working_folder = value;
    } else if (key == "X-K72-Icon") {
      link.icon = value;
    } else if (key == "X-K72-ShowCommand") {
      char *end = nullptr;
      const long number = std::strtol(value.c_str(), &end, 10);
      // The whole value must be a number, so "3x" or an empty value leaves has_show false; a later
      // valid ShowCommand line sets it again.
      has_show = !value.empty() && *end == '\0';
      link.show_command = static_cast<int32_t>(number);
    }
  }
  // A file missing X-K72-Target or a valid X-K72-ShowCommand is rejected as kErrorBadFormat, even
  // when it is a well-formed desktop entry.
  if (!has_target || !has_show) {
    SetLastError(kErrorBadFormat);
    return std::nullopt;
  }
  return link;
}

}  // namespace k72::platform
