// The four-phase frame of the upload tool's printer operations.
#include "operation_skeleton.h"

#include "K72TB.h"

namespace k72::uploadtool {
namespace {

// Timeout in milliseconds handed to the open call; Open fails when no handle comes back within it.
constexpr uint32_t kOpenTimeoutMs = 5000;
constexpr uint32_t kCheckTimeoutMs = 5000;
constexpr uint32_t kCheckPauseMs = 500;
constexpr uint32_t kAfterCloseMs = 1000;
constexpr uint32_t kPollMs = 50;
// Sent by Check after the read buffer is cleared; the check then requires exactly four bytes back
// and does not look at their values.
constexpr uint8_t kStatusRequest[] = {0x1D, 0x61, 0x16};

// Blocks until the stop request is set, sleeping 50 ms per poll; the error and success paths use
// it so the dialog stays up until it is stopped.
void WaitForStop(DialogIoContext *io) {
  while (!K72Tb2_DioIsStopRequested(io)) K72Tb2_DioSleep(kPollMs);
}

// One run of the frame; the connection is held until closed.
class Operation {
 public:
  // texts is kept by reference, so it must outlive the Operation; RunOperation builds one for a
  // single Run call.
  Operation(DialogIoContext *io, const OperationTexts &texts) : io_(io), texts_(texts) {}

  void Run(const Work &work) {
    K72Tb2_DioSetDlgTitle(io_, texts_.title);
    K72Tb2_DioSetDlgPhaseTxt(io_, 0, "Open connection to printer");
    K72Tb2_DioSetDlgPhaseTxt(io_, 1, "Check connection with printer");
    K72Tb2_DioSetDlgPhaseTxt(io_, 2, texts_.name);
    K72Tb2_DioSetDlgPhaseTxt(io_, 3, "Close connection to printer");
    // Return value 2 is set before any phase runs, so every exit except Succeed (which sets 1)
    // leaves 2.
    K72Tb2_DioSetDlgReturnVal(io_, 2);

    // Each phase returns null or an error text, and the stop request is checked between phases;
    // Cancel and Fail both close a handle still held.
    if (const char *error = Open()) return Fail(error);
    if (K72Tb2_DioIsStopRequested(io_)) return Cancel();
    if (const char *error = Check()) return Fail(error);
    if (K72Tb2_DioIsStopRequested(io_)) return Cancel();
    {
      // Phase2 lives only in this block, so its destructor's EndSession runs before the Close
      // phase; after the explicit EndSession calls it finds nothing left to end.
      Phase2 phase(io_, connection_);
      K72Tb2_DioSetDlgPhaseActive(io_, 2);
      K72Tb2_DioSetDlgPhaseTxt(io_, 2, texts_.running);
      K72Tb2_DioSetDlgStatusTxt(io_, texts_.status);
      if (const char *error = work(phase)) {
        // The failure step: error shown, connection closed, then the session ended.
        K72Tb2_DioThreadHasError(io_, error);
        CloseIfHeld();
        WaitForStop(io_);
        phase.EndSession();
        return;
      }
      // On success the session is ended while the connection is still open.
      phase.EndSession();
      K72Tb2_DioSetDlgPhaseTxt(io_, 2, texts_.done);
      K72Tb2_DioSetDlgPhaseDone(io_, 2);
    }
    if (K72Tb2_DioIsStopRequested(io_)) return Cancel();
    if (const char *error = Close()) return Fail(error);
    if (K72Tb2_DioIsStopRequested(io_)) return Cancel();
    Succeed();
  }

 private:
  const char *Open() {
    K72Tb2_DioSetDlgPhaseActive(io_, 0);
    K72Tb2_DioSetDlgPhaseTxt(io_, 0, "Opening connection to printer ....");
    K72Tb2_DioSetDlgStatusTxt(io_, "\nOPENING CONNECTION TO PRINTER");
    // A null handle is the only open failure; the read buffer is then cleared so the check starts
    // with no stale bytes.
    connection_ = K72Sdk_PioPrinterOpen(io_->printerName, kOpenTimeoutMs);
    if (connection_ == nullptr) return "ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER";
    K72Sdk_PioPrinterReadClear(connection_);
    K72Tb2_DioSetDlgPhaseTxt(io_, 0, "Connection to printer opened");
    K72Tb2_DioSetDlgPhaseDone(io_, 0);
    return nullptr;
  }

