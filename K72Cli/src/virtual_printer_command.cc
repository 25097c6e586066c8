// k72 virtual-printer start|stop|status|address: a virtual K-72 printer (K72VirtualPrinter) for
// the machine, running in the background. Its files live in the machine's virtual-printer/
// folder: the flash image (kept from one start to the next), the journal of decoded commands,
// the control socket and the program's output; "state" records where it listens and its pid,
// "last-device" where it listened before it was stopped.
// Every ticket it cuts becomes a PNG in its ticket folder (virtual-printer/tickets, or --output).
//
//   k72 virtual-printer start                       # tcp:127.0.0.1:<a free port>, or the
//                                                   # address it had before while that is free
//   k72 virtual-printer start --output ~/tickets    # the pictures of the tickets go there
//   k72 virtual-printer start --pty /tmp/k72-line   # a pseudo-terminal, opened as pty:PATH
//   k72 printer add "K-72 Receipt" --port K72PORT1 --device "$(k72 virtual-printer address)"
//   k72 virtual-printer stop
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "K72Platform/machine.h"
#include "K72Platform/tick.h"
#include "commands.h"
#include "program_path.h"
#include "virtual_printer_control.h"

#ifndef K72_VP_BUILD_PATH
#define K72_VP_BUILD_PATH ""
#endif

namespace k72::cli {
namespace {

namespace kp = k72::platform;
namespace fs = std::filesystem;

constexpr char kFolder[] = "virtual-printer";
constexpr uint32_t kReadyWaitMs = 10000;
constexpr uint32_t kStopWaitMs = 5000;

struct StartOptions {
  std::string listen;
  std::string pty;
  std::string output;
  double speed = 0;
  unsigned firmware_version = 0;
};

fs::path Folder() {
  return kp::MachinePath(kp::MachineRoot(), kFolder);
}

// Field 22 of /proc/PID/stat: when the process started; 0 when it does not run (or is a zombie).
uint64_t StartTime(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (pid <= 0 || !std::getline(in, text)) return 0;
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] == 'Z') return 0;
  size_t at = paren + 2;
  for (int field = 3; field < 22 && at != std::string::npos; ++field) at = text.find(' ', at) + 1;
  return at == 0 ? 0 : std::strtoull(text.c_str() + at, nullptr, 10);
}

// The recorded printer: key=value lines (pid, start, device, control, journal, flash).
using Record = std::map<std::string, std::string>;

std::optional<Record> ReadRecord() {
  std::ifstream in(Folder() / "state");
  if (!in) return std::nullopt;
  Record record;
  for (std::string line; std::getline(in, line);) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) record[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return record;
}

// The recorded printer's pid while that very process still runs (a reused pid is not it).
std::optional<int> RunningPid(const Record &record) {
  const int pid = std::atoi(record.count("pid") ? record.at("pid").c_str() : "0");
  const uint64_t start =
      std::strtoull(record.count("start") ? record.at("start").c_str() : "0", nullptr, 10);
  if (pid <= 0 || start == 0 || StartTime(pid) != start) return std::nullopt;
  return pid;
}

std::string ReadText(const fs::path &path) {
  std::ifstream in(path);
  std::string text;
  for (std::string line; std::getline(in, line);) text += line + "\n";
  return text;
}

// A started printer: its pid and its start-up lines.
struct Launched {
  pid_t pid = -1;
  std::string text;
};

// Starts the printer program with args, its output into output, and waits until it is ready.
Launched Launch(std::vector<std::string> args, const fs::path &output) {
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || null < 0) throw CommandError("cannot write " + output.string());
  const pid_t pid = ::fork();
  if (pid < 0) throw CommandError("cannot start a process");
  if (pid == 0) {
    // Its own session: the printer stays when the terminal that started it goes.
    ::setsid();
    ::dup2(null, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(null);

  // Its start-up lines tell where it listens; "ready" says it serves.
  const uint32_t start = kp::TickCount();
  for (;;) {
    std::string text = ReadText(output);
    if (text.find("ready\n") != std::string::npos) return {pid, text};
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      throw CommandError("the virtual printer did not start:\n" + text);
    if (kp::TickCount() - start > kReadyWaitMs) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      throw CommandError("the virtual printer did not get ready within 10 s:\n" + text);
    }
    kp::SleepMs(10);
  }
}

