// The common start of every tool program: QApplication, program and window icon, the Qt
// message box, the tool's window, and two options every tool accepts.
//
//   // K72Uninstaller/src/main.cc
//   int main(int argc, char **argv) {
//     namespace tw = k72::toolwindow;
//     tw::ToolAppInfo info{.program = "K72Uninstaller"};
//     return tw::RunToolApplication(argc, argv, info, [](const tw::ToolArguments &args) {
//       return std::make_unique<UninstallerDialog>(args.command_line);
//     });
//   }
//
// Options, taken out before the tool sees its arguments:
//   --screenshot FILE   open the window, let it settle, save QWidget::grab() as PNG, exit 0
//                       (exit 1 when the file cannot be written);
//   --describe          print the window's controls as JSON (describe.h) on standard output,
//                       exit 0;
//   --settle MS         time given to the window before the screenshot or description (200).
// Message boxes of such a run are not shown (nobody would answer them): their caption and text
// go to standard error and they answer OK. With --screenshot or --describe and no display (neither
// DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM set) the offscreen platform is used, so both work
// anywhere.
//
// A tool installed inside a machine (its file lies below a machine folder, as `k72 machine
// install` puts the tools in the machine's Program Files) works on that machine when K72_MACHINE
// is not set, so its Start-menu shortcut reaches the machine it came with.
//
// Without them the window runs modally (QDialog::exec) and its result ends the program: exit 0.
// A factory may return null to end the program before any window is shown (it has told the user
// why); the exit status is then ToolArguments::exit_code (1 unless the factory set it).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>

class QDialog;

namespace k72::toolwindow {

struct ToolAppInfo {
  std::string program;  // program and profile name, such as "K72Uninstaller"
  QIcon icon;           // null: the suite's generated tool icon
};

struct ToolArguments {
  std::vector<std::string> args;  // the arguments after the program name, options removed
  std::string command_line;       // args joined with blanks, as the original saw its command line
  bool screenshot = false;        // --screenshot or --describe is given: no person at the window
  mutable int exit_code = 1;      // exit status when the factory returns null
};

using ToolWindowFactory = std::function<std::unique_ptr<QDialog>(const ToolArguments &)>;

int RunToolApplication(int argc, char **argv, const ToolAppInfo &info,
                       const ToolWindowFactory &make_window);

// The options parsed from argv (exposed for tests); screenshot_file is empty when not given.
struct ToolOptions {
  std::string screenshot_file;
  bool describe = false;
  int settle_ms = 200;
  ToolArguments arguments;
  std::string error;  // non-empty: a bad option (such as --screenshot without a file)
};
ToolOptions ParseToolOptions(int argc, char **argv);

// The machine folder that holds program (the nearest folder above it that is a usable machine),
// or an empty path.
std::string MachineHoldingProgram(const std::string &program);

// A generated icon for the tools (a small printer with a ticket), used when a tool has none.
QIcon DefaultToolIcon();

}  // namespace k72::toolwindow
