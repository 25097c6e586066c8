/*
 * Finds files whose names match a wildcard mask, ignoring ASCII case. FileFinder::First maps the
 * mask through HostPath, splits off its last part as the pattern and reads the folder once. Each
 * match is saved with its size and a directory flag, and the list is sorted by LessIgnoringCase.
 * current() and Next() then walk that saved list, so First must be called before them, and later
 * changes to the folder are not seen.
 */
#include "K72Platform/find_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "K72Platform/folders.h"
#include "K72Platform/last_error.h"

namespace k72::platform {
namespace {

namespace fs = std::filesystem;

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares lowercased bytes first, then puts the shorter name first on an equal prefix, then
// breaks ties by plain bytes, so "Readme" sorts before "readme" and the order is strict.
bool LessIgnoringCase(const FoundFile &a, const FoundFile &b) {
  const size_t n = std::min(a.name.size(), b.name.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(Lower(a.name[i]));
    const auto y = static_cast<unsigned char>(Lower(b.name[i]));
    if (x != y) return x < y;
  }
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name < b.name;
}

}  // namespace

bool MatchesFileMask(std::string_view name, std::string_view mask) {
  // Treated as plain "*" so names without a dot, such as "README", also match.
  if (mask == "*.*") mask = "*";
  // Iterative matching with one back-tracking point for the last '*'.
  size_t n = 0, m = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || Lower(mask[m]) == Lower(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool FileFinder::First(std::string_view mask) {
  found_.clear();
  index_ = 0;
  folder_.clear();
  const fs::path host = HostPath(mask);
  if (host.empty() || !host.has_filename()) {
    SetLastError(host.empty() ? kErrorInvalidName : kErrorFileNotFound);
    return false;
  }
  const std::string pattern = host.filename().string();
  folder_ = host.parent_path();
  if (folder_.empty()) folder_ = ".";
  DIR *dir = ::opendir(folder_.c_str());
  if (dir == nullptr) {
    SetLastError(kErrorPathNotFound);
    return false;
  }
  while (dirent *entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !MatchesFileMask(name, pattern)) continue;
    FoundFile file;
    file.name = std::string(name);
    struct stat st {};
    // stat follows symbolic links; if it fails, the entry keeps the FoundFile defaults for size
    // and directory flag.
    if (::stat((folder_ / file.name).c_str(), &st) == 0) {
      file.is_directory = S_ISDIR(st.st_mode);
      file.size = file.is_directory ? 0 : static_cast<uint64_t>(st.st_size);
    }
    found_.push_back(std::move(file));
  }
  ::closedir(dir);
  std::sort(found_.begin(), found_.end(), LessIgnoringCase);
  if (found_.empty()) {
    SetLastError(kErrorFileNotFound);
    return false;
  }
  return true;
}

const FoundFile &FileFinder::current() const {
  // Returned while the list is empty, so callers always get a valid reference.
  static const FoundFile kNone;
  return found_.empty() ? kNone : found_[index_];
}

bool FileFinder::Next() {
  if (index_ + 1 >= found_.size()) {
    // At the end the index stays on the last entry, so current() keeps returning it.
    index_ = found_.empty() ? 0 : found_.size() - 1;
    SetLastError(kErrorNoMoreFiles);
    return false;
  }
  ++index_;
  return true;
}

}  // namespace k72::platform
