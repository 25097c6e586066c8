// Finds the suite's other programs (the port monitor K72PM, the virtual printer) for k72: next to
// the running k72 (an installed prefix keeps them all in bin/), then where the build tree puts
// them beside k72's own folder (K72Cli/k72 and K72PortMonitor/K72PM), then the path the build
// recorded.
//
//   std::filesystem::path pm = k72::cli::FindProgram("K72PM", "K72PortMonitor", K72_PM_BUILD_PATH);
//   if (pm.empty()) ...   // not found: say where it was looked for (ProgramSearchText)
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace k72::cli {

// The first executable file among the places above; empty when there is none.
std::filesystem::path FindProgram(std::string_view name, std::string_view build_folder,
                                  const char *built_path);
// The places FindProgram looks at, for an error message.
std::string ProgramSearchText(std::string_view name, std::string_view build_folder,
                              const char *built_path);

}  // namespace k72::cli
