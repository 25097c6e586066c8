// K72ExhibitionTool: a trade-fair demonstration that drives two K-72 printers from the numeric
// keypad: prepared tickets, speed and density labels, paper feeds and each printer's status.
#include <QCoreApplication>
#include <memory>

#include "K72ToolWindow/tool_app.h"
#include "exhibition_dialog.h"

int main(int argc, char **argv) {
  namespace tw = k72::toolwindow;
  return tw::RunToolApplication(argc, argv, {.program = "K72ExhibitionTool"},
                                [](const tw::ToolArguments &) {
                                  // The ticket files lie beside the program.
                                  return std::make_unique<k72::exhibition::ExhibitionDialog>(
                                      QCoreApplication::applicationDirPath().toStdString());
                                });
}
