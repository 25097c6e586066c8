// K72UploadTool: loads firmware and fonts into a K-72 printer, saves upload data to binary
// files, prints test pages and resets the printer.
#include <memory>

#include "K72ToolWindow/tool_app.h"
#include "upload_tool_dialog.h"

int main(int argc, char **argv) {
  namespace tw = k72::toolwindow;
  return tw::RunToolApplication(argc, argv, {.program = k72::uploadtool::kProgramName},
                                [](const tw::ToolArguments &) {
                                  return std::make_unique<k72::uploadtool::UploadToolDialog>();
                                });
}
