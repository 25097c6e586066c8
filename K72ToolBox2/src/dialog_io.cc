// K72Tb2_DioDoDialogIo and the worker-side functions: one worker thread under the window or the
// terminal front end.
#include <QApplication>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "K72TB2.h"
#include "dialog_state.h"
#include "progress_dialog.h"
#include "terminal_progress.h"

namespace k72::tb2 {
namespace {

// Set by the Ctrl-C handler; the waiting thread turns it into stopRequested. The handler also
// writes a byte into wake_pipe, so the waiting thread hears of it at once.
volatile std::sig_atomic_t interrupted = 0;
// The ends of the self-pipe: [0] is read by WaitForInterrupt and [1] is written by the signal
// handler. Both are -1 whenever no InterruptGuard is alive or pipe2 failed.
int wake_pipe[2] = {-1, -1};

// Does only signal-safe work: it sets a flag and writes one byte. It saves and restores errno so
// the interrupted code keeps its own value. The write result is ignored: on a full non-blocking
// pipe the byte is lost, but the flag is still set.
void OnInterrupt(int) {
  interrupted = 1;
  if (wake_pipe[1] >= 0) {
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], "!", 1);
    errno = saved;
  }
}

// Waits up to ms for a Ctrl-C (or just ms when there is no pipe) and empties the pipe.
void WaitForInterrupt(int ms) {
  // Without a pipe the 20 ms loop in RunInTerminal still sees the flag, only later.
  if (wake_pipe[0] < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  pollfd wake{wake_pipe[0], POLLIN, 0};
  // The read end is non-blocking, so the drain loop stops with EAGAIN once the pipe is empty
  // instead of hanging.
  if (::poll(&wake, 1, ms) > 0) {
    char drained[16];
    while (::read(wake_pipe[0], drained, sizeof drained) > 0) {
    }
  }
}

// Ctrl-C handling while a terminal dialog runs; the old handler comes back afterwards. The first
// Ctrl-C asks the worker to stop after its current phase, the second ends the program.
class InterruptGuard {
 public:
  InterruptGuard() {
    interrupted = 0;
    // If pipe2 fails, both ends stay -1: the handler then writes nothing and WaitForInterrupt
    // falls back to a plain sleep.
    if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    // SA_RESETHAND restores the default action after the first SIGINT, which is why a second
    // Ctrl-C ends the program.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // installed_ records whether sigaction succeeded, so the destructor restores the old handler
    // only if one was replaced.
    installed_ = sigaction(SIGINT, &action, &old_) == 0;
  }
  // The handler is put back before the pipe is closed, so no installed handler is left writing to
  // a closed descriptor.
  ~InterruptGuard() {
    if (installed_) sigaction(SIGINT, &old_, nullptr);
    for (int &end : wake_pipe) {
      if (end >= 0) ::close(end);
      end = -1;
    }
  }
  InterruptGuard(const InterruptGuard &) = delete;
  InterruptGuard &operator=(const InterruptGuard &) = delete;

 private:
  struct sigaction old_ = {};
  bool installed_ = false;
};

// The context and the thread of one run; the worker's thread is always joined.
struct Run {
  // context.printerName points into printer_name, so the Run must outlive the worker; the
  // destructor's join ensures that.
  DialogIoContext context = {};
  std::string printer_name;
  std::unique_ptr<K72Tb2DialogState> state;
  std::thread thread;

  // A null printerName becomes an empty string, so the worker never receives a null name.
  Run(const char *printerName, void *parameters) : printer_name(printerName ? printerName : "") {
    context.printerName = printer_name.c_str();
    context.parameters = parameters;
  }
  // Runs before the members are destroyed, so the worker is joined while state and context still
  // exist, even when an exception leaves early.
  ~Run() {
    if (thread.joinable()) thread.join();
  }
  // std::thread throws when no thread can be created; that case becomes false and then -1.
  bool Start(K72Tb2Worker worker) {
    try {
      thread = std::thread([this, worker] { worker(&context); });
      return true;
    } catch (const std::exception &) {
      return false;
    }
  }
};

// The window is used only with a non-null owner, a QApplication (not just a core application) and
// the call made on its thread; otherwise output goes to the terminal.
bool WindowFrontEnd(void *owner) {
  return owner != nullptr && QApplication::instance() != nullptr &&
         qobject_cast<QApplication *>(QApplication::instance()) != nullptr &&
         QThread::currentThread() == QApplication::instance()->thread();
}

// The state is made after the dialog because its observer refers to the dialog. Until
// context.state is set, Redraw draws nothing.
int32_t RunInWindow(QWidget *owner, K72Tb2Worker worker, Run &run) {
  ProgressDialog dialog(owner, run.context);
  run.state = std::make_unique<K72Tb2DialogState>(dialog.Observer());
  run.context.state = run.state.get();
  if (!run.Start(worker)) return -1;
  dialog.exec();
  // Joined before the dialog is destroyed at return, so the worker cannot reach the observer of a
  // dialog that no longer exists.
  run.thread.join();
  // Stays 0 unless the worker called K72Tb2_DioSetDlgReturnVal.
  return run.state->return_value.load();
}

int32_t RunInTerminal(K72Tb2Worker worker, Run &run) {
  // The live bar is used only when stderr is a terminal; otherwise output is plain lines.
  TerminalProgress out(stderr, ::isatty(STDERR_FILENO) == 1);
  run.state = std::make_unique<K72Tb2DialogState>(
      [&out](const DialogSnapshot &before, const DialogSnapshot &after) {
        out.Show(before, after);
      });
  // Nobody can press Close here, so completion or failure requests the stop itself.
  run.state->stop_when_ended = true;
  run.context.state = run.state.get();
  InterruptGuard guard;
  if (!run.Start(worker)) return -1;
  bool noted = false;
  // Polls workerFinished every 20 ms, or at once when Ctrl-C writes to the pipe.
  while (!IsWorkerFinished(run.context)) {
    // noted ensures the stop request and the notice happen only once; a second Ctrl-C gets the
    // default action.
    if (interrupted && !noted) {
      noted = true;
      RequestStop(run.context);
      // The notice is printed inside Update, under the state's lock, so it cannot interleave with
      // the worker's Show output.
      run.state->Update([&out](DialogSnapshot &) {
        out.Note("Stopping after the current step (Ctrl-C again ends at once) ...");
      });
    }
    WaitForInterrupt(20);
  }
  run.thread.join();
  run.state->Update([&out](DialogSnapshot &) { out.Finish(); });
  return run.state->return_value.load();
}

// A phase outside 0 to K72TB2_PHASE_COUNT-1 makes the setter do nothing.
bool ValidPhase(const DialogIoContext *context, int32_t phase) {
  return context != nullptr && context->state != nullptr && phase >= 0 &&
         phase < K72TB2_PHASE_COUNT;
}

bool Valid(const DialogIoContext *context) {
  return context != nullptr && context->state != nullptr;
}

std::string Text(const char *text) {
  return text != nullptr ? text : "";
}

}  // namespace
}  // namespace k72::tb2

