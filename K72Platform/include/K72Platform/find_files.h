// Find-first / find-next over the files of one folder whose names match a mask with the
// wildcards '*' (any run of characters) and '?' (one character), compared without regard to
// ASCII case; "*.*" matches every name. The folder is read once, at First(), and the names come
// in case-insensitive alphabetical order; "." and ".." are never returned.
//
//   k72::platform::FileFinder finder;
//   for (bool more = finder.First("C:\\WINDOWS\\inf\\oem*.inf"); more; more = finder.Next())
//     printf("%s\n", finder.current().name.c_str());
//
// The mask is a path as the suite writes it (HostPath(), folders.h); wildcards count only in
// its last part. A mask without wildcards finds that one file when it exists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace k72::platform {

struct FoundFile {
  std::string name;  // the name alone, without its folder
  bool is_directory = false;
  uint64_t size = 0;
};

// True when name matches mask ('*', '?', ASCII case ignored).
bool MatchesFileMask(std::string_view name, std::string_view mask);

class FileFinder {
 public:
  // Starts a search; false with kErrorFileNotFound when nothing matches, kErrorPathNotFound when
  // the folder does not exist, kErrorInvalidName for an empty or UNC mask.
  bool First(std::string_view mask);
  // The next match; false with kErrorNoMoreFiles at the end.
  bool Next();
  // The file found last (an empty record before a successful First()).
  const FoundFile &current() const;
  // The folder searched, as a path of this system.
  const std::filesystem::path &folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::vector<FoundFile> found_;
  size_t index_ = 0;
};

}  // namespace k72::platform
