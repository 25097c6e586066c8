#include "version_text.h"

#include <cstdlib>
#include <cstring>

namespace k72::toolbox {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Moves over characters that are not decimal digits; false when the text ends first.
  bool Skip() {
    while (pos_ < text_.size() && !IsDigit(text_[pos_])) ++pos_;
    return pos_ < text_.size();
  }
  bool AtDigit() const { return pos_ < text_.size() && IsDigit(text_[pos_]); }
  char Take() { return text_[pos_++]; }
  // Number of digits of the number that starts at the reading position.
  size_t DigitsAhead() const {
    size_t count = 0;
    while (pos_ + count < text_.size() && IsDigit(text_[pos_ + count])) ++count;
    return count;
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  std::string_view text_;
  size_t pos_ = 0;
};

// Copies up to max digits to out (terminated); returns the digits copied.
size_t CopyDigits(Reader &reader, char *out, size_t max) {
  size_t copied = 0;
  while (copied < max && reader.AtDigit()) out[copied++] = reader.Take();
  out[copied] = '\0';
  return copied;
}

}  // namespace

std::optional<ParsedVersion> ParseFileVersion(std::string_view text) {
  ParsedVersion parsed{};
  Reader reader(text);

  // Release: one to three digits.
  if (!reader.Skip() || CopyDigits(reader, parsed.release, 3) == 0 || reader.AtDigit())
    return std::nullopt;

  // Version, first part: up to two digits and a full stop.
  if (!reader.Skip()) return std::nullopt;
  size_t length = CopyDigits(reader, parsed.version, 2);
  parsed.version[length++] = '.';
  if (reader.AtDigit()) return std::nullopt;

  // Version, second part: at least two digits, the whole text at most five characters.
  if (!reader.Skip()) return std::nullopt;
  if (length < 5 && reader.DigitsAhead() < 2) parsed.version[length++] = '0';
  while (length < 5 && reader.AtDigit()) parsed.version[length++] = reader.Take();
  parsed.version[length] = '\0';
  if (reader.AtDigit()) return std::nullopt;

  // Beta number.
  if (!reader.Skip() || CopyDigits(reader, parsed.beta, 3) == 0 || reader.AtDigit())
    return std::nullopt;
  parsed.is_beta = std::strcmp(parsed.beta, "0") != 0;
  if (parsed.is_beta) {
    int number = std::atoi(parsed.beta);
    if (number < 1) number = 1;
    if (number > 26) number = 26;
    parsed.beta[0] = static_cast<char>('a' + number - 1);
    parsed.beta[1] = '\0';
  }
  return parsed;
}

}  // namespace k72::toolbox
