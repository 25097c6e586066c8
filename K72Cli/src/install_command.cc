// k72 machine install: installs the K-72 printer driver into the machine as the printer
// installer does: the driver's files in the system and driver folders, the driver and its
// language monitor, the setup information file that names the driver, the tools and the
// development kit below Program Files, the printers asked for, and at the end the vendor setup
// (the Start-menu shortcuts), called through the library just installed.
//
//   k72 machine install --printer "K-72 Front" --port K72-USB001 --device tcp:127.0.0.1:9100
//   k72 machine install --printer "K-72 Front" --port K72-USB001 --printer "K-72 Back" --port
//   K72-USB002
//
// Running it again brings an installation up to date: files are replaced, the driver and the
// setup information file are kept, printers that are there already stay. Everything the
// command line asks for is checked before anything changes. `k72 machine uninstall --all`
// removes the driver again.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "K72Platform/files.h"
#include "K72Platform/find_files.h"
#include "K72Platform/folders.h"
#include "K72Platform/last_error.h"
#include "K72Platform/registry.h"
#include "K72Platform/service.h"
#include "K72Platform/spooler.h"
#include "K72SDK.h"
#include "K72TB.h"
#include "commands.h"
#include "engine/file_task.h"
#include "engine/uninstall_targets.h"
#include "install_files.h"
#include "printer_setup.h"

