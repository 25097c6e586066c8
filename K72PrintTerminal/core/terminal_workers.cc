// The print terminal's workers.
#include "terminal_workers.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "terminal_log.h"

namespace k72::printterminal {
namespace {

// Open and single-command writes allow 5 s and a file write allows 30 s. An answer is one read of
// up to 500 bytes within 100 ms. kPollMs is the sleep step of every wait below.
constexpr uint32_t kOpenTimeoutMs = 5000;
constexpr uint32_t kSendTimeoutMs = 5000;
constexpr uint32_t kSendFileTimeoutMs = 30000;
constexpr uint32_t kAnswerSize = 500;
constexpr uint32_t kAnswerTimeoutMs = 100;
constexpr uint32_t kPollMs = 50;
constexpr char kInvalidParameters[] = "ERROR\nINVALID PARAMETERS IN THREAD";
constexpr char kOpenError[] = "ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER";
constexpr char kCloseError[] = "ERROR\nCOULD NOT CLOSE CONNECTION TO PRINTER";

// Has no time limit: it checks the stop request every 50 ms until it is set.
void WaitForStop(DialogIoContext *io) {
  while (!K72Tb2_DioIsStopRequested(io)) K72Tb2_DioSleep(kPollMs);
}

// Waits milliseconds, returning early once the stop request is set.
void WaitOrStop(DialogIoContext *io, uint32_t milliseconds) {
  // Sleeps in 50 ms steps and checks the stop request before each one. A length that is not a
  // multiple of 50 rounds up: 70 gives two sleeps, about 100 ms.
  for (uint32_t waited = 0; waited < milliseconds && !K72Tb2_DioIsStopRequested(io);
       waited += kPollMs)
    K72Tb2_DioSleep(kPollMs);
}

// Uses the same steps but ignores the stop request, so a cancelled text stays visible for the full
// time even though stop is already set.
void WaitFull(uint32_t milliseconds) {
  for (uint32_t waited = 0; waited < milliseconds; waited += kPollMs) K72Tb2_DioSleep(kPollMs);
}

// Completion: the completed text, up to 1000 ms, completed, return value 1, wait for the stop.
void Succeed(DialogIoContext *io, const char *completed) {
  // Only this path sets return value 1. Errors and cancels keep the 2 set at the start of each
  // operation.
  K72Tb2_DioSetDlgStatusTxt(io, completed);
  WaitOrStop(io, 1000);
  K72Tb2_DioThreadIsCompleted(io);
  K72Tb2_DioSetDlgReturnVal(io, 1);
  WaitForStop(io);
}

// Reports the error and waits; no title or phases are set first.
void RefuseParameters(DialogIoContext *io) {
  K72Tb2_DioThreadHasError(io, kInvalidParameters);
  WaitForStop(io);
}

// The texts of a three-phase operation (open, work, close).
struct SendTexts {
  const char *title;
  const char *name;
  // running and done are phase 1's text during and after the work; status is the status line while
  // it runs.
  const char *running;
  const char *status;
  const char *done;
  const char *completed;
  const char *cancelled;
};

// The work of phase 1 on the open connection: null on success, else the error text.
using SendWork = std::function<const char *(PrinterConnection connection)>;

// Opens, works, closes, with the stop checks after each phase; the connection is closed on
// every ending.
void RunSend(DialogIoContext *io, const SendTexts &texts, const SendWork &work) {
  K72Tb2_DioSetDlgTitle(io, texts.title);
  K72Tb2_DioSetDlgPhaseTxt(io, 0, "Open connection to printer");
  K72Tb2_DioSetDlgPhaseTxt(io, 1, texts.name);
  K72Tb2_DioSetDlgPhaseTxt(io, 2, "Close connection to printer");
  // Stays 2 unless Succeed is reached.
  K72Tb2_DioSetDlgReturnVal(io, 2);
  PrinterConnection connection = nullptr;
  // Clears the handle after closing, so fail and cancel can both call it without closing twice.
  const auto closeIfHeld = [&connection] {
    if (connection != nullptr) K72Sdk_PioPrinterClose(connection);
    connection = nullptr;
  };
  // An error ending waits for the stop request, like every worker ending.
  const auto fail = [&](const char *error) {
    K72Tb2_DioThreadHasError(io, error);
    closeIfHeld();
    WaitForStop(io);
  };
  // Called only after IsStopRequested returned true, so it does not wait for the stop again.
  const auto cancel = [&] {
    K72Tb2_DioSetDlgStatusTxt(io, texts.cancelled);
    WaitFull(1000);
    closeIfHeld();
  };

  K72Tb2_DioSetDlgPhaseActive(io, 0);
  K72Tb2_DioSetDlgPhaseTxt(io, 0, "Opening connection to printer ....");
  K72Tb2_DioSetDlgStatusTxt(io, "\nOPENING CONNECTION TO PRINTER");
  connection = K72Sdk_PioPrinterOpen(io->printerName, kOpenTimeoutMs);
  if (connection == nullptr) return fail(kOpenError);
  // The result of this call is not checked.
  K72Sdk_PioPrinterReadClear(connection);
  K72Tb2_DioSetDlgPhaseTxt(io, 0, "Connection to printer opened");
  K72Tb2_DioSetDlgPhaseDone(io, 0);
  // Stop is checked only between phases, so a stop during a blocking open or write takes effect
  // after that call returns.
  if (K72Tb2_DioIsStopRequested(io)) return cancel();

  K72Tb2_DioSetDlgPhaseActive(io, 1);
  K72Tb2_DioSetDlgPhaseTxt(io, 1, texts.running);
  K72Tb2_DioSetDlgStatusTxt(io, texts.status);
  // A non-null text from the work fails the operation, and fail closes the connection.
  if (const char *error = work(connection)) return fail(error);
  K72Tb2_DioSetDlgPhaseTxt(io, 1, texts.done);
  K72Tb2_DioSetDlgPhaseDone(io, 1);
  if (K72Tb2_DioIsStopRequested(io)) return cancel();

  K72Tb2_DioSetDlgPhaseActive(io, 2);
  K72Tb2_DioSetDlgPhaseTxt(io, 2, "Closing connection to printer ....");
  K72Tb2_DioSetDlgStatusTxt(io, "\nCLOSING CONNECTION TO PRINTER");
  // A failed close keeps the handle, so that the failure step tries once more.
  if (K72Sdk_PioPrinterClose(connection) == 0) return fail(kCloseError);
  // Cleared after a successful close, so a later cancel does not close it again.
  connection = nullptr;
  K72Tb2_DioSetDlgPhaseTxt(io, 2, "Connection to printer closed");
  K72Tb2_DioSetDlgPhaseDone(io, 2);
  // A stop after the close leads to cancel with the handle already null, which only shows the
  // cancelled text.
  if (K72Tb2_DioIsStopRequested(io)) return cancel();
  Succeed(io, texts.completed);
}

// The strings are listed in SendTexts field order: title, name, running, status, done, completed,
// cancelled.
constexpr SendTexts kSendCommandTexts{"K-72 PRINT TERMINAL - SENDING COMMAND TO PRINTER ...",
                                      "Send command to printer",
                                      "Sending command to printer ....",
                                      "\nSENDING COMMAND TO PRINTER\n",
                                      "Command sent to printer",
                                      "\nSENDING COMMAND TO PRINTER COMPLETED",
                                      "\nSENDING COMMAND TO PRINTER CANCELLED"};

constexpr SendTexts kSendFileTexts{"K-72 PRINT TERMINAL - SENDING FILE TO PRINTER ...",
                                   "Send file to printer",
                                   "Sending file to printer ....",
                                   "\nSENDING FILE TO PRINTER\n",
                                   "File sent to printer",
                                   "\nSENDING FILE TO PRINTER COMPLETED",
                                   "\nSENDING FILE TO PRINTER CANCELLED"};

}  // namespace

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> *bytes) {
  // Only a regular file has a size to read: a device or a pipe (/dev/zero) would never end.
  std::error_code error;
  // The error_code form makes a missing path return false instead of throwing.
  if (!std::filesystem::is_regular_file(path, error)) return false;
  // Opening at the end lets tellg give the size; for example, a 2048-byte file gets a 2048-byte
  // vector and one read after seeking back.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  std::vector<uint8_t> data(static_cast<size_t>(size));
  in.seekg(0);
  // A zero-size file skips the read and succeeds with no bytes. SendFile then skips the write,
  // while SendFileWorker reports an error.
  if (size > 0 && !in.read(reinterpret_cast<char *>(data.data()), size)) return false;
  *bytes = std::move(data);
  return true;
}

