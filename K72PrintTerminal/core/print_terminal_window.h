// The print terminal's window behaviour, without Qt: the 24 user commands and their grid, the
// command line and its history, the printer selection, connecting and disconnecting, sending
// (directly while connected, else under the progress dialog), polling what the printer sends,
// the log, the command list editor, terminal files and sending print files. The dialog forwards
// its events here and applies the view calls (print_terminal_view.h).
//
//   PrintTerminalWindow window(dialog, k72::platform::ApplicationProfilePath("K72PrintTerminal"));
//   window.Open();                        // grid captions, history, printers, refresh
//   every 100 ms: window.OnTimer();       // polls the printer every 500 ms while connected
//   on a click:   window.OnButton(kIdSend);
//   list 1015 changed: window.OnPrinterSelectionChanged();
//   on close:     window.Close();         // history and the selected printer to the profile
//
// The constructor reads the profile (user commands with their defaults, written back at once;
// history; the selected printer). The window's title is the dialog's job.
//
// For the dialog's author: OnTimer may be called while a progress dialog runs (its nested event
// loop delivers the timer); it then does nothing, so the worker has the connection to itself.
// OnButton is ignored the same way while an operation runs.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "print_terminal_view.h"
#include "terminal_session.h"
#include "user_commands.h"

namespace k72::printterminal {

// What the window needs from the machine; the defaults use the SDK.
struct PrintTerminalServices {
  // The K-72 printers in the order the enumeration delivers them.
  std::function<std::vector<std::string>()> listPrinters;
};
PrintTerminalServices MachineServices();

class PrintTerminalWindow {
 public:
  PrintTerminalWindow(PrintTerminalView &view, std::filesystem::path profile,
                      PrintTerminalServices services = MachineServices());
  // Closes a connection that is still open (the monitor then serves other clients again).
  ~PrintTerminalWindow();
  PrintTerminalWindow(const PrintTerminalWindow &) = delete;
  PrintTerminalWindow &operator=(const PrintTerminalWindow &) = delete;

  // The window opens: file paths emptied, grid captions, command line items, refresh, printer
  // list filled and selected, refresh.
  void Open();
  // A selection change in the printer list (1015).
  void OnPrinterSelectionChanged();
  // A click on a button: grid buttons, SEND, CLEAR, CONNECT, soft reset, load, save, send file,
  // edit commands. Exit (6) is the dialog's own (it closes and then calls Close()).
  void OnButton(int id);
  // A tick of the 100 ms timer.
  void OnTimer();
  // The window closes: "Command Lines" rewritten from the history, "Printer"/"Selected" set.
  void Close();

  // Re-reads and applies the enabling rules and texts (after connect, disconnect, a lost line).
  void Refresh();

  bool connected() const { return session_->connected(); }
  bool operationRunning() const { return session_->operationRunning(); }
  const UserCommandList &commands() const { return session_->commands(); }
  const std::vector<std::string> &history() const { return session_->history().lines(); }
  std::string logText() const { return session_->log().Text(); }
  const std::optional<std::string> &selectedPrinter() const { return selectedPrinter_; }
  const std::string &terminalFilePath() const { return terminalFilePath_; }
  const std::string &sendFilePath() const { return sendFilePath_; }
  TerminalSession &session() { return *session_; }

 private:
  void SetGridCaptions();
  void FillCommandLineItems();
  void FillPrinterList();
  void ReadPrinterSelection();
  void SendCommandLine();
  void SendGridCommand(int index);
  void ToggleConnection();
  void EditCommands();
  void SaveToFile();
  void LoadFromFile();
  void SendFile();
  void Report(const std::vector<std::string> &problems);

  PrintTerminalView &view_;
  std::filesystem::path profile_;
  PrintTerminalServices services_;
  std::unique_ptr<TerminalSession> session_;
  std::vector<std::string> printers_;
  std::optional<std::string> selectedPrinter_;
  std::string terminalFilePath_;
  std::string sendFilePath_;
  std::vector<std::string> startupProblems_;  // shown once the window is open
};

}  // namespace k72::printterminal
