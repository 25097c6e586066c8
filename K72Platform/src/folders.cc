/*
 * Turns platform paths into host paths. Paths with a drive letter, or that begin with a backslash,
 * are rebuilt under MachineRoot one part at a time, and each part is looked up among the folder's
 * existing entries, first exactly and then by SameIgnoringAsciiCase. Any other path is kept as a
 * host path with backslashes turned into slashes. The named folder functions join fixed layout
 * paths to the machine root.
 */
#include "K72Platform/folders.h"

#include <dirent.h>

#include <vector>

#include "K72Platform/machine.h"
#include "object_name.h"

namespace k72::platform {
namespace {

namespace fs = std::filesystem;

// The entry of folder called name, matched exactly first and then without regard to case;
// name itself when there is none.
std::string MatchEntry(const fs::path &folder, const std::string &name) {
  std::error_code ec;
  // An exact name, or a symbolic link whose target is missing, is kept without reading the folder.
  if (fs::exists(folder / name, ec) || fs::is_symlink(folder / name, ec)) return name;
  DIR *dir = ::opendir(folder.c_str());
  if (dir == nullptr) return name;
  // When nothing matches, the caller's spelling is kept, so files still to be created get that
  // name.
  std::string found = name;
  while (dirent *entry = ::readdir(dir)) {
    if (detail::SameIgnoringAsciiCase(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Splits on both separators, dropping empty parts and ".", applying ".." without climbing
// above the start.
std::vector<std::string> MachineParts(std::string_view path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  // The '<=' lets the text after the last separator be handled; "\\..\\a\\.\\b" gives the parts a
  // and b, because the leading ".." has nothing to drop.
  while (pos <= path.size()) {
    size_t next = path.find_first_of("\\/", pos);
    if (next == std::string_view::npos) next = path.size();
    const std::string_view part = path.substr(pos, next - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    pos = next + 1;
  }
  return parts;
}

std::string Slashes(std::string_view path) {
  std::string out(path);
  for (char &c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace

fs::path WindowsFolder() {
  return MachinePath(MachineRoot(), kWindowsFolder);
}
fs::path SystemFolder() {
  return MachinePath(MachineRoot(), kSystemFolder);
}
fs::path ProgramFilesFolder() {
  return MachinePath(MachineRoot(), kProgramFilesFolder);
}
fs::path AllUsersProgramsFolder() {
  return MachinePath(MachineRoot(), kAllUsersProgramsFolder);
}

fs::path HostPath(std::string_view path) {
  if (path.empty()) return {};
  const auto is_separator = [](char c) { return c == '\\' || c == '/'; };
  // A path starting with a backslash and then a separator counts as UNC and gives an empty path,
  // which callers report as an invalid name.
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]) && path[0] == '\\')
    return {};  // UNC
  std::string_view inside;
  const bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  if (path.size() >= 2 && letter && path[1] == ':') {
    inside = path.substr(2);
  } else if (path[0] == '\\') {
    inside = path;
  } else {
    return fs::path(Slashes(path));
  }
  fs::path result = MachineRoot();
  for (const std::string &part : MachineParts(inside)) result /= MatchEntry(result, part);
  // A trailing separator is kept, so the result has an empty file name.
  if (!inside.empty() && is_separator(inside.back())) result /= "";
  return result;
}

std::string FullPathName(std::string_view path) {
  const fs::path host = HostPath(path);
  if (host.empty()) return {};
  std::error_code ec;
  // Relative host paths are resolved against the working directory, and lexically_normal then
  // folds "." and ".." away.
  fs::path full = fs::absolute(host, ec);
  if (ec) return {};
  return full.lexically_normal().string();
}

}  // namespace k72::platform
