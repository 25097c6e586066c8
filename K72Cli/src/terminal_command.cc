// k72 terminal PRINTER: the print terminal on a text console, for a technician without a
// display. The same session as the window (user commands, history and the application profile
// shared with it, the same workers under the terminal progress front end):
//
//   $ k72 terminal "K-72 Receipt"
//   k72 terminal> [1d 61 16]
//   12:00:01 » CMD  » [1d 61 16]
//   12:00:01 » TO   » [1D 61 16]
//   12:00:01 « FROM « [80 00 19 00]
//   k72 terminal> :file ticket.prn
//   k72 terminal> :quit
//
// Input lines are coded command text, or ":" commands (:help lists them). On a terminal the
// prompt has line editing and history (libedit), and what the printer sends every 500 ms is
// printed above the line being typed. Piped input is read line by line; at its end the terminal
// looks once more for an answer, disconnects and stores the history.
#include <editline/readline.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "K72Platform/profile.h"
#include "K72TB.h"
#include "K72TB2.h"
#include "commands.h"
#include "console_text.h"
#include "terminal_session.h"

namespace k72::cli {
namespace {

namespace pt = k72::printterminal;

constexpr char kPrompt[] = "k72 terminal> ";
constexpr char kHelp[] =
    "Type coded command text to send it: hex bytes in brackets, \"quoted text\", \\n after a\n"
    "text for a line feed, a bare character after a blank ([1b] @). Commands:\n"
    "  :commands        the 24 user commands with their numbers\n"
    "  :N, :run N       send user command N (1 to 24)\n"
    "  :file PATH       send a print file unchanged\n"
    "  :reset           soft reset of the printer ([1b] @)\n"
    "  :history         the command lines sent, newest first\n"
    "  :wait MS         wait MS milliseconds for what the printer sends\n"
    "  :connect         connect again (after the connection was lost or closed)\n"
    "  :disconnect      close the connection (each command then opens its own)\n"
    "  :help            this text\n"
    "  :quit            end (also Ctrl-D or Ctrl-C)\n";

volatile sig_atomic_t g_interrupted = 0;
// Ctrl-D typed on an empty line (the line editor's callback mode does not report it).
bool g_end_of_input = false;

int ReadTypedChar(FILE *) {
  unsigned char c = 0;
  const ssize_t got = ::read(STDIN_FILENO, &c, 1);
  if (got <= 0) {
    g_end_of_input = true;
    return EOF;
  }
  if (c == 0x04 && rl_end == 0) g_end_of_input = true;
  return c;
}

void OnInterrupt(int) {
  g_interrupted = 1;
}

class TerminalConsole;
TerminalConsole *g_console = nullptr;

class TerminalConsole {
 public:
  TerminalConsole(std::string printer, bool interactive)
      : printer_(std::move(printer)),
        interactive_(interactive),
        session_(platform::ApplicationProfilePath("K72PrintTerminal"),
                 [](K72Tb2Worker worker, const std::string &name, void *parameters) {
                   return K72Tb2_DioDoDialogIo(nullptr, 0, worker, name.c_str(), parameters, 0);
                 }) {
    // Lines may come from a worker's thread: they wait for the main loop to print them.
    session_.log().SetListener([this](const std::string &, const std::string &line) {
      if (!line.empty()) Print(pt::Cp1252ToUtf8(line) + "\n");
    });
  }
  ~TerminalConsole() { session_.log().SetListener(nullptr); }

  int Run() {
    Warn(session_.LoadProfile());
    session_.Connect(printer_);
    if (!session_.connected())
      throw CommandError("could not connect to " + Quote(printer_) +
                         " (is the port monitor running? 'k72 monitor status')");
    Print("connected to " + Quote(printer_) + "; type coded command text, :help for help\n");
    Flush();
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    sigaction(SIGINT, &action, &previous);
    if (interactive_) StartLineEditor();
    Loop();
    if (interactive_) {
      rl_callback_handler_remove();
      editing_ = false;
      std::fputs("\n", stdout);
    }
    sigaction(SIGINT, &previous, nullptr);
    Flush();
    session_.Disconnect();
    Flush();
    Warn(session_.StoreHistory());
    return 0;
  }

