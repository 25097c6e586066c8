// The common start of the tool programs.
#include "K72ToolWindow/tool_app.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QDialog>

#include "K72Platform/machine.h"
#include "K72ToolWindow/describe.h"
#include "K72ToolWindow/qt_message_box.h"

namespace k72::toolwindow {
namespace {

// A non-empty DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM counts as a usable display, the last one
// because it names the platform to use.
bool HasDisplay() {
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char *value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// The running program's file.
std::string OwnFile() {
  std::error_code ec;
  // On error the result is empty, and MachineHoldingProgram returns empty for an empty program.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

}  // namespace

// Climbs from the program's folder towards the root and returns the first folder that has the
// marker file and passes CheckMachine. For /opt/m/bin/tool it tries /opt/m/bin, then /opt/m, /opt
// and /. A bare name such as "tool" has an empty parent, so nothing is tried.
std::string MachineHoldingProgram(const std::string &program) {
  if (program.empty()) return {};
  std::filesystem::path folder = std::filesystem::path(program).parent_path();
  while (!folder.empty()) {
    std::error_code ec;
    if (std::filesystem::exists(folder / platform::kMachineMarkerFile, ec) &&
        platform::CheckMachine(folder))
      return folder.string();
    // The root's parent is the root itself, so without this break the loop would never end.
    if (folder == folder.root_path()) break;
    folder = folder.parent_path();
  }
  return {};
}

// Takes --screenshot FILE, --settle MS and --describe; every other argument goes to the window.
// The first error stops parsing. For example "--settle 250 x" gives settle_ms 250 and args {"x"}.
ToolOptions ParseToolOptions(int argc, char **argv) {
  ToolOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--screenshot" || arg == "--settle") {
      if (i + 1 >= argc) {
        options.error = arg + " needs a value";
        break;
      }
      const std::string value = argv[++i];
      if (arg == "--screenshot") {
        options.screenshot_file = value;
      } else {
        char *end = nullptr;
        const long ms = std::strtol(value.c_str(), &end, 10);
        // Rejects empty text, trailing characters such as "12a", negatives and anything above
        // 60000.
        if (value.empty() || *end != '\0' || ms < 0 || ms > 60000) {
          options.error = "--settle needs milliseconds from 0 to 60000, not '" + value + "'";
          break;
        }
        options.settle_ms = int(ms);
      }
    } else if (arg == "--describe") {
      options.describe = true;
    } else {
      options.arguments.args.push_back(arg);
    }
  }
  // The command line is the remaining arguments joined by single blanks, without quoting.
  for (const std::string &arg : options.arguments.args) {
    if (!options.arguments.command_line.empty()) options.arguments.command_line += ' ';
    options.arguments.command_line += arg;
  }
  // A screenshot run is one that will save a picture or print a description.
  options.arguments.screenshot = options.describe || !options.screenshot_file.empty();
  return options;
}

int RunToolApplication(int argc, char **argv, const ToolAppInfo &info,
                       const ToolWindowFactory &make_window) {
  const ToolOptions options = ParseToolOptions(argc, argv);
  const char *program = argc > 0 ? argv[0] : info.program.c_str();
  // A bad option is reported with exit status 2 before any QApplication exists.
  if (!options.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", program, options.error.c_str());
    return 2;
  }
  // This must come before the QApplication is built, because that is when Qt picks its platform
  // plugin.
  if (options.arguments.screenshot && !HasDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");
  // An existing K72_MACHINE is kept; only an empty one is filled from the folder holding this
  // program.
  if (qEnvironmentVariableIsEmpty("K72_MACHINE")) {
    if (std::string machine = MachineHoldingProgram(OwnFile()); !machine.empty())
      qputenv("K72_MACHINE", QByteArray::fromStdString(machine));
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromStdString(info.program));
  QApplication::setOrganizationName(QStringLiteral("VOLKENROD"));
  QApplication::setWindowIcon(info.icon.isNull() ? DefaultToolIcon() : info.icon);
  // Nobody answers boxes of a screenshot or description run: they go to standard error.
  if (!options.arguments.screenshot) InstallQtMessageBoxHandler();

  // A null window ends the run with the exit code found in the arguments.
  std::unique_ptr<QDialog> window = make_window(options.arguments);
  int status = 0;
  if (!window) {
    status = options.arguments.exit_code;
  } else if (options.arguments.screenshot) {
    window->show();
    // Events are processed for the settle time so the window is laid out and painted before it is
    // captured.
    ProcessEventsFor(options.settle_ms);
    if (!options.screenshot_file.empty() &&
        !SaveScreenshot(*window, QString::fromStdString(options.screenshot_file), 0)) {
      std::fprintf(stderr, "%s: cannot write the screenshot %s\n", program,
                   options.screenshot_file.c_str());
      status = 1;
    }
    if (options.describe) {
      const QByteArray json = DescribeWindowJson(*window);
      std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
      std::fflush(stdout);
    }
  } else {
    // An ordinary run shows the window modally; its result does not change the exit status of 0.
    window->exec();
  }
  // The window is destroyed before the handler is removed, so a box raised during its teardown is
  // still shown through Qt.
  window.reset();
  UninstallQtMessageBoxHandler();
  return status;
}

}  // namespace k72::toolwindow