void Start(const StartOptions &options) {
  RequireMachine();
  if (!options.listen.empty() && !options.pty.empty())
    throw CommandError("give --listen or --pty, not both");
  const std::optional<Record> old = ReadRecord();
  if (old && RunningPid(*old))
    throw CommandError("a virtual printer runs for this machine already (pid " + old->at("pid") +
                       ", " + Printable(old->at("device")) +
                       "); stop it with 'k72 virtual-printer stop'");
  const fs::path program = FindProgram("K72VirtualPrinter", "K72VirtualPrinter", K72_VP_BUILD_PATH);
  if (program.empty())
    throw CommandError(
        ProgramSearchText("K72VirtualPrinter", "K72VirtualPrinter", K72_VP_BUILD_PATH));

  const fs::path folder = Folder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!ec) fs::permissions(folder, fs::perms::owner_all, ec);
  if (ec) throw CommandError("cannot make " + folder.string() + ": " + ec.message());
  const fs::path control = folder / "control.sock";
  const fs::path output = folder / "output.log";
  fs::remove(control, ec);  // left by a printer that was killed
  // The printer runs in its own session but in this folder: a relative --output means here.
  const fs::path tickets =
      options.output.empty() ? folder / "tickets" : fs::absolute(options.output, ec);
  if (ec) throw CommandError("cannot use " + options.output + ": " + ec.message());

  const auto args_for = [&](const std::string &listen) {
    std::vector<std::string> args = {program.string()};
    if (!options.pty.empty()) {
      args.insert(args.end(), {"--pty", options.pty});
    } else {
      args.insert(args.end(), {"--listen", listen});
    }
    args.insert(args.end(), {"--control", "unix:" + control.string(), "--journal",
                             (folder / "journal.log").string(), "--flash",
                             (folder / "flash.bin").string(), "--output", tickets.string()});
    if (options.speed > 0) args.insert(args.end(), {"--speed", std::to_string(options.speed)});
    if (options.firmware_version != 0)
      args.insert(args.end(), {"--firmware-version", std::to_string(options.firmware_version)});
    return args;
  };
  // Started again without --listen, the printer takes the address it had, so that the printers
  // added on it keep working; a free port when that one is taken now.
  constexpr char kAnyPort[] = "tcp:127.0.0.1:0";
  std::string former;
  if (old && old->count("device")) {
    former = old->at("device");  // a printer that was killed
  } else {
    std::ifstream last(folder / "last-device");
    std::getline(last, former);
  }
  const bool again = options.listen.empty() && options.pty.empty() && former.rfind("tcp:", 0) == 0;
  const std::string address = !options.listen.empty() ? options.listen : again ? former : kAnyPort;
  Launched launched;
  try {
    launched = Launch(args_for(address), output);
  } catch (const CommandError &) {
    if (!again) throw;
    launched = Launch(args_for(kAnyPort), output);
  }
  const pid_t pid = launched.pid;
  const std::string &text = launched.text;
  std::string device;
  const size_t listen = text.find("listen ");
  const size_t pty = text.find("pty ");
  if (listen != std::string::npos) {
    device = text.substr(listen + 7, text.find('\n', listen) - listen - 7);
  } else if (pty != std::string::npos) {
    const std::string line = text.substr(pty + 4, text.find('\n', pty) - pty - 4);
    device = "pty:" + line.substr(0, line.find(' '));
  }
  std::ofstream record(folder / "state", std::ios::trunc);
  record << "pid=" << pid << "\nstart=" << StartTime(pid) << "\ndevice=" << device
         << "\ncontrol=" << control.string() << "\njournal=" << (folder / "journal.log").string()
         << "\nflash=" << (folder / "flash.bin").string() << "\ntickets=" << tickets.string()
         << "\n";
  record.close();
  fs::permissions(folder / "state", fs::perms::owner_read | fs::perms::owner_write, ec);
  if (!record) throw CommandError("cannot write " + (folder / "state").string());
  std::printf("virtual printer running (pid %d) at %s\n", static_cast<int>(pid), device.c_str());
  if (again && device != former)
    std::printf("  its former address %s is taken now: printers added on it need --device %s\n",
                Printable(former).c_str(), device.c_str());
  std::printf("  journal  %s\n  control  unix:%s\n  tickets  %s\n",
              (folder / "journal.log").c_str(), control.c_str(), tickets.c_str());
  std::printf("  add a printer on it: k72 printer add NAME --port PORT --device %s\n",
              device.c_str());
}

void Stop() {
  RequireMachine();
  const std::optional<Record> record = ReadRecord();
  const std::optional<int> pid = record ? RunningPid(*record) : std::nullopt;
  if (!pid) {
    std::printf("no virtual printer runs for this machine\n");
    std::error_code ec;
    fs::remove(Folder() / "state", ec);
    return;
  }
  const uint64_t start = StartTime(*pid);
  ::kill(*pid, SIGTERM);
  const uint32_t asked = kp::TickCount();
  while (StartTime(*pid) == start && kp::TickCount() - asked < kStopWaitMs) kp::SleepMs(10);
  if (StartTime(*pid) == start) {
    ::kill(*pid, SIGKILL);
    std::printf("the virtual printer did not stop within 5 s: killed\n");
  }
  // The address is kept for the next start (printers added on it go on working then).
  std::error_code ec;
  if (record->count("device")) {
    std::ofstream(Folder() / "last-device", std::ios::trunc) << record->at("device") << "\n";
    fs::permissions(Folder() / "last-device", fs::perms::owner_read | fs::perms::owner_write, ec);
  }
  fs::remove(Folder() / "state", ec);
  std::printf("virtual printer stopped (pid %d)\n", *pid);
}

