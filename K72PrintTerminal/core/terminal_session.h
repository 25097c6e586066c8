// One terminal conversation with a printer, shared by the window and `k72 terminal`: the user
// commands and the history kept in the application profile, the held connection, sending coded
// command text and files (directly while connected, else through a worker), polling what the
// printer sends, and the log.
//
//   TerminalSession session(profile, [](K72Tb2Worker w, const std::string &p, void *params) {
//     return K72Tb2_DioDoDialogIo(nullptr, 0, w, p.c_str(), params, 0);
//   });
//   session.LoadProfile();
//   session.Connect("K-72 Receipt");
//   session.SendCommand("[1d 61 02]", "", "K-72 Receipt");
//   if (session.PollDue()) session.Poll();           // "« FROM «" lines in session.log()
//
// Connection rule: the held connection belongs to whoever runs; while an operation runs (a
// worker under the progress dialog, which may keep the caller's event loop and its timer going),
// operationRunning() is true and Poll and the direct sends leave the connection alone. The flag
// is set and cleared on the caller's thread around the runner, so no lock is needed: the timer
// that could poll runs on that same thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "K72TB2.h"
#include "command_history.h"
#include "terminal_log.h"
#include "terminal_workers.h"
#include "user_commands.h"

namespace k72::printterminal {

// Runs a worker under a progress dialog (or the terminal front end); returns its result.
using OperationRunner =
    std::function<int32_t(K72Tb2Worker worker, const std::string &printer, void *parameters)>;

// The poll period for received bytes, and how much one poll reads and waits.
inline constexpr uint32_t kPollPeriodMs = 500;
inline constexpr uint32_t kPollSize = 500;
inline constexpr uint32_t kPollTimeoutMs = 100;
inline constexpr uint32_t kDirectWriteTimeoutMs = 5000;
inline constexpr char kSoftResetCommand[] = "[1b] @";

// The terminal file's path gets this extension when it has none.
inline constexpr char kTerminalFileExtension[] = "K72Pt";

class TerminalSession {
 public:
  TerminalSession(std::filesystem::path profile, OperationRunner runner);
  // Closes the connection if one is still held.
  ~TerminalSession();
  TerminalSession(const TerminalSession &) = delete;
  TerminalSession &operator=(const TerminalSession &) = delete;

  const std::filesystem::path &profile() const { return profile_; }

  // Start-up: user commands from the profile with their defaults (all 24 written back at once)
  // and the history. Returns what could not be written.
  std::vector<std::string> LoadProfile();
  // Writes the history ("Command Lines" rewritten). Returns the problems.
  std::vector<std::string> StoreHistory() const;
  // Writes all 24 user commands. Returns the problems.
  std::vector<std::string> StoreCommands() const;

  UserCommandList &commands() { return commands_; }
  const UserCommandList &commands() const { return commands_; }
  CommandHistory &history() { return history_; }
  const CommandHistory &history() const { return history_; }
  TerminalLog &log() { return log_; }
  const TerminalLog &log() const { return log_; }

  bool connected() const { return slot_.handle != nullptr; }
  bool operationRunning() const { return operationRunning_; }

  // Called (on the caller's thread) whenever connected() changes: after connecting or
  // disconnecting, and when a lost connection was let go.
  void SetConnectionListener(std::function<void()> listener) {
    connectionListener_ = std::move(listener);
  }

  // Connects (connect worker) when not connected; a printer name is needed.
  void Connect(const std::string &printer);
  // Disconnects (disconnect worker) when connected.
  void Disconnect();

  // Sends coded command text: "» CMD  »" entry ("%s » (%s)" with a button text), then while
  // connected a direct write, else the send worker with printer. An empty command does nothing;
  // a text that does not parse is not sent and gets a "» ERR  »" entry naming the fault.
  void SendCommand(const std::string &command, const std::string &buttonText,
                   const std::string &printer);
  // The command line: trimmed; empty does nothing; else sent, then the history updated.
  // True when something was sent (or tried).
  bool SendLine(const std::string &line, const std::string &printer);
  // A print file: "» FILE »" entry, then one direct write while connected, else the send-file
  // worker with printer.
  void SendFile(const std::string &path, const std::string &printer);

  // True when connected, no operation runs and 500 ms have passed since the last poll.
  bool PollDue() const;
  // Reads up to 500 bytes (100 ms) when connected and no operation runs; logs "« FROM «".
  // A connection found gone is let go with a "» ERR  »" entry. The poll time stamp is renewed.
  void Poll();

 private:
  int32_t Run(K72Tb2Worker worker, const std::string &printer, void *parameters);
  void WriteDirect(const std::vector<uint8_t> &bytes, bool logCoded);
  void LoseConnection(const std::string &why);
  void NotifyConnection();

  std::filesystem::path profile_;
  OperationRunner runner_;
  UserCommandList commands_{};
  CommandHistory history_;
  TerminalLog log_;
  ConnectionSlot slot_;
  bool operationRunning_ = false;
  uint32_t lastPoll_ = 0;
  std::function<void()> connectionListener_;
};

// Parses coded command text into bytes. False with *why ("<reason> at position N") when it does
// not parse.
bool ParseCodedCommand(const std::string &text, std::vector<uint8_t> *bytes, std::string *why);

}  // namespace k72::printterminal
