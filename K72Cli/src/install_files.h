// Finding the suite's built files and laying files down in a machine, for k72 machine install.
//
//   std::optional<fs::path> vs = k72::cli::FindBuilt("libK72VS.so", "K72VendorSetup");
//   if (vs) k72::cli::InstallCopy(*vs, kp::SystemFolder() / "K72VS.dll");
//   k72::cli::InstallStandIn(kp::SystemFolder() / "K72RC.dll", "1, 1, 8, 0");
//
// Built files are looked up next to the running k72: in its own folder (installed programs),
// in the build tree around it (<build>/<folder>/<file>), in the installed library folders
// (<prefix>/lib...), and beside the SDK library that k72 has loaded. Every file is written
// through a temporary file and a rename, so a program that has the old file loaded keeps
// running and a reader never sees half a file. Failures throw CommandError.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace k72::cli {

// The folder of the running program.
std::filesystem::path ProgramFolder();

// The file that the loaded library holding address came from; empty when unknown.
std::filesystem::path LoadedFrom(const void *address);

// The built file called file_name (build_folder: its folder below the build tree).
std::optional<std::filesystem::path> FindBuilt(std::string_view file_name,
                                               std::string_view build_folder);

// A file of the suite's sources (relative to the source tree, e.g. "K72SwDevKit/include/K72SDK.h"),
// or of an installation (installed_relative below the prefix, e.g. "include/K72SDK.h").
std::optional<std::filesystem::path> FindSource(std::string_view source_relative,
                                                std::string_view installed_relative);

// Replaces target with a copy of source, keeping source's permission bits.
void InstallCopy(const std::filesystem::path &source, const std::filesystem::path &target);
// Replaces target with text.
void InstallText(const std::filesystem::path &target, std::string_view text);
// Replaces target with a small file that carries only the version note version.
void InstallStandIn(const std::filesystem::path &target, std::string_view version);

}  // namespace k72::cli
