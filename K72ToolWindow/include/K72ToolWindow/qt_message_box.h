// The platform's message-box service (K72Platform/message_box.h) answered by a real QMessageBox.
//
//   QApplication app(argc, argv);
//   k72::toolwindow::InstallQtMessageBoxHandler();   // RunToolApplication() does this for you
//   ...
//   int answer = k72::platform::ShowMessageBox(this, "Do you want to do this now ?", "Restart",
//                                              k72::toolwindow::kMbOkCancel);
//   if (answer == k72::toolwindow::kIdOk) ...
//
// style is the original's button/icon value: the low four bits choose the buttons (kMbOk,
// kMbOkCancel, kMbAbortRetryIgnore, kMbYesNoCancel, kMbYesNo, kMbRetryCancel), bits 4..7 the
// icon (kMbIconError, kMbIconQuestion, kMbIconWarning, kMbIconInformation; none: no icon). The
// answer is the pressed button's id (kIdOk ... kIdNo); Escape or the close box give kIdCancel
// where the box has a Cancel button, and the only button's id for an OK-only box.
//
// owner: a QWidget * (or null). A pointer that is not a live widget is treated as null. The box
// is modal and has the object name "K72MessageBox"; its buttons are named "IDOK", "IDCANCEL",
// "IDABORT", "IDRETRY", "IDIGNORE", "IDYES", "IDNO", so tests can press them by name.
//
// Any thread may call the service: a call off the GUI thread is handed to the GUI thread and
// blocks until the box is answered. Without a QApplication the platform's standard-error
// output answers (kIdOk).
#pragma once

#include <cstdint>
#include <string_view>

class QWidget;

namespace k72::toolwindow {

inline constexpr uint32_t kMbOk = 0x0;
inline constexpr uint32_t kMbOkCancel = 0x1;
inline constexpr uint32_t kMbAbortRetryIgnore = 0x2;
inline constexpr uint32_t kMbYesNoCancel = 0x3;
inline constexpr uint32_t kMbYesNo = 0x4;
inline constexpr uint32_t kMbRetryCancel = 0x5;
inline constexpr uint32_t kMbIconError = 0x10;
inline constexpr uint32_t kMbIconQuestion = 0x20;
inline constexpr uint32_t kMbIconWarning = 0x30;
inline constexpr uint32_t kMbIconInformation = 0x40;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Routes k72::platform::ShowMessageBox to ShowQtMessageBox for the whole process.
void InstallQtMessageBoxHandler();
// Restores the platform's standard-error output.
void UninstallQtMessageBoxHandler();

// Shows the box on the GUI thread (from any thread) and returns the pressed button's id.
int ShowQtMessageBox(QWidget *owner, std::string_view text, std::string_view caption,
                     uint32_t style);

}  // namespace k72::toolwindow
