/*
 * Drives the uninstaller window through the UninstallerView interface. Initialise checks access,
 * lists the printers and starts the TaskQueue's worker; the two uninstall actions queue removal
 * tasks and start a run. A run sets the progress range to the number of queued tasks and starts
 * the poll timer. Each Poll moves the worker's log lines and status into the view, and the first
 * Poll that sees nothing pending ends the run. running_ stops a second run from starting during a
 * run.
 */
#include "core/uninstaller_window.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "K72Platform/machine.h"

#include "engine/machine_restart.h"
#include "engine/printer_task.h"
#include "engine/unattended_run.h"
#include "engine/uninstall_targets.h"

namespace k72::uninstaller {

// The real machine supplies the access check, the K-72 printer list and the restart; the removal
// pauses keep their default values.
UninstallerEnvironment UninstallerEnvironment::Machine() {
  return UninstallerEnvironment{
      .check_access = [] { return CheckUninstallerAccess(); },
      .list_printers = [] { return ListK72Printers(); },
      .restart_machine = [] { RestartMachine(); },
      .pauses = {},
  };
}

// queue_ is built from environment_.pauses after environment_ has taken the moved environment.
// This works only because environment_ is declared before queue_.
UninstallerWindow::UninstallerWindow(UninstallerView &view, UninstallerEnvironment environment,
                                     bool unattended)
    : view_(view),
      environment_(std::move(environment)),
      unattended_(unattended),
      queue_(environment_.pauses) {}

UninstallerWindow::~UninstallerWindow() {
  queue_.Stop();
}

// substr is clamped to the length, so a shorter line such as "/al" is compared whole and gives
// false, while "/allx" gives true.
bool UninstallerWindow::IsUnattended(std::string_view command_line) {
  return command_line.substr(0, 4) == "/all";
}

bool UninstallerWindow::Initialise() {
  if (std::string refused = environment_.check_access(); !refused.empty()) {
    view_.ShowMessage(refused);
    view_.EndDialog(DialogResult::kCancel);
    return false;
  }
  ListPrinters();
  if (!queue_.Start()) {
    view_.ShowMessage("The removal cannot run: its worker thread cannot be started.");
    view_.EndDialog(DialogResult::kCancel);
    return false;
  }
  // SetPrinters leaves nothing selected, so at this point only Uninstall All can be enabled.
  UpdateButtons();
  // Unattended mode starts the complete removal at once, and EndRun later ends the dialog with
  // kOk.
  if (unattended_) UninstallAll();
  return true;
}

void UninstallerWindow::ListPrinters() {
  printers_ = environment_.list_printers();
  view_.SetPrinters(printers_);
}

void UninstallerWindow::UpdateButtons(int pending) {
  view_.EnableUninstallSelected(view_.SelectedPrinter() >= 0 && pending == 0);
  view_.EnableUninstallAll(pending == 0);
}

void UninstallerWindow::QueueAll() {
  // The names as the list shows them, entry by entry.
  std::vector<std::string> names;
  // The names are taken from the view rather than from printers_; ListPrinters fills both from the
  // same list.
  for (int i = 0; i < view_.PrinterCount(); ++i) names.push_back(view_.PrinterAt(i));
  // QueueCompleteRemoval returns the number of tasks it queued, and that number becomes the run's
  // total.
  BeginRun(QueueCompleteRemoval(queue_, names));
}

void UninstallerWindow::UninstallAll() {
  if (running_) return;
  view_.ClearOutput();
  QueueAll();
}

void UninstallerWindow::UninstallSelected() {
  if (running_) return;
  view_.ClearOutput();
  const int selected = view_.SelectedPrinter();
  // An index outside the listed printers ends the action without a run, but the output has already
  // been cleared.
  if (selected < 0 || static_cast<size_t>(selected) >= printers_.size()) return;
  if (view_.PrinterCount() == 1) {
    // The last K-72 printer takes the driver, its files and keys with it.
    QueueAll();
    return;
  }
  queue_.Enqueue(
      std::make_unique<PrinterTask>(PrinterTask::kRemovePrinter, view_.PrinterAt(selected)));
  // A single task, so the progress runs from 0 to 1.
  BeginRun(1);
}

void UninstallerWindow::BeginRun(int total) {
  total_ = total;
  running_ = true;
  view_.SetProgressRange(total_);
  view_.SetProgressPosition(0);
  // Both buttons rest until the run is over, from this moment on.
  UpdateButtons(total_);
  view_.StartPollTimer(kPollPeriodMs);
}

void UninstallerWindow::Poll() {
  // The count first: a task leaves the queue only after its last text, so a count of 0 means
  // the takes below hold everything the run wrote.
  const int pending = queue_.PendingCount();
  for (const std::string &line : queue_.TakeLogLines()) view_.AppendLog(line);
  if (std::string status = queue_.TakeStatus(); !status.empty()) view_.SetStatus(status);
  UpdateButtons(pending);
  // The clamp keeps the bar in range when more tasks are pending than this run queued: total 5
  // with 7 pending shows 0 rather than -2.
  view_.SetProgressPosition(std::clamp(total_ - pending, 0, total_));
  if (pending == 0) EndRun();
}

void UninstallerWindow::EndRun() {
  view_.StopPollTimer();
  running_ = false;
  // The list is read again so that removed printers disappear; the view also drops the selection.
  ListPrinters();
  UpdateButtons(0);
  if (unattended_) {
    view_.EndDialog(DialogResult::kOk);
    return;
  }
  // The question is asked only when a task asked for a reboot. Cancel leaves the dialog open; OK
  // restarts the machine and then ends the dialog with kCancel.
  if (queue_.RebootNeeded() && view_.AskOkCancel(std::string(kRestartQuestion))) {
    environment_.restart_machine();
    view_.EndDialog(DialogResult::kCancel);
  }
}

bool UninstallerWindow::CanClose() {
  // Only the pending count decides whether the window may close, not running_.
  return queue_.PendingCount() == 0;
}

}  // namespace k72::uninstaller
