// Profile values that read back exactly, and the reasons a write failed.
#include "profile_values.h"

#include "K72Platform/last_error.h"
#include "K72Platform/profile.h"

namespace k72::printterminal {
namespace {

namespace kp = k72::platform;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Reads the last error, so it must run right after the failed profile call; three codes are
// worded, any other appears as its number.
std::string WriteFailure(const std::filesystem::path &file) {
  const uint32_t code = kp::LastError();
  std::string why;
  switch (code) {
    case kp::kErrorPathNotFound:
      why = "its folder does not exist";
      break;
    case kp::kErrorAccessDenied:
      why = "access is denied";
      break;
    case kp::kErrorDiskFull:
      why = "the disk is full";
      break;
    default:
      why = "error " + std::to_string(code);
      break;
  }
  return "Could not write to \"" + file.string() + "\": " + why + ".";
}

}  // namespace

std::string ProtectedValue(std::string_view value) {
  // The reader drops blanks and tabs at both ends, then one pair of equal enclosing quotes.
  const bool blankEnd = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front();
  // Examples: " x" is stored as "\" x\"", and "'a'" as "\"'a'\"", each read back with the outer
  // pair dropped; "\"a" and an empty value are stored unchanged.
  if (!blankEnd && !quoted) return std::string(value);
  return "\"" + std::string(value) + "\"";
}

std::string ReadValue(const std::filesystem::path &file, std::string_view section,
                      std::string_view key) {
  // One extra byte for the terminating zero; the returned length excludes it.
  char buffer[kLongestValue + 1];
  const uint32_t length = kp::GetProfileString(file, section, key, "", buffer, sizeof buffer);
  return std::string(buffer, length);
}

bool WriteExactValue(const std::filesystem::path &file, std::string_view section,
                     std::string_view key, std::string_view value, std::string *problem) {
  // The view of three characters includes the zero byte, which a plain literal would end before.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    *problem = "\"" + std::string(key) + "\" of [" + std::string(section) +
               "] was not stored: it holds a line break or a zero byte, which the file cannot "
               "hold.";
    return false;
  }
  if (!kp::WriteProfileString(file, section, key, ProtectedValue(value))) {
    *problem = WriteFailure(file);
    return false;
  }
  // The value is already written; this only warns, and the result stays true, so callers must
  // check *problem even on success.
  if (value.size() > kLongestValue) {
    *problem = "\"" + std::string(key) + "\" of [" + std::string(section) + "] has " +
               std::to_string(value.size()) + " characters; only the first " +
               std::to_string(kLongestValue) + " will be read back.";
  }
  return true;
}

bool DeleteSection(const std::filesystem::path &file, std::string_view section,
                   std::string *problem) {
  if (kp::DeleteProfileSection(file, section)) return true;
  *problem = WriteFailure(file);
  return false;
}

}  // namespace k72::printterminal