namespace k72::cli {
namespace {

namespace fs = std::filesystem;
namespace kp = k72::platform;
namespace un = k72::uninstaller;

// The driver's version, carried by K72RC.dll (what K72Sdk_GpGetVersion reports).
constexpr std::string_view kDriverVersion = K72_DRIVER_VERSION;
// Written as ProgramFilesDir into the machine's registry by RegisterDriverAndMonitor.
constexpr std::string_view kProgramFilesDir = "C:\\Program Files";
// The subfolder used both below Program Files (tools, SDK) and below the all-users Programs menu
// (shortcuts).
constexpr std::string_view kVendorFolder = "VOLKENROD/K-72";
// The symbol RunVendorSetup looks up in K72VS.dll, and the entry the setup information file names.
constexpr const char *kVendorSetupEntry = "K72Vs_VendorSetup";

// Filled by CLI11: each vector holds its values in the order given, and order records how the
// three interleave.
struct InstallOptions {
  std::vector<std::string> printers;
  std::vector<std::string> ports;
  std::vector<std::string> devices;
  // The options in command-line order ('n' --printer, 'p' --port, 'd' --device): a --port or
  // --device belongs to the --printer before it.
  std::string order;
};

// The version as four dotted numbers ("1, 1, 8, 0" -> "1.1.8.0").
std::string DottedVersion() {
  // Keeps digits, turns each comma into a dot and drops every other character, such as the spaces.
  std::string dotted;
  for (char c : kDriverVersion) {
    if (c == ',') dotted += '.';
    if (c >= '0' && c <= '9') dotted += c;
  }
  return dotted;
}

// ---- what the command line asks for

std::vector<PrinterSetup> PrintersAsked(const InstallOptions &options) {
  // Rebuilds one PrinterSetup per --printer by walking order with one cursor per vector. For
  // example, order "npdnp" with printers {A, B}, ports {P1, P2} and devices {D} gives A on P1 with
  // D, and B on P2 without a device.
  std::vector<PrinterSetup> setups;
  size_t printers = 0, ports = 0, devices = 0;
  for (char option : options.order) {
    if (option == 'n') {
      setups.emplace_back();
      setups.back().name = options.printers.at(printers++);
      continue;
    }
    const std::string &value =
        option == 'p' ? options.ports.at(ports++) : options.devices.at(devices++);
    const char *flag = option == 'p' ? "--port" : "--device";
    // A --port or --device with no earlier --printer has no setup to join.
    if (setups.empty())
      throw CommandError(std::string(flag) + " " + Quote(value) + " comes before any --printer");
    std::string &field = option == 'p' ? setups.back().port : setups.back().device;
    // A second --port or --device after the same --printer is refused instead of overwriting the
    // first.
    if (!field.empty()) {
      throw CommandError("printer " + Quote(setups.back().name) + " has more than one " + flag);
    }
    field = value;
  }
  // Runs only after every setup is complete, so a missing port is reported even for the last
  // printer.
  std::set<std::string> names;
  for (const PrinterSetup &setup : setups) {
    if (setup.port.empty()) throw CommandError("printer " + Quote(setup.name) + " has no --port");
    CheckPrinterSetup(setup);
    // Names are compared after FoldRegistryName, so two names that fold to the same text count as
    // duplicates.
    if (!names.insert(kp::FoldRegistryName(setup.name)).second)
      throw CommandError("printer " + Quote(setup.name) + " is named twice");
  }
  return setups;
}

// ---- files

// Where a driver file of the uninstaller's list comes from: the built deliverable when the
// suite builds it, else a stand-in.
void InstallDriverFile(const un::FileEntry &entry, const fs::path &folder) {
  // Copies the built file when the suite has one for this name. Otherwise it writes a generated
  // file, except for K72VS.dll, which throws.
  const std::string name = entry.name;
  const fs::path target = folder / name;
  std::optional<fs::path> built;
  if (name == "K72SDK.dll") {
    built = LoadedFrom(reinterpret_cast<const void *>(&K72Sdk_GpGetVersion));
  } else if (name == "K72TB.dll") {
    built = LoadedFrom(reinterpret_cast<const void *>(&K72Tb_LvInit));
  } else if (name == "K72VS.dll") {
    // K72VS.dll has no fallback because RunVendorSetup loads this very file at the end of the
    // install.
    built = FindBuilt("libK72VS.so", "K72VendorSetup");
    if (!built) {
      throw CommandError(
          "cannot find the vendor-setup library libK72VS.so beside k72 "
          "(build the K72VS target, or install the suite)");
    }
  } else if (name == "K72PM.dll") {
    built = FindBuilt("K72PM", "K72PortMonitor");
  } else if (name == "K72TB2.dll") {
    built = FindBuilt("libK72TB2.so", "K72ToolBox2");
  }
  // An empty path is treated like no file found, so the generated fallback is used.
  if (built && built->empty()) built.reset();

  if (built) {
    InstallCopy(*built, target);
    std::printf("  %-12s copy of %s\n", name.c_str(), built->c_str());
  } else if (name == "K72UD.ini") {
    InstallText(target, "; K-72 driver user-interface settings\r\n[K72UD]\r\nFileVersion=" +
                            std::string(kDriverVersion) + "\r\n");
    std::printf("  %-12s settings\n", name.c_str());
  } else if (name == "K72.gpd") {
    InstallText(target, "*% K-72 printer description\r\n*GPDFileVersion: \"" + DottedVersion() +
                            "\"\r\n*ModelName: \"" + std::string(un::kDriverName) + "\"\r\n");
    std::printf("  %-12s printer description\n", name.c_str());
  } else {
    // Any other name in kDriverFiles gets InstallStandIn's file, which carries kDriverVersion.
    InstallStandIn(target, kDriverVersion);
    std::printf("  %-12s stand-in, version %s\n", name.c_str(),
                std::string(kDriverVersion).c_str());
  }
}

void InstallDriverFiles() {
  const fs::path system = kp::SystemFolder();
  const fs::path drivers = kp::PrinterDriverFolder();
  // Checked before the loop, so nothing is written when the driver folder is unknown.
  if (drivers.empty())
    throw CommandError("cannot use the machine: " + DescribeError(kp::LastError()));
  std::printf("driver files in %s and %s:\n", system.c_str(), (drivers / "3").c_str());
  // Files marked kInSystemFolder go to the system folder; all others go to the driver folder's
  // subfolder 3.
  for (const un::FileEntry &entry : un::kDriverFiles)
    InstallDriverFile(entry,
                      entry.location == un::FileTask::kInSystemFolder ? system : drivers / "3");
}

// One program the install copies into TOOLS: installed is the name it gets there, and built and
// build_folder are what FindBuilt looks for.
struct Tool {
  const char *installed;  // the name the Start-menu shortcut points at
  const char *built;
  const char *build_folder;
};

constexpr Tool kTools[] = {
    {"K72UnInstaller.exe", "K72Uninstaller", "K72Uninstaller"},
    {"K72UploadTool.exe", "K72UploadTool", "K72UploadTool"},
    {"K72PrintTerminal.exe", "K72PrintTerminal", "K72PrintTerminal"},
    {"K72SpeedTestTool.exe", "K72SpeedTestTool", "K72SpeedTestTool"},
    {"K72ExhibitionTool.exe", "K72ExhibitionTool", "K72ExhibitionTool"},
    {"K72CutterDemoTool.exe", "K72CutterDemoTool", "K72CutterDemoTool"},
};

void InstallToolsAndSdk() {
  const fs::path vendor = kp::ProgramFilesFolder() / kVendorFolder;
  std::printf("tools and development kit in %s:\n", vendor.c_str());

  // A tool or ticket file that is not built is listed as missing, not treated as an error; missing
  // SDK headers and libraries below do stop the install.
  std::string installed, missing;
  for (const Tool &tool : kTools) {
    if (std::optional<fs::path> built = FindBuilt(tool.built, tool.build_folder)) {
      InstallCopy(*built, vendor / "TOOLS" / tool.installed);
      installed += std::string(installed.empty() ? "" : ", ") + tool.installed;
    } else {
      missing += std::string(missing.empty() ? "" : ", ") + tool.installed;
    }
  }
  // The exhibition tool sends its prepared tickets from its own folder.
  for (const char *ticket : {"K72TicketNr01.prn", "K72TicketNr02.prn", "K72TicketNr03.prn"}) {
    if (std::optional<fs::path> built = FindBuilt(ticket, "K72ExhibitionTool")) {
      InstallCopy(*built, vendor / "TOOLS" / ticket);
      installed += std::string(installed.empty() ? "" : ", ") + ticket;
    } else {
      missing += std::string(missing.empty() ? "" : ", ") + ticket;
    }
  }
  std::printf("  TOOLS: %s\n", installed.empty() ? "none built" : installed.c_str());
  if (!missing.empty()) std::printf("  not built here: %s\n", missing.c_str());

  const fs::path libraries = vendor / "SDK" / "Libraries";
  struct Header {
    const char *source;
    const char *installed;
    const char *target;
  };
  // FindSource looks for source in the sources and for installed in the installation beside k72;
  // target is the path below SDK/Libraries.
  constexpr Header kHeaders[] = {
      {"K72SwDevKit/include/K72SDK.h", "include/K72SDK.h", "K72SDK.h"},
      {"K72ToolBox/include/K72TB.h", "include/K72TB.h", "K72TB.h"},
      {"K72Platform/include/K72Platform/K72Platform.h", "include/K72Platform/K72Platform.h",
       "K72Platform/K72Platform.h"},
  };
  for (const Header &header : kHeaders) {
    std::optional<fs::path> found = FindSource(header.source, header.installed);
    if (!found) {
      throw CommandError(std::string("cannot find the SDK header ") + header.target +
                         " (neither in the sources nor in the installation beside k72)");
    }
    InstallCopy(*found, libraries / header.target);
  }
  // Each library is found through one of its functions: LoadedFrom maps the function's address to
  // the file it was loaded from.
  const std::pair<const void *, const char *> kLibraries[] = {
      {reinterpret_cast<const void *>(&K72Sdk_GpGetVersion), "libK72SDK.so"},
      {reinterpret_cast<const void *>(&K72Tb_LvInit), "libK72TB.so"},
      {reinterpret_cast<const void *>(&K72Pf_GetLastError), "libK72Platform.so"},
  };
  for (const auto &[address, name] : kLibraries) {
    const fs::path loaded = LoadedFrom(address);
    if (loaded.empty()) throw CommandError(std::string("cannot find the loaded ") + name);
    InstallCopy(loaded, libraries / name);
  }
  std::printf("  SDK/Libraries: K72SDK.h, K72TB.h, K72Platform/K72Platform.h and the libraries\n");

  // The examples, where the sources are at hand.
  const fs::path examples = fs::path(K72_SOURCE_DIR) / "examples";
  std::error_code ec;
  size_t copied = 0;
  // With the error_code overloads, a missing or unreadable examples folder counts as no examples
  // instead of throwing; only regular files ending in .c are copied.
  if (fs::is_directory(examples, ec)) {
    for (const auto &entry : fs::directory_iterator(examples, ec)) {
      if (entry.path().extension() != ".c" || !entry.is_regular_file(ec)) continue;
      InstallCopy(entry.path(), vendor / "SDK" / "Examples" / entry.path().filename());
      ++copied;
    }
  }
  if (copied > 0) std::printf("  SDK/Examples: %zu example program(s)\n", copied);
}

// ---- registry

std::shared_ptr<kp::Registry> MachineRegistry() {
  std::shared_ptr<kp::Registry> reg = kp::Registry::ForMachine();
  if (!reg) throw CommandError("cannot use the machine: " + DescribeError(kp::LastError()));
  return reg;
}

// Creates the key below HKLM if needed and sets one string value. SetValue is skipped when
// CreateKey fails, and the failing step's code is reported.
void SetString(kp::Registry &reg, std::string_view path, std::string_view name,
               std::string_view text) {
  kp::RegistryKey key;
  uint32_t code = reg.CreateKey(kp::kHkeyLocalMachine, path, &key);
  if (code == 0) code = reg.SetValue(key, name, kp::RegistryValue::String(text));
  if (code != 0) {
    throw CommandError("cannot write HKLM\\" + std::string(path) + ": " + DescribeError(code));
  }
}

void RegisterDriverAndMonitor(kp::SpoolerBackend &spooler) {
  std::shared_ptr<kp::Registry> reg = MachineRegistry();
  SetString(*reg, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
            kProgramFilesDir);
  // RegisterDriver returns whether it added the driver now; false means an existing registration
  // was kept.
  const bool added = RegisterDriver(spooler, kK72DriverName);
  std::printf("%s driver '%s'\n", added ? "registered" : "kept the registered", kK72DriverName);
  // The monitor's key under kMonitorsKey names K72PM.dll as its Driver value.
  SetString(*reg, std::string(kp::kMonitorsKey) + "\\" + std::string(kp::kPortMonitorName),
            "Driver", "K72PM.dll");
  std::printf("registered language monitor '%s'\n", std::string(kp::kPortMonitorName).c_str());
}

// The machine's spooler is the port monitor: without a configured "spooler" service nothing
// would despool the printers' jobs, and the removal could not start the spooler again. One the
// machine has is kept (k72 monitor start configures it too).
void ConfigureSpooler() {
  // An existing spooler service is left as configured, whatever program it runs.
  if (std::optional<kp::ServiceConfig> config = kp::ServiceConfiguration(kp::kSpoolerService)) {
    std::printf("kept the spooler service (%s)\n", config->program.c_str());
    return;
  }
  // A failure to configure the service is printed as a note, and the install continues.
  try {
    const fs::path program = ConfigurePortMonitorService({});
    std::printf("spooler service: %s (start it with 'k72 monitor start')\n", program.c_str());
  } catch (const CommandError &error) {
    std::printf("note: no spooler service configured: %s\n", error.what());
  }
}

// ---- setup information file

std::string SetupInformation() {
  // Builds the setup text with CRLF line ends. Its file list comes from kDriverFiles, the same
  // list InstallDriverFiles writes, so the two always match.
  const std::string driver(un::kDriverName);
  std::string text;
  text += "; Setup information of the K-72 thermal printer driver\r\n";
  text += "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nProvider=%VOLKENROD%\r\n";
  text += "DriverVer=01/31/2007," + DottedVersion() + "\r\n\r\n";
  text += "[Manufacturer]\r\n%VOLKENROD%=VOLKENROD\r\n\r\n";
  text += "[VOLKENROD]\r\n\"" + driver + "\" = K72.GPD\r\n\r\n";
  text += "[K72.GPD]\r\nCopyFiles=K72_FILES\r\nDataFile=K72.gpd\r\nDriverFile=K72UD.dll\r\n";
  text += "ConfigFile=K72UI.dll\r\nLanguageMonitor=%K72_MONITOR%,K72PM.dll\r\n";
  text += "VendorSetup=K72VS.dll," + std::string(kVendorSetupEntry) + "\r\n\r\n";
  text += "[K72_FILES]\r\n";
  for (const un::FileEntry &entry : un::kDriverFiles) text += std::string(entry.name) + "\r\n";
  text += "\r\n[Strings]\r\nVOLKENROD=\"VOLKENROD\"\r\n";
  text += "K72_MONITOR=\"" + std::string(kp::kPortMonitorName) + "\"\r\n";
  return text;
}

// True when the setup file names the driver the way the uninstaller recognises it.
bool NamesDriver(const fs::path &path) {
  // getline splits at LF only, so the CR of a CRLF file is stripped before the line is matched.
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (un::SetupLineNamesDriver(line, un::kDriverName)) return true;
  }
  return false;
}

// True when FileFinder finds at least one entry for machine_path.
bool Exists(const std::string &machine_path) {
  kp::FileFinder finder;
  return finder.First(machine_path);
}

void InstallSetupInformation() {
  const fs::path inf = kp::WindowsFolder() / "inf";
  std::optional<std::string> chosen;
  kp::FileFinder finder;
  // A setup file from an earlier install that already names the driver is reused, so a rerun
  // replaces it instead of adding another.
  for (bool more = finder.First("C:\\WINDOWS\\inf\\oem*.inf"); more; more = finder.Next()) {
    if (!finder.current().is_directory && NamesDriver(finder.folder() / finder.current().name)) {
      chosen = finder.current().name;
      break;
    }
  }
  // Otherwise the lowest free number is taken, where free means neither oemN.inf nor oemN.pnf
  // exists: with oem0.inf and oem1.pnf present, n = 2 gives oem2.inf.
  for (int n = 0; !chosen; ++n) {
    const std::string name = "oem" + std::to_string(n);
    if (!Exists("C:\\WINDOWS\\inf\\" + name + ".inf") &&
        !Exists("C:\\WINDOWS\\inf\\" + name + ".pnf"))
      chosen = name + ".inf";
  }
  const std::string text = SetupInformation();
  InstallText(inf / *chosen, text);
  // The precompiled companion: the same information behind a small header.
  std::string compiled = "K72PNF";
  // The zero byte is appended as a char; inside a string literal it would end the text handed to
  // the string.
  compiled += '\0';
  compiled += '\1';
  compiled += text;
  // Swaps the three-letter extension: oem2.inf gives oem2.pnf.
  const std::string companion = chosen->substr(0, chosen->size() - 3) + "pnf";
  InstallText(inf / companion, compiled);
  std::printf("setup information file %s (with %s)\n", (inf / *chosen).c_str(), companion.c_str());
}

// ---- vendor setup

size_t CountShortcuts() {
  // Counts .desktop files anywhere below the vendor folder of the all-users Programs menu; because
  // the error_code overloads are used, a missing folder gives 0.
  size_t count = 0;
  std::error_code ec;
  const fs::path menu = kp::AllUsersProgramsFolder() / kVendorFolder;
  for (auto it = fs::recursive_directory_iterator(menu, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->path().extension() == ".desktop" && it->is_regular_file(ec)) ++count;
  }
  return count;
}

void RunVendorSetup() {
  const fs::path library = kp::SystemFolder() / "K72VS.dll";
  // Loads the copy InstallDriverFiles put into the system folder, so this must run after it.
  void *handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char *why = ::dlerror();
    throw CommandError("cannot load the vendor-setup library " + library.string() + ": " +
                       (why != nullptr ? why : "unknown error"));
  }
  using VendorSetup = void (*)(void *, void *, char *, int32_t);
  auto setup = reinterpret_cast<VendorSetup>(::dlsym(handle, kVendorSetupEntry));
  if (setup == nullptr) {
    ::dlclose(handle);
    throw CommandError(library.string() + " has no " + kVendorSetupEntry);
  }
  // An array rather than a pointer to a literal, because the entry takes a non-const char *.
  char command_line[] = "";
  setup(nullptr, nullptr, command_line, 1);
  ::dlclose(handle);
  std::printf("Start-menu shortcuts: %zu in %s\n", CountShortcuts(),
              (kp::AllUsersProgramsFolder() / kVendorFolder).c_str());
}