using k72::tb2::DialogSnapshot;
using k72::tb2::PhaseState;

// Returns -1 for a null worker, a thread that cannot start or any std::exception; otherwise it
// returns the worker's return value. The two uint32_t arguments are not used.
extern "C" int32_t K72Tb2_DioDoDialogIo(void *owner, uint32_t, K72Tb2Worker worker,
                                        const char *printerName, void *parameters, uint32_t) {
  if (worker == nullptr) return -1;
  try {
    k72::tb2::Run run(printerName, parameters);
    if (k72::tb2::WindowFrontEnd(owner))
      return k72::tb2::RunInWindow(static_cast<QWidget *>(owner), worker, run);
    return k72::tb2::RunInTerminal(worker, run);
  } catch (const std::exception &) {
    return -1;
  }
}

extern "C" void K72Tb2_DioSetDlgTitle(DialogIoContext *context, const char *text) {
  if (!k72::tb2::Valid(context)) return;
  context->state->Update([&](DialogSnapshot &s) { s.title = k72::tb2::Text(text); });
}

extern "C" void K72Tb2_DioSetDlgPhaseTxt(DialogIoContext *context, int32_t phase,
                                         const char *text) {
  if (!k72::tb2::ValidPhase(context, phase)) return;
  context->state->Update([&](DialogSnapshot &s) { s.phases[phase].text = k72::tb2::Text(text); });
}

