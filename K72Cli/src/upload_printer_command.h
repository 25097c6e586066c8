// k72 upload firmware|charset|wide|binary|send|print-charset|print-wide|template: the upload
// tool's work from a terminal. Joins the "upload" group of upload_command.cc.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "K72TB2.h"

namespace k72::cli {

void AddUploadPrinterCommands(CLI::App &upload);

// Runs one of the upload tool's workers on printer under the terminal progress front end;
// throws CommandError "<what> failed" when it did not succeed (the reason is already shown).
void RunPrinterOperation(K72Tb2Worker worker, const std::string &printer, void *parameters,
                         const std::string &what);

}  // namespace k72::cli