  // The line editor's handler: a line typed, or null at Ctrl-D.
  void OnEditedLine(char *line) {
    // The editor has let go of the line until the handler returns (then it shows the prompt).
    editing_ = false;
    handling_ = true;
    if (line == nullptr) {
      quit_ = true;
    } else {
      if (*line != '\0') add_history(line);
      Handle(line);
    }
    std::free(line);
    handling_ = false;
    lineHandled_ = true;
  }

 private:
  void StartLineEditor() {
    // Oldest first, so that the newest line is the first one Up brings back.
    const std::vector<std::string> &lines = session_.history().lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      add_history(pt::Cp1252ToUtf8(*it).c_str());
    rl_getc_function = ReadTypedChar;
    InstallLineEditor();
  }

  void InstallLineEditor() {
    rl_callback_handler_install(kPrompt, [](char *line) { g_console->OnEditedLine(line); });
    editing_ = true;
  }

  void Loop() {
    while (!quit_ && !g_interrupted) {
      Flush();
      pollfd input{STDIN_FILENO, POLLIN, 0};
      const int ready = ::poll(&input, 1, session_.connected() ? 50 : 500);
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0) {
        if (interactive_) {
          rl_callback_read_char();
          quit_ = quit_ || g_end_of_input;
          // The editor leaves its character-at-a-time mode for the handler and does not go
          // back to it: installing the handler again does, with an empty line and the prompt.
          if (lineHandled_ && !quit_) InstallLineEditor();
          lineHandled_ = false;
        } else {
          ReadPlain();
        }
      }
      if (session_.PollDue()) session_.Poll();
    }
    if (!interactive_ && !g_interrupted && session_.connected()) {
      // The answer to the last line may still be on its way.
      Wait(pt::kPollPeriodMs + pt::kPollTimeoutMs);
    }
  }