// ---- the command

void Install(const InstallOptions &options) {
  // Every check comes first (the machine, its spooler, the printers asked for and whether each
  // fits), so a bad command line changes nothing.
  RequireMachine();
  std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();
  if (!spooler) throw CommandError("cannot use the machine: " + DescribeError(kp::LastError()));
  const std::vector<PrinterSetup> printers = PrintersAsked(options);
  for (const PrinterSetup &printer : printers) CheckPrinterFits(*spooler, printer);

  // Driver files come first because RunVendorSetup at the end loads K72VS.dll from the system
  // folder.
  InstallDriverFiles();
  InstallToolsAndSdk();
  RegisterDriverAndMonitor(*spooler);
  ConfigureSpooler();
  InstallSetupInformation();
  for (const PrinterSetup &printer : printers) {
    const PrinterOutcome outcome = AddPrinterOnPort(*spooler, printer);
    std::printf("%s printer %s on port %s%s%s\n",
                outcome == PrinterOutcome::kAdded ? "added" : "kept the installed",
                Quote(printer.name).c_str(), Printable(printer.port).c_str(),
                printer.device.empty() ? "" : " to ", Printable(printer.device).c_str());
  }
  RunVendorSetup();
  char version[64] = "";
  // The version line is printed only when K72Sdk_GpGetVersion returns nonzero.
  if (K72Sdk_GpGetVersion(version, sizeof version) != 0)
    std::printf("driver version %s installed\n", version);
}

}  // namespace

