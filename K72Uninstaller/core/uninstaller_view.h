// What the uninstaller's window behaviour (UninstallerWindow) needs from a window: the printer
// list, the two uninstall buttons, the status line, the log, the progress bar, the poll timer,
// message boxes, the about box and the end of the dialog. The Qt dialog implements it; tests
// implement it with a recording fake.
//
//   class FakeView : public UninstallerView { ... };
//   FakeView view;
//   UninstallerWindow window(view, UninstallerEnvironment::Machine(), /*unattended=*/false);
//   window.Initialise();
#pragma once

#include <string>
#include <vector>

namespace k72::uninstaller {

enum class DialogResult { kOk, kCancel };

class UninstallerView {
 public:
  virtual ~UninstallerView() = default;

  // Replaces the printer list (list index i is printers[i]); nothing is selected afterwards.
  virtual void SetPrinters(const std::vector<std::string> &printers) = 0;
  // The number of list entries, the text of entry index, the selected index (-1 for none).
  virtual int PrinterCount() const = 0;
  virtual std::string PrinterAt(int index) const = 0;
  virtual int SelectedPrinter() const = 0;

  virtual void EnableUninstallSelected(bool enabled) = 0;
  virtual void EnableUninstallAll(bool enabled) = 0;

  // Empties the log and the status line.
  virtual void ClearOutput() = 0;
  // Appends text (with its own CR LF line breaks) at the end of the log.
  virtual void AppendLog(const std::string &text) = 0;
  // Replaces the status line.
  virtual void SetStatus(const std::string &text) = 0;

  virtual void SetProgressRange(int maximum) = 0;  // 0 .. maximum
  virtual void SetProgressPosition(int position) = 0;

  // The poll timer: Poll() of the behaviour every period_ms while it runs.
  virtual void StartPollTimer(int period_ms) = 0;
  virtual void StopPollTimer() = 0;

  // A message with an OK button; returns when it is closed.
  virtual void ShowMessage(const std::string &text) = 0;
  // A question with OK and Cancel; true for OK.
  virtual bool AskOkCancel(const std::string &text) = 0;
  virtual void ShowAbout() = 0;
  virtual void EndDialog(DialogResult result) = 0;
};

}  // namespace k72::uninstaller
