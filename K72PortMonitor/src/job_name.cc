#include "job_name.h"

namespace k72::monitor {
namespace {

constexpr int kJobNumbers = 31;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<uint8_t> JobNumberOf(std::string_view document) {
  constexpr std::string_view::size_type kSuffix = 5;  // " [NN]"
  if (document.size() < kSuffix) return std::nullopt;
  const std::string_view end = document.substr(document.size() - kSuffix);
  if (end[0] != ' ' || end[1] != '[' || !IsDigit(end[2]) || !IsDigit(end[3]) || end[4] != ']')
    return std::nullopt;
  const int number = (end[2] - '0') * 10 + (end[3] - '0');
  if (number >= kJobNumbers) return std::nullopt;
  return static_cast<uint8_t>(number);
}

}  // namespace k72::monitor
