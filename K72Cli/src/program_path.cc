/*
 * Builds an ordered list of places where a sibling program may live and either returns the first
 * one that is a regular, executable file or names them all for an error message. The list comes
 * from /proc/self/exe: the running program's folder, then build_folder beside that folder, then
 * built_path when it is given and not empty. FindProgram and ProgramSearchText rebuild the list
 * from the same arguments, so the message names exactly the places that were tried.
 */
#include "program_path.h"

#include <unistd.h>

#include <system_error>
#include <vector>

namespace k72::cli {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Candidates(std::string_view name, std::string_view build_folder,
                                 const char *built_path) {
  std::vector<fs::path> places;
  std::error_code ec;
  // When /proc/self/exe cannot be read, the two places derived from it are left out and only
  // built_path, if any, is tried.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path folder = self.parent_path();
    places.push_back(folder / name);
    places.push_back(folder.parent_path() / build_folder / name);
  }
  if (built_path != nullptr && *built_path != '\0') places.emplace_back(built_path);
  return places;
}

}  // namespace

std::filesystem::path FindProgram(std::string_view name, std::string_view build_folder,
                                  const char *built_path) {
  for (const fs::path &place : Candidates(name, build_folder, built_path)) {
    std::error_code ec;
    if (!fs::is_regular_file(place, ec) || ::access(place.c_str(), X_OK) != 0) continue;
    const fs::path tidy = fs::weakly_canonical(place, ec);
    // A path that cannot be made canonical is still returned as found rather than being skipped.
    return ec ? place : tidy;
  }
  return {};
}

std::string ProgramSearchText(std::string_view name, std::string_view build_folder,
                              const char *built_path) {
  std::string text;
  for (const fs::path &place : Candidates(name, build_folder, built_path))
    text += (text.empty() ? "" : ", ") + place.string();
  return std::string(name) + " was not found (looked at " + text + ")";
}

}  // namespace k72::cli
