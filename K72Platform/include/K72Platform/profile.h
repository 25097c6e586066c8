// Profiles: settings files in the initialization-file format ("[Section]" lines followed by
// "key=value" lines), read and written with the private-profile rules the suite's tools were
// written against:
//
// - section and key names are matched without regard to ASCII case; the first section and the
//   first key of a name count;
// - a read gives the default when the file, the section or the key is missing; a value is
//   trimmed of blanks and tabs, and one pair of enclosing quotes (" or ') is dropped;
// - a read into a sized buffer stores at most size - 1 bytes and a terminator (longer values
//   arrive cut) and returns the bytes stored;
// - a write replaces one key's value (or adds the key at the end of its section, or the section
//   at the end of the file) and keeps every other byte of the file as it was, line endings and
//   comments included; new lines take the file's line ending (CR LF for a new file);
// - values are 8-bit and hold any byte but NUL, CR and LF; a write that would break the file
//   (such a byte, a key with '=' or starting with '[' or ';', a section name with ']') is refused
//   and changes nothing.
//
//   namespace kp = k72::platform;
//   std::filesystem::path ini = kp::ApplicationProfilePath("K72PrintTerminal");
//   kp::WriteProfileString(ini, "Printer", "Selected", "K-72 #1");
//   char name[100];
//   kp::GetProfileString(ini, "Printer", "Selected", "", name, sizeof name);
//   int interval = kp::GetProfileInt(ini, "CK72CutterDemoToolDlgMain", "IntervalMs", 2000);
//   kp::WriteProfileBinary(ini, "SpeedToolData", "Block-00", record);
//
// A write goes to a temporary file that then replaces the profile, so a crash leaves either the
// old or the new file; writers of one folder take turns through an flock on the folder.
// Nothing here sets the thread's last error except where a comment says so.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k72::platform {

// The value of key in section, or default_value (without its trailing blanks) when there is
// none. Stops at a NUL byte in the file.
std::string ReadProfileString(const std::filesystem::path &file, std::string_view section,
                              std::string_view key, std::string_view default_value);

// The same value into buffer: at most size - 1 bytes and a terminator. Returns the bytes stored
// without the terminator; 0 (and nothing stored) when buffer is null or size is 0.
uint32_t GetProfileString(const std::filesystem::path &file, std::string_view section,
                          std::string_view key, std::string_view default_value, char *buffer,
                          uint32_t size);

// The value read as a signed decimal number (leading sign and digits; what follows is ignored,
// no digits read as 0, values beyond 32 bits wrap like the original's unsigned result), or
// default_value when the key is missing.
int32_t GetProfileInt(const std::filesystem::path &file, std::string_view section,
                      std::string_view key, int32_t default_value);

// Binary values are stored as hex text, two upper-case digits a byte. The bytes, or nothing
// when the key is missing or its value is not an even number of hex digits.
std::optional<std::vector<uint8_t>> GetProfileBinary(const std::filesystem::path &file,
                                                     std::string_view section,
                                                     std::string_view key);

// Sets key in section to value (creating the file, the section or the key as needed). False
// with kErrorInvalidParameter for a value or name that would break the file, or a file error
// code (kErrorPathNotFound: no such folder, kErrorAccessDenied, kErrorCantWrite).
bool WriteProfileString(const std::filesystem::path &file, std::string_view section,
                        std::string_view key, std::string_view value);
bool WriteProfileInt(const std::filesystem::path &file, std::string_view section,
                     std::string_view key, int32_t value);
bool WriteProfileBinary(const std::filesystem::path &file, std::string_view section,
                        std::string_view key, const std::vector<uint8_t> &bytes);

// Removes every line of key in the first section of that name. True also when there was
// nothing to remove.
bool DeleteProfileKey(const std::filesystem::path &file, std::string_view section,
                      std::string_view key);

// Removes every section of that name with all its lines (keys, comments, blank lines) up to the
// next section. True also when there was nothing to remove.
bool DeleteProfileSection(const std::filesystem::path &file, std::string_view section);

// The section names in file order (duplicates once), and the key names of the first section of
// a name in file order.
std::vector<std::string> ProfileSectionNames(const std::filesystem::path &file);
std::vector<std::string> ProfileKeyNames(const std::filesystem::path &file,
                                         std::string_view section);

// A program's application profile: $XDG_CONFIG_HOME/VOLKENROD/<program>.ini, or
// $HOME/.config/VOLKENROD/<program>.ini. The VOLKENROD folder is created (mode 0700) when
// missing, so the first write succeeds.
std::filesystem::path ApplicationProfilePath(std::string_view program);

}  // namespace k72::platform
