// Values of the terminal's profiles and terminal files that read back exactly as written.
// The profile reader trims blanks and tabs and drops one pair of enclosing quotes, so a value
// that starts or ends with a blank or tab, or starts and ends with the same quote character, is
// written inside one more pair of double quotes. Values are read with room for 1000 characters.
//
//   std::string problem;
//   if (!WriteExactValue(file, "Command Lines", "Command 0", "\"Hello\"", &problem)) ...
//   std::string value = ReadValue(file, "Command Lines", "Command 0");   // "\"Hello\""
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace k72::printterminal {

// The longest value a read returns; longer ones arrive cut.
inline constexpr size_t kLongestValue = 1000;

// The text to store so that the reader gives value back.
std::string ProtectedValue(std::string_view value);

// Reads key of section (empty when missing), with room for kLongestValue characters.
std::string ReadValue(const std::filesystem::path &file, std::string_view section,
                      std::string_view key);

// Writes value so that it reads back unchanged. False with *problem saying why when the value
// holds a byte the file cannot hold (CR, LF, NUL) or the file cannot be written. A value longer
// than kLongestValue is written, and *problem warns that it will be cut when read (the result is
// still true).
bool WriteExactValue(const std::filesystem::path &file, std::string_view section,
                     std::string_view key, std::string_view value, std::string *problem);

// Deletes a section; false with *problem when the file cannot be written.
bool DeleteSection(const std::filesystem::path &file, std::string_view section,
                   std::string *problem);

}  // namespace k72::printterminal
