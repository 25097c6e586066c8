// One terminal conversation: sending, polling, the held connection and the stored lists.
#include "terminal_session.h"

#include <filesystem>

#include "K72Platform/last_error.h"
#include "K72SDK.h"
#include "K72TB.h"
#include "console_text.h"

namespace k72::printterminal {
namespace {

// Runs body with the flag set, so the timer's polls leave the connection to the worker.
class RunningFlag {
 public:
  // The constructor raises the flag and the destructor lowers it, so the flag goes back to false
  // even when the runner throws. Copying is deleted so that only one object ever lowers it.
  explicit RunningFlag(bool &flag) : flag_(flag) { flag_ = true; }
  ~RunningFlag() { flag_ = false; }
  RunningFlag(const RunningFlag &) = delete;
  RunningFlag &operator=(const RunningFlag &) = delete;

 private:
  // Refers to the session's operationRunning_. The guard lives only inside Run, so it never
  // outlives that flag.
  bool &flag_;
};

}  // namespace

// Builds a K72Tb2 command object from the text, copies its raw bytes out, then releases it. bytes
// is cleared first, so a failure leaves it empty. An empty text succeeds with no bytes, which
// SendCommand treats as nothing to send.
bool ParseCodedCommand(const std::string &text, std::vector<uint8_t> *bytes, std::string *why) {
  bytes->clear();
  if (text.empty()) return true;
  CommandHandle command = K72Tb2_CmdInitCoded(text.c_str(), static_cast<uint32_t>(text.size()));
  if (command == nullptr) {
    uint32_t position = 0;
    const char *reason = nullptr;
    // The reported position is taken as zero-based, so a fault at library position 4 reads "at
    // position 5". A null or empty reason falls back to the generic text.
    K72Tb2_CmdGetLastError(&position, &reason);
    // Positions count from 1, as a person counts the characters of the line.
    *why = std::string(reason != nullptr && *reason != '\0' ? reason : "not coded command text") +
           " at position " + std::to_string(position + 1);
    return false;
  }
  const uint8_t *raw = nullptr;
  uint32_t length = 0;
  // A successful call with length 0 returns true and leaves bytes empty.
  const bool ok = K72Tb2_CmdGetRaw(command, &raw, &length) != 0;
  if (ok && length > 0) bytes->assign(raw, raw + length);
  // The command is released on both outcomes. The bytes were already copied into *bytes before
  // this call.
  K72Tb2_CmdExit(command);
  if (!ok) *why = "the text could not be converted";
  return ok;
}

TerminalSession::TerminalSession(std::filesystem::path profile, OperationRunner runner)
    : profile_(std::move(profile)), runner_(std::move(runner)) {
  // Stamps the poll clock so that PollDue measures its period from construction.
  lastPoll_ = K72Tb_LtTimGetStampMs();
}

TerminalSession::~TerminalSession() {
  // Closes the handle directly rather than through the runner, since no worker is run here.
  if (slot_.handle != nullptr) K72Sdk_PioPrinterClose(slot_.handle);
  slot_.handle = nullptr;
}

std::vector<std::string> TerminalSession::LoadProfile() {
  // Commands are read first (empty stored values take defaults) and all 24 are written back at
  // once, then the history is loaded. The returned problems come only from writing the commands.
  commands_ = LoadUserCommands(profile_);
  std::vector<std::string> problems = StoreCommands();
  history_.Load(profile_);
  return problems;
}

std::vector<std::string> TerminalSession::StoreHistory() const {
  return history_.Store(profile_);
}

std::vector<std::string> TerminalSession::StoreCommands() const {
  return WriteUserCommands(profile_, commands_);
}

// Every worker runs through here, so operationRunning_ stays true for the whole runner call,
// including any event loop the runner keeps going. Callers judge success by slot_.handle, not by
// the returned value.
int32_t TerminalSession::Run(K72Tb2Worker worker, const std::string &printer, void *parameters) {
  RunningFlag running(operationRunning_);
  return runner_(worker, printer, parameters);
}

void TerminalSession::NotifyConnection() {
  if (connectionListener_) connectionListener_();
}

void TerminalSession::Connect(const std::string &printer) {
  // ConnectWorker fills slot_ directly, so connected() afterwards tells whether the open worked.
  // lastPoll_ is renewed so that the first poll comes a full period after connecting.
  if (operationRunning_ || connected()) return;
  Run(ConnectWorker, printer, &slot_);
  lastPoll_ = K72Tb_LtTimGetStampMs();
  // The listener is called after every attempt, whether or not the open succeeded.
  NotifyConnection();
}

void TerminalSession::Disconnect() {
  if (operationRunning_ || !connected()) return;
  // No printer name is needed because the worker only closes slot_'s handle. DisconnectWorker
  // empties the slot on every path.
  Run(DisconnectWorker, "", &slot_);
  NotifyConnection();
}

void TerminalSession::SendCommand(const std::string &command, const std::string &buttonText,
                                  const std::string &printer) {
  if (command.empty() || operationRunning_) return;
  // The entry is logged before parsing, so a text that fails to parse still shows, followed by its
  // error entry.
  log_.Add(kPrefixCommand, buttonText.empty() ? command : command + " \xBB (" + buttonText + ")");
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ParseCodedCommand(command, &bytes, &why)) {
    log_.Add(kPrefixError, "not sent: " + why);
    return;
  }
  // Text that parses to no bytes ends here with only the command entry logged.
  if (bytes.empty()) return;
  // The worker path opens and closes a connection of its own, so the held one is written instead
  // while it exists.
  if (connected()) {
    WriteDirect(bytes, true);
    return;
  }
  // send points into bytes and log_, and both live until Run returns.
  SendCommandParams send{&log_, bytes.data(), static_cast<int32_t>(bytes.size())};
  Run(SendCommandWorker, printer, &send);
}

