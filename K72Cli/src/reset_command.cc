// k72 reset PRINTER: the printer's hard reset through a direct connection, as the upload tool
// does it (a pause of 2.5 s first, then the reset, then 1 s for the printer to restart).
#include <memory>
#include <string>

#include "commands.h"
#include "upload_printer_command.h"
#include "upload_tool_workers.h"

namespace k72::cli {

void AddResetCommand(CLI::App &app) {
  auto printer = std::make_shared<std::string>();
  CLI::App *reset = app.add_subcommand("reset", "Reset a printer (hard reset), with progress");
  reset->add_option("PRINTER", *printer, "A K-72 printer of the machine")->required();
  reset->callback([printer] {
    RequireMachine();
    RunPrinterOperation(k72::uploadtool::ResetWorker, *printer, nullptr, "reset");
  });
}

}  // namespace k72::cli