// Making a phase active restarts its progress at 0 and ends any busy indicator.
extern "C" void K72Tb2_DioSetDlgPhaseActive(DialogIoContext *context, int32_t phase) {
  if (!k72::tb2::ValidPhase(context, phase)) return;
  context->state->Update([&](DialogSnapshot &s) {
    s.phases[phase].state = PhaseState::kActive;
    s.phases[phase].progress = 0;
    s.busy = false;
  });
}

extern "C" void K72Tb2_DioSetDlgPhaseDone(DialogIoContext *context, int32_t phase) {
  if (!k72::tb2::ValidPhase(context, phase)) return;
  context->state->Update([&](DialogSnapshot &s) {
    s.phases[phase].state = PhaseState::kDone;
    s.phases[phase].progress = 100;
    s.busy = false;
  });
}

extern "C" void K72Tb2_DioSetDlgPhaseProgress(DialogIoContext *context, int32_t phase,
                                              int32_t percent) {
  if (!k72::tb2::ValidPhase(context, phase)) return;
  // Clamped to 0 to 100: 150 becomes 100 and -5 becomes 0.
  const int value = percent < 0 ? 0 : percent > 100 ? 100 : static_cast<int>(percent);
  context->state->Update([&](DialogSnapshot &s) { s.phases[phase].progress = value; });
}

extern "C" void K72Tb2_DioSetDlgPhaseBusy(DialogIoContext *context, int32_t on) {
  if (!k72::tb2::Valid(context)) return;
  context->state->Update([&](DialogSnapshot &s) { s.busy = on != 0; });
}

extern "C" void K72Tb2_DioSetDlgStatusTxt(DialogIoContext *context, const char *text) {
  if (!k72::tb2::Valid(context)) return;
  context->state->Update([&](DialogSnapshot &s) { s.status = k72::tb2::Text(text); });
}

extern "C" void K72Tb2_DioSetDlgReturnVal(DialogIoContext *context, int32_t value) {
  if (!k72::tb2::Valid(context)) return;
  // Only the atomic is set, not the snapshot, so no observer is told and nothing is redrawn.
  context->state->return_value = value;
}

extern "C" void K72Tb2_DioThreadHasError(DialogIoContext *context, const char *text) {
  if (!k72::tb2::Valid(context)) return;
  context->state->Update([&](DialogSnapshot &s) {
    s.failed = true;
    s.busy = false;
    s.error = k72::tb2::Text(text);
    // RunningPhase picks the highest-numbered active phase, so that phase is the one marked
    // failed.
    const int running = s.RunningPhase();
    if (running >= 0) s.phases[running].state = PhaseState::kFailed;
  });
  // Called after Update returns, outside the state's lock.
  if (context->state->stop_when_ended) k72::tb2::RequestStop(*context);
}

extern "C" void K72Tb2_DioThreadIsCompleted(DialogIoContext *context) {
  if (!k72::tb2::Valid(context)) return;
  context->state->Update([&](DialogSnapshot &s) {
    s.completed = true;
    s.busy = false;
  });
  if (context->state->stop_when_ended) k72::tb2::RequestStop(*context);
}

extern "C" int32_t K72Tb2_DioIsStopRequested(const DialogIoContext *context) {
  // A null context reports a stop request, so a worker without a context ends.
  return context == nullptr || k72::tb2::IsStopRequested(*context) ? 1 : 0;
}

extern "C" void K72Tb2_DioSetWorkerFinished(DialogIoContext *context) {
  if (context == nullptr) return;
  // Both front ends stop waiting on this flag and then join the worker thread.
  std::atomic_ref<uint8_t>(const_cast<uint8_t &>(context->workerFinished)).store(1);
}

// A plain sleep that does not wake for a stop request.
extern "C" void K72Tb2_DioSleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
