// The behaviour of the uninstaller's window: which printers are listed, when the buttons work,
// which removal tasks a button queues, how the poll timer moves the worker's texts and the
// progress into the window, and how a run ends (unattended close, restart question).
//
//   UninstallerWindow window(view, UninstallerEnvironment::Machine(),
//                            UninstallerWindow::IsUnattended(command_line));
//   if (!window.Initialise()) return;          // the view was told why and the dialog ended
//   ... list selection -> window.SelectionChanged(); buttons -> UninstallSelected() /
//   UninstallAll(); timer -> Poll(); close box -> if (window.CanClose()) ...
//
// The removal itself runs on the TaskQueue's worker; the window only queues tasks and polls.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/uninstaller_view.h"
#include "engine/task_queue.h"

namespace k72::uninstaller {

inline constexpr int kPollPeriodMs = 50;
inline constexpr std::string_view kRestartQuestion =
    "To complete the uninstallation your computer has to be restarted !\r\nDo you want to do "
    "this now ?";

// What the window uses of the machine; Machine() gives the real parts.
struct UninstallerEnvironment {
  // Empty when the removal may run, else the message for the user.
  std::function<std::string()> check_access;
  // The K-72 printers of the machine, in the spooler's order.
  std::function<std::vector<std::string>()> list_printers;
  // Restarts the machine (what is scheduled for the restart is done, services start again).
  std::function<void()> restart_machine;
  RemovalPauses pauses;

  static UninstallerEnvironment Machine();
};

class UninstallerWindow {
 public:
  UninstallerWindow(UninstallerView &view, UninstallerEnvironment environment, bool unattended);
  ~UninstallerWindow();  // stops the worker; tasks still queued are not run
  UninstallerWindow(const UninstallerWindow &) = delete;
  UninstallerWindow &operator=(const UninstallerWindow &) = delete;

  // True when the command line asks for the unattended run: its first four characters are
  // exactly "/all".
  static bool IsUnattended(std::string_view command_line);

  // The window's start: the access check (refused: the message, the dialog ends with cancel,
  // false), the printer list, the worker, the buttons, and in unattended mode the complete run.
  bool Initialise();

  void SelectionChanged() { UpdateButtons(); }
  void UninstallAll();
  void UninstallSelected();
  // One step of the poll timer.
  void Poll();
  // The close box: ignored (false) while tasks are pending.
  bool CanClose();
  void About() { view_.ShowAbout(); }

  bool unattended() const { return unattended_; }
  int total() const { return total_; }
  bool running() const { return running_; }

 private:
  void ListPrinters();
  void UpdateButtons(int pending);
  void UpdateButtons() { UpdateButtons(queue_.PendingCount()); }
  void QueueAll();
  void BeginRun(int total);
  void EndRun();

  UninstallerView &view_;
  UninstallerEnvironment environment_;
  bool unattended_;
  TaskQueue queue_;
  std::vector<std::string> printers_;
  int total_ = 0;
  bool running_ = false;
};

}  // namespace k72::uninstaller
