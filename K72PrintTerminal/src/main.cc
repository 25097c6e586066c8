// K72PrintTerminal: talks to a K-72 printer in its command language, from a command line, a grid
// of 24 user commands or a print file, and logs what is sent and what the printer answers.
#include <memory>

#include "K72ToolWindow/tool_app.h"
#include "print_terminal_dialog.h"

int main(int argc, char **argv) {
  namespace tw = k72::toolwindow;
  return tw::RunToolApplication(
      argc, argv, {.program = k72::printterminal::kProgramName}, [](const tw::ToolArguments &) {
        return std::make_unique<k72::printterminal::PrintTerminalDialog>();
      });
}
