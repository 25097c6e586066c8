// The work behind K72Vs_VendorSetup: the Start-menu shortcuts of the tools and the development
// kit, made one by one from the shortcut table.
//
//   k72::vendorsetup::RunVendorSetup();   // what the installer's call does
//
// Each shortcut succeeds or fails on its own and nothing is reported; callers look at the
// Programs folder to see what was made.
#pragma once

#include <string>
#include <string_view>

#include "shortcut_table.h"

namespace k72::vendorsetup {

// The longest path (with its terminating NUL) that the Program Files and Programs folder
// lookups accept; a longer one makes the shortcut fail.
inline constexpr size_t kMaxPath = 260;

// folder + a backslash (unless folder already ends in a backslash or slash) + name.
std::string JoinFolder(std::string_view folder, std::string_view name);

// Creates the shortcut of one table entry (the component services must be initialised on this
// thread); false when the entry was skipped.
bool CreateShortcut(const Shortcut &shortcut);

// Initialises the component services, creates every shortcut in table order, uninitialises.
void RunVendorSetup();

}  // namespace k72::vendorsetup
