// The Start-menu shortcuts that the vendor setup creates, in the order it creates them.
//
//   for (const k72::vendorsetup::Shortcut &s : k72::vendorsetup::kShortcuts)
//     printf("%s\\%s -> %s\\%s\n", s.menu_folder, s.link_name, s.source_folder, s.target);
//
// Folder texts use a backslash between folder names. source_folder is relative to the Program
// Files folder, menu_folder to the all-users Programs folder; the shortcut file is the link name
// with the extension lnk; "\n" in a description marks a line break.
#pragma once

#include <array>
#include <cstddef>

namespace k72::vendorsetup {

struct Shortcut {
  const char *source_folder;
  const char *target;
  const char *menu_folder;
  const char *link_name;
  const char *description;
};

inline constexpr std::size_t kShortcutCount = 18;
extern const std::array<Shortcut, kShortcutCount> kShortcuts;

}  // namespace k72::vendorsetup
