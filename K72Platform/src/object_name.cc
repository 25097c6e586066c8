/*
 * Turns any object name into one file name component. ASCII capitals are folded first when asked,
 * then every byte outside letters, digits, '-' and '_' is percent-escaped.
 */
#include "object_name.h"

namespace k72::platform::detail {

std::optional<std::string> ObjectFileName(std::string_view name, bool fold_case) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr size_t kMaxFileName = 240;
  if (name.empty()) return std::nullopt;
  std::string out;
  out.reserve(name.size());
  for (char raw : name) {
    auto c = static_cast<unsigned char>(raw);
    if (fold_case && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // The high nibble, then the low one: a space (0x20) becomes "%20".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
    // Checked after each byte, so a long name fails as soon as it passes 240 bytes; 81 escaped
    // bytes make 243 and fail.
    if (out.size() > kMaxFileName) return std::nullopt;
  }
  return out;
}

}  // namespace k72::platform::detail
