// The print terminal's window: the dialog built from its template, a thin view of the behaviour
// class PrintTerminalWindow (core/). It forwards clicks, the printer list's changes, the 100 ms
// timer and the closing, and applies what the behaviour asks. Texts cross as Windows-1252 bytes.
//
//   PrintTerminalDialog dialog;            // the tool's application profile
//   dialog.exec();
//   PrintTerminalDialog test_dialog(dir / "K72PrintTerminal.ini");
#pragma once

#include <QDialog>
#include <QString>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "print_terminal_view.h"
#include "print_terminal_window.h"

class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace k72::printterminal {

inline constexpr const char *kProgramName = "K72PrintTerminal";
inline constexpr int kPollTimerMs = 100;

class PrintTerminalDialog : public QDialog, public PrintTerminalView {
 public:
  // profile: the settings file; empty for the tool's application profile.
  explicit PrintTerminalDialog(std::filesystem::path profile = {});
  ~PrintTerminalDialog() override;

  PrintTerminalWindow &window() { return *window_; }

  // PrintTerminalView
  void SetControlText(int id, const std::string &text) override;
  void EnableControl(int id, bool enabled) override;
  void SetPrinterList(const std::vector<std::string> &names) override;
  void SelectPrinterRow(int row) override;
  int SelectedPrinterRow() override;
  std::string CommandLineText() override;
  void SetCommandLineItems(const std::vector<std::string> &items) override;
  void FocusCommandLine() override;
  void ShowLog(const std::string &text) override;
  bool ChooseFile(const FileDialogRequest &request, std::string &path) override;
  bool EditCommands(std::vector<EditedCommand> &commands) override;
  void ShowMessage(const std::string &text) override;
  int32_t RunOperation(K72Tb2Worker worker, const std::string &printerName,
                       void *parameters) override;

 private:
  void OnSend();
  void ApplyPendingLog();
  void FitGridCaption(QPushButton *button, const QString &caption);

  std::filesystem::path profile_;
  std::unique_ptr<PrintTerminalWindow> window_;
  QTimer *timer_ = nullptr;
  QPlainTextEdit *log_ = nullptr;

  // The newest log text handed over by any thread, shown by the window's thread.
  std::mutex logMutex_;
  std::string pendingLog_;
  bool logPending_ = false;
};

}  // namespace k72::printterminal