void AddMachineInstallCommand(CLI::App &app) {
  // CLI11's get_subcommand throws when no such sub-command exists, so AddMachineCommands must have
  // run first.
  CLI::App *machine = app.get_subcommand("machine");
  CLI::App *install = machine->add_subcommand(
      "install", "Install the K-72 printer driver, its tools and the SDK, and add printers");
  auto options = std::make_shared<InstallOptions>();
  CLI::Option *printer = install->add_option("--printer", options->printers,
                                             "A printer to add (repeatable: --printer NAME "
                                             "--port PORT [--device URI] for each)");
  CLI::Option *port =
      install->add_option("--port", options->ports, "The port of the --printer before it");
  CLI::Option *device =
      install->add_option("--device", options->devices,
                          "Where the port monitor reaches the --printer before it: tcp:HOST:PORT, "
                          "serial:/dev/ttyUSB0?baud=115200, ...");
  // One value per occurrence, so each --printer, --port or --device value pairs with its own flag
  // and a stray word is not swallowed into the vector.
  for (CLI::Option *option : {printer, port, device}) option->allow_extra_args(false);
  install->callback([options, install, printer, port, device] {
    // Rebuilt in each callback from CLI11's parse_order, which lists one entry per occurrence;
    // other options map to '?' and are then erased.
    options->order.clear();
    for (const CLI::Option *option : install->parse_order())
      options->order += option == printer  ? 'n'
                        : option == port   ? 'p'
                        : option == device ? 'd'
                                           : '?';
    std::erase(options->order, '?');
    Install(*options);
  });
}

}  // namespace k72::cli
