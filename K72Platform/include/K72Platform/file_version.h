// File version notes. Every deliverable carries its four-number FileVersion text (such as
// "1, 1, 8, 0") in an ELF note (owner "K72", type kFileVersionNoteType), put there by the
// CMake function k72_file_version(). ReadFileVersion() finds that note in any file by name; a
// file without one (or not an ELF file at all) has no version.
//
//   if (auto text = k72::platform::ReadFileVersion("/usr/lib/libK72TB.so")) puts(text->c_str());
//
// WriteVersionedFile() makes a small ELF file that carries only such a note: the stand-in for
// driver components the suite does not build, and the fixture of the version tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace k72::platform {

inline constexpr uint32_t kFileVersionNoteType = 0x4B720001u;
inline constexpr std::string_view kFileVersionNoteOwner = "K72";

// The FileVersion text of the file at path, or nothing when the file cannot be read, is not a
// well-formed ELF file, or carries no version note (an empty text counts as none).
std::optional<std::string> ReadFileVersion(const std::filesystem::path &path);

// Writes (replaces) path with a minimal ELF file whose only content is a version note holding
// text. Returns false when the file cannot be written.
bool WriteVersionedFile(const std::filesystem::path &path, std::string_view text);

}  // namespace k72::platform