  // Piped input: whole lines; the end of input ends the terminal.
  void ReadPlain() {
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      if (!pending_.empty()) Handle(pending_);
      pending_.clear();
      quit_ = true;
      return;
    }
    pending_.append(buffer, static_cast<size_t>(got));
    for (size_t end; !quit_ && (end = pending_.find('\n')) != std::string::npos;) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Handle(line);
    }
  }

  void Handle(const std::string &typed) {
    const std::string line = pt::TrimBlanks(typed);
    if (line.empty()) return;
    if (line.front() == ':') {
      // Commands keep the typed bytes: a path is the file system's, not the printer's text.
      Command(line.substr(1));
    } else {
      session_.SendLine(pt::Utf8ToCp1252(line), printer_);
    }
    Flush();
  }

  void Command(const std::string &text) {
    const size_t blank = text.find_first_of(" \t");
    const std::string name = text.substr(0, blank);
    const std::string argument =
        blank == std::string::npos ? "" : pt::TrimBlanks(text.substr(blank));
    if (name == "quit" || name == "q" || name == "exit") {
      quit_ = true;
    } else if (name == "help") {
      Print(kHelp);
    } else if (name == "commands") {
      ListCommands();
    } else if (name == "run" || (!name.empty() && IsNumber(name))) {
      RunUserCommand(name == "run" ? argument : name);
    } else if (name == "file") {
      if (argument.empty()) {
        Print("usage: :file PATH\n");
      } else {
        session_.SendFile(argument, printer_);
      }
    } else if (name == "reset") {
      session_.SendCommand(pt::kSoftResetCommand, "", printer_);
    } else if (name == "history") {
      const std::vector<std::string> &lines = session_.history().lines();
      if (lines.empty()) Print("no command lines yet\n");
      for (size_t i = 0; i < lines.size(); ++i)
        Print(std::to_string(i + 1) + "  " + pt::Cp1252ToUtf8(lines[i]) + "\n");
    } else if (name == "wait") {
      Wait(IsNumber(argument) && argument.size() < 7 ? std::stoul(argument) : 0);
    } else if (name == "connect") {
      if (session_.connected()) {
        Print("already connected\n");
      } else {
        session_.Connect(printer_);
        Print(session_.connected() ? "connected\n" : "could not connect\n");
      }
    } else if (name == "disconnect") {
      session_.Disconnect();
      Print("disconnected: each command opens its own connection; :connect to connect again\n");
    } else {
      Print("unknown command :" + Printable(name) + " (:help lists them)\n");
    }
  }

  static bool IsNumber(const std::string &text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  }

  void ListCommands() {
    for (int i = 0; i < pt::kCommandCount; ++i) {
      const pt::UserCommand &entry = session_.commands()[static_cast<size_t>(i)];
      char number[48];
      std::snprintf(number, sizeof number, "%2d  row %d col %d  ", i + 1, i / 8 + 1, i % 8 + 1);
      Print(std::string(number) +
            (entry.buttonText.empty() && entry.command.empty()
                 ? "(empty)"
                 : pt::Cp1252ToUtf8(entry.buttonText) + "  " + pt::Cp1252ToUtf8(entry.command)) +
            "\n");
    }
  }

  void RunUserCommand(const std::string &number) {
    const unsigned long n = IsNumber(number) && number.size() < 4 ? std::stoul(number) : 0;
    if (n < 1 || n > static_cast<unsigned long>(pt::kCommandCount)) {
      Print("user commands are numbered 1 to 24 (:commands lists them)\n");
      return;
    }
    const pt::UserCommand &entry = session_.commands()[n - 1];
    if (entry.command.empty()) {
      Print("user command " + std::to_string(n) + " has no command\n");
      return;
    }
    session_.SendCommand(entry.command, entry.buttonText, printer_);
  }

  // Waits milliseconds, polling the printer as the loop does.
  void Wait(uint32_t milliseconds) {
    const uint32_t start = K72Tb_LtTimGetStampMs();
    while (!g_interrupted && K72Tb_LtTimIsTimeOutMs(start, milliseconds) == 0) {
      if (session_.PollDue()) session_.Poll();
      Flush();
      ::poll(nullptr, 0, 20);
    }
  }

  void Print(const std::string &text) {
    std::lock_guard lock(mutex_);
    queued_ += text;
  }

  // Prints what waits, above the line being edited.
  void Flush() {
    std::string text;
    {
      std::lock_guard lock(mutex_);
      text.swap(queued_);
    }
    if (text.empty()) return;
    // The prompt (drawn, or half drawn while a line is handled) gives way to the text.
    const bool redraw = interactive_ && editing_;
    if (redraw || (interactive_ && handling_)) std::fputs("\r\x1b[K", stdout);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    if (redraw) rl_forced_update_display();
  }

  void Warn(const std::vector<std::string> &problems) {
    for (const std::string &problem : problems)
      std::fprintf(stderr, "k72: warning: %s\n", problem.c_str());
  }

  std::string printer_;
  bool interactive_;
  pt::TerminalSession session_;
  std::mutex mutex_;
  std::string queued_;
  std::string pending_;
  bool quit_ = false;
  bool editing_ = false;   // the line editor shows its prompt and line
  bool handling_ = false;  // a typed line is being handled
  bool lineHandled_ = false;
};

}  // namespace

void AddTerminalCommand(CLI::App &app) {
  auto printer = std::make_shared<std::string>();
  CLI::App *terminal = app.add_subcommand(
      "terminal",
      "The print terminal: send coded command text and files, see what the printer answers");
  terminal->add_option("PRINTER", *printer, "A K-72 printer of the machine")->required();
  terminal->footer(
      "Lines typed are coded command text ([1d 61 16], \"text\"\\n, [1b] @); :help in the\n"
      "terminal lists its commands (:commands, :N, :file PATH, :history, :quit). The user\n"
      "commands and the history are those of the print terminal window.");
  terminal->callback([printer] {
    RequireMachine();
    const bool interactive = ::isatty(STDIN_FILENO) != 0;
    TerminalConsole console(*printer, interactive);
    g_console = &console;
    const int code = console.Run();
    g_console = nullptr;
    if (code != 0) throw ExitWith(code);
  });
}

}  // namespace k72::cli
