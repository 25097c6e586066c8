// The spooler a machine prints through, as `k72 machine init --spooler cups --server SOCKET`
// chooses it: the machine's own (local) spooler or a CUPS scheduler.
//
//   k72::cli::ChooseSpooler(root, "cups", "/run/cups/cups.sock");  // prints what it chose
#pragma once

#include <filesystem>
#include <string>

namespace k72::cli {

// Stores the choice in the machine at root and says so; for CUPS, also whether the scheduler
// answers now (it may be started later: that is a note, not an error). Throws CommandError for a
// server given without "cups" or a server text that is not allowed.
void ChooseSpooler(const std::filesystem::path &root, const std::string &kind,
                   const std::string &server);

}  // namespace k72::cli
