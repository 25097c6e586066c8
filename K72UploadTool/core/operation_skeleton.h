// The frame every printer operation of the upload tool runs in: open the direct connection,
// check it, do the work, close it; the stop request between the phases; success, cancellation
// and failure with their texts; the worker's end.
//
//   RunOperation(io, kResetTexts, /*parameters_ok=*/true,
//                [](Phase2 &work) { return work.Write(bytes, 5000) ? nullptr : kError; });
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "K72SDK.h"
#include "K72TB2.h"

namespace k72::uploadtool {

// The texts of one operation, and whether it waits 1000 ms after closing the connection.
struct OperationTexts {
  const char *title;
  const char *name;       // phase 2
  const char *running;    // phase 2 while it runs
  const char *status;     // status while phase 2 runs
  const char *done;       // phase 2 when done
  const char *completed;  // status at success
  const char *cancelled;  // status at cancellation
  bool waitAfterClose;
};

// What phase 2 works with: the open connection, the context, and an upload session that the
// failure step ends if the work leaves it open.
class Phase2 {
 public:
  Phase2(DialogIoContext *io, PrinterConnection connection) : io_(io), connection_(connection) {}
  ~Phase2() { EndSession(); }
  Phase2(const Phase2 &) = delete;
  Phase2 &operator=(const Phase2 &) = delete;

  DialogIoContext *io() const { return io_; }
  PrinterConnection connection() const { return connection_; }
  // Discards what the printer sent, then writes bytes; true when all of them went out.
  bool ClearAndWrite(std::span<const uint8_t> bytes, uint32_t timeoutMs);
  // Writes bytes; true when all of them went out.
  bool Write(std::span<const uint8_t> bytes, uint32_t timeoutMs);
  void Progress(int percent) { K72Tb2_DioSetDlgPhaseProgress(io_, 2, percent); }
  void Busy(bool on) { K72Tb2_DioSetDlgPhaseBusy(io_, on ? 1 : 0); }
  // An open upload session and its end function; EndSession() ends it once.
  void HoldSession(std::function<void()> end) { end_session_ = std::move(end); }
  void EndSession();

 private:
  DialogIoContext *io_;
  PrinterConnection connection_;
  std::function<void()> end_session_;
};

// The work of phase 2: null on success, else the error text ("ERROR\n..." and one line).
using Work = std::function<const char *(Phase2 &)>;

// Runs the whole operation and finishes the worker (workerFinished set) before it returns.
void RunOperation(DialogIoContext *io, const OperationTexts &texts, bool parametersOk,
                  const Work &work);

// Waits milliseconds, returning early once the stop request is set; polls every 50 ms.
void WaitOrStop(DialogIoContext *io, uint32_t milliseconds);

}  // namespace k72::uploadtool
