// Safe file names for the platform's named objects (locks, pipes, services). The original
// platform's object names may hold backslashes, colons and any other byte; in the machine they
// become one file name each. Internal to the platform library.
//
//   std::optional<std::string> file = ObjectFileName("Global\\K72GblMutex", false);
//   // file == "Global%5CK72GblMutex"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace k72::platform::detail {

// Letters, digits, '-' and '_' stand for themselves; every other byte (the dot too, so that no
// name can be "." or ".." or carry a suffix of ours) becomes %XX with upper-case hex digits.
// With fold_case, ASCII capitals become small letters first (names the original platform
// compares without regard to case). Nothing for an empty name or a result longer than 240
// bytes (room for a suffix within the 255 bytes of a file name).
std::optional<std::string> ObjectFileName(std::string_view name, bool fold_case);

// Whether a and b are the same name but for the case of ASCII letters (the platform's folder,
// pipe and service names).
inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace k72::platform::detail