void Status() {
  RequireMachine();
  const std::optional<Record> record = ReadRecord();
  const std::optional<int> pid = record ? RunningPid(*record) : std::nullopt;
  if (!pid) {
    std::printf(
        "no virtual printer runs for this machine (start one: k72 virtual-printer start)\n");
    return;
  }
  std::printf("virtual printer running (pid %d) at %s\n  journal  %s\n  control  unix:%s\n", *pid,
              record->at("device").c_str(), record->at("journal").c_str(),
              record->at("control").c_str());
  if (record->count("tickets")) std::printf("  tickets  %s\n", record->at("tickets").c_str());
}

void Address() {
  RequireMachine();
  const std::optional<Record> record = ReadRecord();
  if (!record || !RunningPid(*record))
    throw CommandError(
        "no virtual printer runs for this machine (start one: k72 virtual-printer start)");
  std::printf("%s\n", record->at("device").c_str());
}

// One control command to the running printer; its "ok ..." reply, or CommandError with its
// "error ..." reply.
std::string AskRunningPrinter(const std::string &command) {
  RequireMachine();
  const std::optional<Record> record = ReadRecord();
  if (!record || !RunningPid(*record) || !record->count("control"))
    throw CommandError(
        "no virtual printer runs for this machine (start one: k72 virtual-printer start)");
  const std::string reply = AskVirtualPrinter(record->at("control"), command);
  if (reply.rfind("ok", 0) != 0) throw CommandError("the virtual printer refused: " + reply);
  return reply;
}

// set paper-out|paper-low|cover-open on|off
void SetCondition(const std::string &condition, const std::string &state) {
  const std::string command = condition == "cover-open"
                                  ? "set cover " + std::string(state == "on" ? "open" : "closed")
                                  : "set " + condition + " " + state;
  std::printf("%s\n", AskRunningPrinter(command).c_str());
}

// The ticket being printed so far as a PNG: FILE (made absolute, the printer runs elsewhere) or
// current-ticket.png in the ticket folder.
void Picture(const std::string &file) {
  std::error_code ec;
  const std::string path = file.empty() ? "" : fs::absolute(file, ec).string();
  const std::string reply = AskRunningPrinter(path.empty() ? "picture" : "picture " + path);
  std::printf("%s\n", reply.substr(3).c_str());
}

}  // namespace

void AddVirtualPrinterCommands(CLI::App &app) {
  CLI::App *group = app.add_subcommand(
      "virtual-printer", "Run a virtual K-72 printer for the machine in the background");
  group->require_subcommand(1);

  CLI::App *start = group->add_subcommand("start", "Start the virtual printer");
  auto options = std::make_shared<StartOptions>();
  start->add_option("--listen", options->listen,
                    "Listen on tcp:HOST:PORT (default: the address it had before while that "
                    "is free, else tcp:127.0.0.1:0, a free port)");
  start->add_option("--pty", options->pty,
                    "Make a pseudo-terminal with the symlink PATH instead (device pty:PATH)");
  start->add_option("--output", options->output,
                    "Write every ticket as a PNG into DIR (default: the machine's "
                    "virtual-printer/tickets)");
  start->add_option("--speed", options->speed, "Paper speed in mm/s, 0 (no waiting) to 1000")
      ->check(CLI::Range(0.0, 1000.0));
  start
      ->add_option("--firmware-version", options->firmware_version,
                   "Version code of the firmware a new flash holds (1000 to 9999; default 3000)")
      ->check(CLI::Range(1000u, 9999u));
  start->callback([options] { Start(*options); });

  group->add_subcommand("stop", "Stop the virtual printer")->callback([] { Stop(); });
  group->add_subcommand("status", "Show whether it runs, where, and its files")->callback([] {
    Status();
  });
  group->add_subcommand("address", "Print its device (tcp:HOST:PORT or pty:PATH) for --device")
      ->callback([] { Address(); });

  CLI::App *set = group->add_subcommand("set", "Set a condition of the running printer");
  auto condition = std::make_shared<std::string>();
  auto state = std::make_shared<std::string>();
  set->add_option("CONDITION", *condition, "paper-out, paper-low or cover-open")
      ->required()
      ->check(CLI::IsMember({"paper-out", "paper-low", "cover-open"}));
  set->add_option("STATE", *state, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
  set->callback([=] { SetCondition(*condition, *state); });

  CLI::App *picture = group->add_subcommand(
      "picture",
      "Write the ticket being printed so far as a PNG (default: current-ticket.png in "
      "the ticket folder)");
  auto picture_file = std::make_shared<std::string>();
  picture->add_option("FILE", *picture_file, "The PNG file to write");
  picture->callback([=] { Picture(*picture_file); });
}

}  // namespace k72::cli