namespace {

// Opens straight into the slot so the handle outlives the worker; unlike RunSend there is no close
// phase.
void Connect(DialogIoContext *io, ConnectionSlot *slot) {
  K72Tb2_DioSetDlgTitle(io, "K-72 PRINT TERMINAL - CONNECTING PRINTER ...");
  K72Tb2_DioSetDlgPhaseTxt(io, 0, "Open connection to printer");
  K72Tb2_DioSetDlgReturnVal(io, 2);
  K72Tb2_DioSetDlgPhaseActive(io, 0);
  K72Tb2_DioSetDlgPhaseTxt(io, 0, "Opening connection to printer ....");
  K72Tb2_DioSetDlgStatusTxt(io, "\nOPENING CONNECTION TO PRINTER");
  slot->handle = K72Sdk_PioPrinterOpen(io->printerName, kOpenTimeoutMs);
  if (slot->handle == nullptr) {
    K72Tb2_DioThreadHasError(io, kOpenError);
    WaitForStop(io);
  } else {
    K72Sdk_PioPrinterReadClear(slot->handle);
    K72Tb2_DioSetDlgPhaseTxt(io, 0, "Connection to printer opened");
    K72Tb2_DioSetDlgPhaseDone(io, 0);
    // Return value stays 2 and no completed status is shown.
    if (K72Tb2_DioIsStopRequested(io)) {
      // Cancelled after the open: the terminal stays connected.
      K72Tb2_DioSetDlgStatusTxt(io, "\nCONNECTING PRINTER CANCELLED");
      WaitFull(1000);
    } else {
      Succeed(io, "\nCONNECTING PRINTER COMPLETED");
    }
  }
}

void Disconnect(DialogIoContext *io, ConnectionSlot *slot) {
  K72Tb2_DioSetDlgTitle(io, "K-72 PRINT TERMINAL - DISCONNECTING PRINTER ...");
  K72Tb2_DioSetDlgPhaseTxt(io, 0, "Close connection to printer");
  K72Tb2_DioSetDlgReturnVal(io, 2);
  const auto cancelled = [io] {
    K72Tb2_DioSetDlgStatusTxt(io, "\nDISCONNECTING PRINTER CANCELLED");
    WaitFull(1000);
  };
  // When a stop is already requested, the handle is closed without the close phase, and its result
  // is not checked.
  if (K72Tb2_DioIsStopRequested(io)) {
    cancelled();
    K72Sdk_PioPrinterClose(slot->handle);
  } else {
    K72Tb2_DioSetDlgPhaseActive(io, 0);
    K72Tb2_DioSetDlgPhaseTxt(io, 0, "Closing connection to printer ....");
    K72Tb2_DioSetDlgStatusTxt(io, "\nCLOSING CONNECTION TO PRINTER");
    if (K72Sdk_PioPrinterClose(slot->handle) == 0) {
      K72Tb2_DioThreadHasError(io, kCloseError);
      K72Sdk_PioPrinterClose(slot->handle);
      WaitForStop(io);
    } else {
      K72Tb2_DioSetDlgPhaseTxt(io, 0, "Connection to printer closed");
      K72Tb2_DioSetDlgPhaseDone(io, 0);
      if (K72Tb2_DioIsStopRequested(io)) {
        cancelled();
      } else {
        Succeed(io, "\nPRINTER CONNECTION CLOSED");
      }
    }
  }
  // The slot is emptied on every path, including a failed close, so the session reads as not
  // connected afterwards.
  slot->handle = nullptr;
}

}  // namespace