  const char *Check() {
    K72Tb2_DioSetDlgPhaseActive(io_, 1);
    K72Tb2_DioSetDlgPhaseTxt(io_, 1, "Checking connection with printer ....");
    K72Tb2_DioSetDlgStatusTxt(io_, "\nCHECKING CONNECTION WITH PRINTER");
    K72Sdk_PioPrinterReadClear(connection_);
    // Any count other than three, including a negative error result, fails the check.
    if (K72Sdk_PioPrinterWrite(connection_, kStatusRequest, sizeof kStatusRequest,
                               kCheckTimeoutMs) != static_cast<int>(sizeof kStatusRequest))
      return "ERROR\nCOULD NOT SEND DATA TO PRINTER";
    // Pause so the reply can arrive; a read returning fewer than four bytes within 5000 ms fails.
    K72Tb2_DioSleep(kCheckPauseMs);
    uint8_t status[4];
    if (K72Sdk_PioPrinterRead(connection_, status, sizeof status, kCheckTimeoutMs) !=
        static_cast<int>(sizeof status))
      return "ERROR\nCOULD NOT RECEIVE DATA FROM PRINTER";
    K72Tb2_DioSetDlgPhaseTxt(io_, 1, "Connection with printer checked");
    K72Tb2_DioSetDlgPhaseDone(io_, 1);
    return nullptr;
  }

  const char *Close() {
    K72Tb2_DioSetDlgPhaseActive(io_, 3);
    K72Tb2_DioSetDlgPhaseTxt(io_, 3, "Closing connection to printer ....");
    K72Tb2_DioSetDlgStatusTxt(io_, "\nCLOSING CONNECTION TO PRINTER");
    // A failed close keeps the handle, so that the failure step tries once more.
    if (K72Sdk_PioPrinterClose(connection_) == 0)
      return "ERROR\nCOULD NOT CLOSE CONNECTION TO PRINTER";
    connection_ = nullptr;
    // Plain sleep: the stop request is not looked at during these 1000 ms.
    if (texts_.waitAfterClose) K72Tb2_DioSleep(kAfterCloseMs);
    K72Tb2_DioSetDlgPhaseTxt(io_, 3, "Connection to printer closed");
    K72Tb2_DioSetDlgPhaseDone(io_, 3);
    return nullptr;
  }

  // The close result is ignored and the handle is dropped either way, so the handle is closed at
  // most once here.
  void CloseIfHeld() {
    if (connection_ != nullptr) K72Sdk_PioPrinterClose(connection_);
    connection_ = nullptr;
  }

  void Succeed() {
    K72Tb2_DioSetDlgStatusTxt(io_, texts_.completed);
    // Up to 1000 ms with the completed text shown, cut short by a stop request, before the thread
    // is marked completed.
    WaitOrStop(io_, 1000);
    K72Tb2_DioThreadIsCompleted(io_);
    K72Tb2_DioSetDlgReturnVal(io_, 1);
    WaitForStop(io_);
  }

  void Cancel() {
    K72Tb2_DioSetDlgStatusTxt(io_, texts_.cancelled);
    // Twenty 50 ms sleeps with no stop check, then the handle is closed; unlike Fail it does not
    // wait for the stop request.
    for (int waited = 0; waited < 1000; waited += kPollMs) K72Tb2_DioSleep(kPollMs);
    CloseIfHeld();
  }

  void Fail(const char *error) {
    K72Tb2_DioThreadHasError(io_, error);
    CloseIfHeld();
    WaitForStop(io_);
  }

  DialogIoContext *io_;
  const OperationTexts &texts_;
  PrinterConnection connection_ = nullptr;
};

}  // namespace

bool Phase2::ClearAndWrite(std::span<const uint8_t> bytes, uint32_t timeoutMs) {
  // Pending input is discarded first, so a later read sees only what the printer sends after this
  // write.
  K72Sdk_PioPrinterReadClear(connection_);
  return Write(bytes, timeoutMs);
}

bool Phase2::Write(std::span<const uint8_t> bytes, uint32_t timeoutMs) {
  const int written = K72Sdk_PioPrinterWrite(connection_, bytes.data(),
                                             static_cast<uint32_t>(bytes.size()), timeoutMs);
  // A negative result or a short write fails: writing 100 bytes with 60 reported gives false.
  return written >= 0 && static_cast<size_t>(written) >= bytes.size();
}

void Phase2::EndSession() {
  if (!end_session_) return;
  // The function is moved out and the member cleared before the call, so a second or re-entrant
  // EndSession does nothing.
  std::function<void()> end = std::move(end_session_);
  end_session_ = nullptr;
  end();
}

// The stop request is checked before each 50 ms sleep; the total rounds up to a multiple of 50, so
// 120 ms sleeps three times (150 ms), and 0 sleeps not at all.
void WaitOrStop(DialogIoContext *io, uint32_t milliseconds) {
  for (uint32_t waited = 0; waited < milliseconds && !K72Tb2_DioIsStopRequested(io);
       waited += kPollMs)
    K72Tb2_DioSleep(kPollMs);
}

void RunOperation(DialogIoContext *io, const OperationTexts &texts, bool parametersOk,
                  const Work &work) {
  // With a null context nothing is shown and the worker is not marked finished.
  if (io == nullptr) return;
  if (!parametersOk) {
    K72Tb2_DioThreadHasError(io, "ERROR\nINVALID PARAMETERS IN THREAD");
    WaitForStop(io);
  } else {
    Operation(io, texts).Run(work);
  }
  // Reached on both the invalid-parameter path and after Run, whichever way Run ended.
  K72Tb2_DioSetWorkerFinished(io);
}

}  // namespace k72::uploadtool
