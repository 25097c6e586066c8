// The machine's Windows-named folders and the path helper that turns the suite's backslash
// paths into paths of this system.
//
//   namespace kp = k72::platform;
//   std::filesystem::path system = kp::SystemFolder();          // <machine>/WINDOWS/system32
//   std::filesystem::path inf = kp::HostPath("C:\\WINDOWS\\inf\\oem0.inf");
//   std::string full = kp::FullPathName(system.string() + "\\K72TB.dll");
//
// HostPath() rules:
// - "C:\..." (any drive letter) and "\..." (the root of the current drive) name places inside
//   the machine: they are resolved below MachineRoot(), ".." never climbs above the machine
//   root, and each name is matched without regard to ASCII case when no file has the exact name
//   (so "C:\Windows\System32" finds WINDOWS/system32);
// - a path starting with '/' is a path of this system and stays where it is;
// - any other path is relative to the current folder;
// - in every case backslashes become '/'. UNC paths ("\\server\share") name nothing: the
//   result is empty.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace k72::platform {

// The folders of the current machine (MachineRoot()); only named, not checked or created. The
// printer-driver folder (WINDOWS/system32/spool/drivers/w32x86) is the spooler's:
// PrinterDriverFolder() in spooler.h.
std::filesystem::path WindowsFolder();       // WINDOWS
std::filesystem::path SystemFolder();        // WINDOWS/system32
std::filesystem::path ProgramFilesFolder();  // Program Files
std::filesystem::path
AllUsersProgramsFolder();  // Documents and Settings/All Users/Start Menu/Programs

// The path of this system for a path as the suite writes it (rules above); empty for an empty
// or UNC path.
std::filesystem::path HostPath(std::string_view path);

// The absolute, normalised form of HostPath(path) ("." and ".." removed; the file need not
// exist); empty when HostPath() gives nothing.
std::string FullPathName(std::string_view path);

}  // namespace k72::platform