bool TerminalSession::SendLine(const std::string &line, const std::string &printer) {
  // History is updated even when the text did not parse, which is why the result means "sent or
  // tried".
  const std::string text = TrimBlanks(line);
  if (text.empty() || operationRunning_) return false;
  SendCommand(text, "", printer);
  history_.AddSent(text);
  return true;
}

void TerminalSession::SendFile(const std::string &path, const std::string &printer) {
  if (path.empty() || operationRunning_) return;
  // The log is 8-bit Windows-1252 text; the path is the file system's UTF-8.
  log_.Add(kPrefixFile, Utf8ToCp1252(path));
  if (connected()) {
    std::vector<uint8_t> data;
    // When reading fails, the file's status is checked only to pick the message: missing, not a
    // regular file, or unreadable. The error_code form keeps status() from throwing.
    if (!ReadWholeFile(path, &data)) {
      std::error_code error;
      const auto status = std::filesystem::status(path, error);
      const char *why = !std::filesystem::exists(status)            ? "there is no such file"
                        : !std::filesystem::is_regular_file(status) ? "it is not a regular file"
                                                                    : "the file cannot be read";
      log_.Add(kPrefixError, std::string("not sent: ") + why);
      return;
    }
    // An empty file logs only the file entry. File bytes are not logged as a "TO" entry.
    if (!data.empty()) WriteDirect(data, false);
    return;
  }
  // path.c_str() stays valid for the whole Run call. The worker reads the file itself.
  SendFileParams file{path.c_str()};
  Run(SendFileWorker, printer, &file);
}

// Succeeds only when the written count covers every byte within the 5 s timeout.
void TerminalSession::WriteDirect(const std::vector<uint8_t> &bytes, bool logCoded) {
  if (logCoded) log_.Add(kPrefixTo, CodedText(bytes.data(), bytes.size()));
  const int written = K72Sdk_PioPrinterWrite(
      slot_.handle, bytes.data(), static_cast<uint32_t>(bytes.size()), kDirectWriteTimeoutMs);
  if (written >= 0 && static_cast<size_t>(written) >= bytes.size()) return;
  // A write that failed: either the monitor's connection is gone (its pipe refuses even the
  // short read-clear request) or the printer did not take the bytes in time.
  if (written < 0 || K72Sdk_PioPrinterReadClear(slot_.handle) == 0) {
    LoseConnection("not sent: the connection to the printer is gone");
    return;
  }
  log_.Add(kPrefixError, "not sent: the printer took " + std::to_string(written < 0 ? 0 : written) +
                             " of " + std::to_string(bytes.size()) + " bytes within " +
                             std::to_string(kDirectWriteTimeoutMs / 1000) + " s");
}

bool TerminalSession::PollDue() const {
  // K72Tb_LtTimIsTimeOutMs compares lastPoll_ against the 500 ms period.
  return connected() && !operationRunning_ && K72Tb_LtTimIsTimeOutMs(lastPoll_, kPollPeriodMs) != 0;
}

void TerminalSession::Poll() {
  if (!connected() || operationRunning_) return;
  uint8_t buffer[kPollSize];
  // Waits up to 100 ms. The stamp is renewed after the read, so the next period counts from its
  // end. A read of zero bytes logs nothing and keeps the connection.
  const int got = K72Sdk_PioPrinterRead(slot_.handle, buffer, kPollSize, kPollTimeoutMs);
  lastPoll_ = K72Tb_LtTimGetStampMs();
  if (got > 0) {
    log_.Add(kPrefixFrom, CodedText(buffer, static_cast<size_t>(got)));
  } else if (got < 0) {
    // The request could not even be sent: the monitor's end of the connection is gone.
    LoseConnection("the connection to the printer is gone (monitor stopped or printer removed)");
  }
}

void TerminalSession::LoseConnection(const std::string &why) {
  log_.Add(kPrefixError, why + "; printer disconnected");
  // The slot is cleared before the listener runs, so connected() already reads false there.
  K72Sdk_PioPrinterClose(slot_.handle);
  slot_.handle = nullptr;
  NotifyConnection();
}

}  // namespace k72::printterminal
