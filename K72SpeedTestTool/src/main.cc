// K72SpeedTestTool: prints 10 cm test tickets at a chosen speed over a chosen length.
#include <memory>

#include "K72Platform/profile.h"
#include "K72ToolWindow/tool_app.h"
#include "speed_test_dialog.h"

int main(int argc, char **argv) {
  namespace tw = k72::toolwindow;
  return tw::RunToolApplication(argc, argv, {.program = "K72SpeedTestTool"},
                                [](const tw::ToolArguments &) {
                                  return std::make_unique<k72::speedtest::SpeedTestDialog>(
                                      k72::platform::ApplicationProfilePath("K72SpeedTestTool"));
                                });
}
