/*
 * Builds the Start-menu shortcuts from the shortcut table: RunVendorSetup brackets the whole run
 * with the component services and calls CreateShortcut once per entry. For each entry,
 * CreateShortcut reads the Program Files folder from the machine registry, finds the all-users
 * Programs folder, creates the menu folders level by level, then saves a link whose target is
 * Program Files joined with the entry's source folder and file. JoinFolder builds every path.
 */
#include "vendor_setup.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "K72Platform/folders.h"
#include "K72Platform/registry.h"
#include "K72Platform/shell_link.h"

namespace k72::vendorsetup {
namespace {

namespace kp = k72::platform;

// Opened below the local-machine root; the value named below is read from it.
constexpr std::string_view kCurrentVersionKey = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr std::string_view kProgramFilesValue = "ProgramFilesDir";

// The Program Files folder as the registry names it; nothing when the value is missing, not a
// text, or too long for the lookup.
std::optional<std::string> ProgramFilesFolder() {
  std::shared_ptr<kp::Registry> reg = kp::Registry::ForMachine();
  if (!reg) return std::nullopt;
  kp::RegistryKey key;
  if (reg->OpenKey(kp::kHkeyLocalMachine, kCurrentVersionKey, &key) != 0) return std::nullopt;
  kp::RegistryValue value;
  if (reg->GetValue(key, kProgramFilesValue, &value) != 0) return std::nullopt;
  std::optional<std::string> text = value.AsString();
  // The +1 counts the terminating NUL: a 259-byte folder passes, a 260-byte one fails and so every
  // entry is skipped.
  if (!text || text->size() + 1 > kMaxPath) return std::nullopt;
  return text;
}

// The all-users Programs folder; nothing when the machine has none or its path is too long.
std::optional<std::string> ProgramsFolder() {
  const std::filesystem::path folder = kp::AllUsersProgramsFolder();
  std::error_code ec;
  // A failing lookup sets ec instead of throwing and counts as no folder.
  if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
  std::string text = folder.string();
  if (text.size() + 1 > kMaxPath) return std::nullopt;
  return text;
}

// Creates programs\a, programs\a\b, ... for the relative path a\b\...; failures are not errors.
void CreateMenuFolders(const std::string &programs, std::string_view relative) {
  // Empty parts, as from a doubled or trailing backslash, create nothing; for an empty relative
  // path the loop runs once and creates nothing.
  size_t pos = 0;
  while (pos <= relative.size()) {
    size_t end = relative.find('\\', pos);
    if (end == std::string_view::npos) end = relative.size();
    if (end > pos) kp::CreateMenuFolder(JoinFolder(programs, relative.substr(0, end)));
    pos = end + 1;
  }
}

}  // namespace

std::string JoinFolder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder still gets the separator, so JoinFolder("", "x") is "\x"; a folder ending in /
  // keeps it, giving mixed separators such as /opt/pf/X\K-72.
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
  path += name;
  return path;
}

bool CreateShortcut(const Shortcut &shortcut) {
  // Null fields would reach string and string_view constructors, so an incomplete entry is skipped
  // here.
  if (shortcut.source_folder == nullptr || shortcut.target == nullptr ||
      shortcut.menu_folder == nullptr || shortcut.link_name == nullptr ||
      shortcut.description == nullptr)
    return false;
  // Both folders are looked up anew for each entry; when either is missing, no menu folder is made
  // for that entry.
  const std::optional<std::string> program_files = ProgramFilesFolder();
  if (!program_files) return false;
  const std::optional<std::string> programs = ProgramsFolder();
  if (!programs) return false;
  CreateMenuFolders(*programs, shortcut.menu_folder);

  kp::ShellLink link;
  link.path = JoinFolder(JoinFolder(*program_files, shortcut.source_folder), shortcut.target);
  link.description = shortcut.description;
  link.show_command = kp::kShowNormal;
  // Example: menu folder M\TOOLS and link name "K-72 Upload Tool" give Programs\M\TOOLS\K-72
  // Upload Tool.lnk.
  const std::string file =
      JoinFolder(JoinFolder(*programs, shortcut.menu_folder), shortcut.link_name) + ".lnk";
  return kp::SaveShellLink(link, file);
}

void RunVendorSetup() {
  const bool initialised = kp::InitializeComponentServices();
  if (initialised) {
    // Each entry's result is dropped, so one failed entry does not stop the rest.
    for (const Shortcut &shortcut : kShortcuts) CreateShortcut(shortcut);
  }
  // Uninitialising only pairs with a successful initialise.
  if (initialised) kp::UninitializeComponentServices();
}

}  // namespace k72::vendorsetup
