/*
 * Connects RunSpeedTest to the K72TB2 progress dialog. DialogProgress forwards each report of the
 * run to the matching K72Tb2_Dio function with the dialog's context, and SpeedTestThread is the
 * worker procedure the dialog calls with its printer name and parameters.
 */
#include "speed_test_thread.h"

#include <exception>

namespace k72::speedtest {
namespace {

// Reports of a run, passed on to the progress dialog.
class DialogProgress final : public SpeedTestProgress {
 public:
  explicit DialogProgress(DialogIoContext *io) : io_(io) {}

  void SetTitle(const std::string &text) override { K72Tb2_DioSetDlgTitle(io_, text.c_str()); }
  void SetPhaseText(int phase, const std::string &text) override {
    K72Tb2_DioSetDlgPhaseTxt(io_, phase, text.c_str());
  }
  void SetPhaseActive(int phase) override { K72Tb2_DioSetDlgPhaseActive(io_, phase); }
  void SetPhaseDone(int phase) override { K72Tb2_DioSetDlgPhaseDone(io_, phase); }
  void SetPhaseProgress(int phase, int percent) override {
    K72Tb2_DioSetDlgPhaseProgress(io_, phase, percent);
  }
  void SetPhaseBusy(bool on) override { K72Tb2_DioSetDlgPhaseBusy(io_, on ? 1 : 0); }
  void SetStatusText(const std::string &text) override {
    K72Tb2_DioSetDlgStatusTxt(io_, text.c_str());
  }
  void SetReturnValue(int32_t value) override { K72Tb2_DioSetDlgReturnVal(io_, value); }
  void ThreadHasError(const std::string &text) override {
    K72Tb2_DioThreadHasError(io_, text.c_str());
  }
  void ThreadIsCompleted() override { K72Tb2_DioThreadIsCompleted(io_); }
  // Any nonzero answer from the dialog counts as a stop request.
  bool StopRequested() override { return K72Tb2_DioIsStopRequested(io_) != 0; }
  void WorkerFinished() override { K72Tb2_DioSetWorkerFinished(io_); }

 private:
  DialogIoContext *io_;
};

}  // namespace

void SpeedTestThread(DialogIoContext *context) {
  // Without a context there is no dialog to report to, so it returns at once.
  if (context == nullptr) return;
  DialogProgress progress(context);
  // A run that returns normally has already made its own last call, WorkerFinished; only the
  // exception path below has to make it here.
  try {
    RunSpeedTest(context->printerName, static_cast<SpeedTestParameters *>(context->parameters),
                 progress);
  } catch (const std::exception &) {
    // Out of memory while building a ticket: the dialog must not wait for a worker that is gone.
    progress.ThreadHasError("ERROR\nCOULD NOT PRINT INFORMATION ON PRINTER");
    while (!progress.StopRequested()) K72Tb2_DioSleep(50);
    // Marked finished only after the loop has seen a stop request, so the error stays reported
    // until then.
    progress.WorkerFinished();
  }
}

}  // namespace k72::speedtest