// A null io returns without setting the worker finished. Only a null parameters pointer is
// detected; its type is not checked.
void ConnectWorker(DialogIoContext *io) {
  if (io == nullptr) return;
  if (auto *slot = static_cast<ConnectionSlot *>(io->parameters)) {
    Connect(io, slot);
  } else {
    RefuseParameters(io);
  }
  // Set after every ending once io is known, including a refusal.
  K72Tb2_DioSetWorkerFinished(io);
}

void DisconnectWorker(DialogIoContext *io) {
  if (io == nullptr) return;
  if (auto *slot = static_cast<ConnectionSlot *>(io->parameters)) {
    Disconnect(io, slot);
  } else {
    RefuseParameters(io);
  }
  K72Tb2_DioSetWorkerFinished(io);
}

void SendCommandWorker(DialogIoContext *io) {
  if (io == nullptr) return;
  const auto *send = static_cast<const SendCommandParams *>(io->parameters);
  // A length of zero or less is refused; SendCommand never passes empty bytes.
  if (send == nullptr || send->log == nullptr || send->bytes == nullptr || send->length <= 0) {
    RefuseParameters(io);
  } else {
    RunSend(io, kSendCommandTexts, [send](PrinterConnection connection) -> const char * {
      const uint32_t length = static_cast<uint32_t>(send->length);
      // The "TO" entry is logged before the write, so it appears even when the write fails.
      send->log->Add(kPrefixTo, CodedText(send->bytes, length));
      // Any result other than the full length, whether partial or negative, fails the send.
      if (K72Sdk_PioPrinterWrite(connection, send->bytes, length, kSendTimeoutMs) != send->length)
        return "ERROR\nCOULD NOT SEND COMMAND TO PRINTER";
      uint8_t answer[kAnswerSize];
      // No answer is not an error; only a positive count is logged.
      const int got = K72Sdk_PioPrinterRead(connection, answer, kAnswerSize, kAnswerTimeoutMs);
      if (got > 0) send->log->Add(kPrefixFrom, CodedText(answer, static_cast<size_t>(got)));
      return nullptr;
    });
  }
  K72Tb2_DioSetWorkerFinished(io);
}

void SendFileWorker(DialogIoContext *io) {
  if (io == nullptr) return;
  const auto *file = static_cast<const SendFileParams *>(io->parameters);
  if (file == nullptr || file->path == nullptr) {
    RefuseParameters(io);
  } else {
    RunSend(io, kSendFileTexts, [file](PrinterConnection connection) -> const char * {
      std::vector<uint8_t> data;
      // The file is read after the connection is opened, so a missing or empty file is reported in
      // phase 1 and the connection is then closed.
      if (!ReadWholeFile(file->path, &data) || data.empty())
        return "ERROR\nCOULD NOT OPEN OR LOAD FILE";
      const int written = K72Sdk_PioPrinterWrite(
          connection, data.data(), static_cast<uint32_t>(data.size()), kSendFileTimeoutMs);
      if (written < 0 || static_cast<size_t>(written) < data.size())
        return "ERROR\nCOULD NOT SEND FILE TO PRINTER";
      return nullptr;
    });
  }
  K72Tb2_DioSetWorkerFinished(io);
}

}  // namespace k72::printterminal
