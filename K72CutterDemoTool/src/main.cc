// K72CutterDemoTool: sample tickets with each cut of the K-72 printer, once or at an interval,
// with the printer's live status and the progress of the last job.
#include <memory>

#include "K72ToolWindow/tool_app.h"
#include "cutter_demo_dialog.h"
#include "cutter_demo_settings.h"

int main(int argc, char **argv) {
  namespace tw = k72::toolwindow;
  return tw::RunToolApplication(argc, argv, {.program = k72::cutterdemo::kProgramName},
                                [](const tw::ToolArguments &) {
                                  return std::make_unique<k72::cutterdemo::CutterDemoDialog>();
                                });
}
