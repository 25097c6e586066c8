// Shell links: the Start-menu shortcuts of a machine, kept as freedesktop desktop entries in the
// machine's all-users Programs folder (one folder per Start-menu folder, each with a .directory
// file that names it). A link file named "NAME.lnk" by the suite is stored as "NAME.desktop".
//
//   namespace kp = k72::platform;
//   if (kp::InitializeComponentServices()) {
//     kp::CreateMenuFolder(programs + "\\VOLKENROD");
//     kp::ShellLink link;
//     link.path = "C:\\Program Files\\VOLKENROD\\K-72\\TOOLS\\K72UploadTool.exe";
//     link.description = "K-72 Tools\nUpload tool for K72 firmware and fonts";
//     link.show_command = 5;
//     kp::SaveShellLink(link, programs + "\\VOLKENROD\\K-72 Upload Tool.lnk");
//     kp::UninitializeComponentServices();
//   }
//
// Rules callers rely on:
// - Links are made only on a thread that has initialised the component services and not yet
//   uninitialised them as often; elsewhere SaveShellLink() fails with kErrorServiceNotActive.
// - Texts are stored as UTF-8: a text that is valid UTF-8 is kept as it is, any other is taken
//   as Windows-1252 (the suite's 8-bit texts) and converted; the link file's name likewise.
//   LoadShellLink() gives the stored UTF-8 texts.
// - Saving replaces an existing link of that name in one step (never two files for one name).
// - A target ending in ".exe" is an application entry (Type=Application, Exec=the target);
//   anything else (a folder, a header file) is a link entry (Type=Link, URL=file:...).
//   The target as given, the show command, the arguments, the working folder and the icon are
//   kept as they were set, so LoadShellLink() gives back what SaveShellLink() stored.
// - Every path is a path as the suite writes it and goes through HostPath() (folders.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace k72::platform {

// Initialises the component services for the calling thread (counted: each success needs one
// UninitializeComponentServices()). False, with the last error, when they cannot start:
// kErrorPathNotFound / kErrorBadFormat (no usable machine) or kErrorServiceDisabled (made
// unavailable by SetComponentServicesUnavailableForTesting()).
bool InitializeComponentServices();
// Undoes one InitializeComponentServices() of the calling thread; extra calls do nothing.
void UninitializeComponentServices();
// Makes every later InitializeComponentServices() of the process fail (true) or work again.
void SetComponentServicesUnavailableForTesting(bool unavailable);

// The show command that opens the target's window normally.
inline constexpr int32_t kShowNormal = 5;

struct ShellLink {
  std::string path;            // the target, as the suite writes it
  std::string description;     // "\n" marks a line break
  std::string arguments;       // empty: none
  std::string working_folder;  // empty: none
  std::string icon;            // empty: the target's own
  int32_t show_command = 1;
  friend bool operator==(const ShellLink &, const ShellLink &) = default;
};

// Creates one folder of the Start menu (its parent must exist) and gives it a .directory file
// naming it, unless one is there. A folder that exists already is not an error. False with
// kErrorPathNotFound (no parent), kErrorInvalidName or a file error.
bool CreateMenuFolder(std::string_view path);

// The desktop-entry file that stands for the link file link_path ("X.lnk" -> "X.desktop").
std::filesystem::path ShellLinkFile(std::string_view link_path);

// Stores link at link_path, replacing a link of that name. False with kErrorServiceNotActive
// (component services not initialised on this thread), kErrorInvalidParameter (no target, or a
// text holding NUL), kErrorPathNotFound (no folder), kErrorInvalidName or a file error.
bool SaveShellLink(const ShellLink &link, std::string_view link_path);

// The link stored at link_path; nothing (with kErrorFileNotFound or kErrorBadFormat) when there
// is none or the file is not a desktop entry this module wrote.
std::optional<ShellLink> LoadShellLink(std::string_view link_path);

}  // namespace k72::platform
