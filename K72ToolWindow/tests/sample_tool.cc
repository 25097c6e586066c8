// A tool program built on the shared start, for the tests of --describe and --screenshot.
// "refuse" as the first argument ends it before any window, with exit status 3.
#include <QDialog>

#include "K72ToolWindow/dialog_template.h"
#include "K72ToolWindow/tool_app.h"
#include "sample_template.h"

int main(int argc, char **argv) {
  namespace tw = k72::toolwindow;
  return tw::RunToolApplication(argc, argv, {.program = "K72ToolWindowSample"},
                                [](const tw::ToolArguments &args) -> std::unique_ptr<QDialog> {
                                  if (!args.args.empty() && args.args[0] == "refuse") {
                                    args.exit_code = 3;
                                    return nullptr;
                                  }
                                  auto dialog = std::make_unique<QDialog>();
                                  dialog->setObjectName("IDD_SAMPLE");
                                  tw::BuildDialog(*dialog, tw::testing::kSampleTemplate);
                                  return dialog;
                                });
}
