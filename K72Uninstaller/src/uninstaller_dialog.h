// The uninstaller's window: dialog 102 built from its template, a thin view of the behaviour in
// core/uninstaller_window.h. It forwards the list selection, the buttons, the poll timer and the
// close box, and applies what the behaviour asks of the view.
//
//   UninstallerDialog dialog(UninstallerEnvironment::Machine(), /*unattended=*/false);
//   if (dialog.Initialise()) dialog.exec();
#pragma once

#include <QDialog>
#include <QTimer>

#include "K72ToolWindow/dialog_template.h"
#include "core/uninstaller_view.h"
#include "core/uninstaller_window.h"

class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace k72::uninstaller {

// Control ids of dialog 102.
inline constexpr int kIdPrinterList = 1023;
inline constexpr int kIdUninstallSelected = 1014;
inline constexpr int kIdUninstallAll = 1015;
inline constexpr int kIdStatusLine = 1021;
inline constexpr int kIdLog = 1020;
inline constexpr int kIdProgress = 1022;
inline constexpr int kIdExit = 2;

extern const k72::toolwindow::DialogTemplate kUninstallerTemplate;

class UninstallerDialog : public QDialog, public UninstallerView {
 public:
  UninstallerDialog(UninstallerEnvironment environment, bool unattended, QWidget *parent = nullptr);
  ~UninstallerDialog() override;

  // The window's start (see UninstallerWindow::Initialise); false when the dialog has ended.
  bool Initialise() { return window_.Initialise(); }
  UninstallerWindow &behaviour() { return window_; }

  // UninstallerView
  void SetPrinters(const std::vector<std::string> &printers) override;
  int PrinterCount() const override;
  std::string PrinterAt(int index) const override;
  int SelectedPrinter() const override;
  void EnableUninstallSelected(bool enabled) override;
  void EnableUninstallAll(bool enabled) override;
  void ClearOutput() override;
  void AppendLog(const std::string &text) override;
  void SetStatus(const std::string &text) override;
  void SetProgressRange(int maximum) override;
  void SetProgressPosition(int position) override;
  void StartPollTimer(int period_ms) override;
  void StopPollTimer() override;
  void ShowMessage(const std::string &text) override;
  bool AskOkCancel(const std::string &text) override;
  void ShowAbout() override;
  void EndDialog(DialogResult result) override;

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  QListWidget *printers_;
  QPushButton *uninstall_selected_;
  QPushButton *uninstall_all_;
  QPlainTextEdit *status_;
  QPlainTextEdit *log_;
  QProgressBar *progress_;
  QTimer poll_timer_;
  UninstallerWindow window_;  // last: it stops its worker before the controls go
};

}  // namespace k72::uninstaller
