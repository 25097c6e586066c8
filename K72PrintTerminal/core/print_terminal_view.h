// The print terminal's window as its behaviour class sees it: the control ids of the two dialog
// templates and what the behaviour asks of a view. The Qt dialog implements it; tests use a fake.
// Every text crossing this interface is 8-bit Windows-1252 (» and « are the bytes BB and AB),
// file paths are the file system's bytes.
//
//   class Dialog : public QDialog, public PrintTerminalView { ... };
//   PrintTerminalWindow window(dialog, profilePath);
//   window.Open();                      // captions, history, printers, refresh
//   every 100 ms: window.OnTimer();     // polls what the printer sent while connected
//   on a click:   window.OnButton(kIdSend);
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "K72TB2.h"

namespace k72::printterminal {

// Controls of the main window (dialog 102).
enum ControlId : int {
  kIdLoadFromFile = 3,
  kIdSaveToFile = 4,
  kIdSoftReset = 5,
  kIdExit = 6,
  kIdEditCommands = 7,
  kIdSendFile = 8,
  kIdConnect = 1014,
  kIdPrinterList = 1015,
  kIdCommandLine = 1054,
  kIdSend = 1055,
  kIdClear = 1056,
  kIdLog = 1085,
};

inline constexpr int kUserCommandCount = 24;

// The grid button of each user command, row by row (1079 is not among them).
inline constexpr int kGridButtonIds[kUserCommandCount] = {
    1058, 1059, 1060, 1061, 1062, 1063, 1064, 1065,  // row 1
    1066, 1067, 1068, 1069, 1070, 1071, 1072, 1073,  // row 2
    1074, 1075, 1076, 1077, 1078, 1080, 1081, 1082,  // row 3
};

// The command list editor (dialog 105): the two edits of each user command.
inline constexpr int kEditorButtonTextIds[kUserCommandCount] = {
    1059, 1061, 1063, 1065, 1067, 1069, 1071, 1073,  // row 1
    1091, 1093, 1095, 1097, 1099, 1101, 1103, 1105,  // row 2
    1109, 1110, 1112, 1114, 1116, 1118, 1120, 1122,  // row 3
};
inline constexpr int kEditorCommandIds[kUserCommandCount] = {
    1060, 1062, 1064, 1066, 1068, 1070, 1072, 1074,  // row 1
    1108, 1094, 1096, 1098, 1100, 1102, 1104, 1106,  // row 2
    1124, 1111, 1113, 1115, 1117, 1119, 1121, 1123,  // row 3
};
inline constexpr int kIdEditorOk = 1;
inline constexpr int kIdEditorCancel = 2;

// A file dialog: title, description and pattern pairs, open (existing file) or save.
struct FileDialogRequest {
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters;
  bool save = false;
};

// One user command as the editor shows it (the behaviour trims what comes back).
struct EditedCommand {
  std::string buttonText;
  std::string command;
};

class PrintTerminalView {
 public:
  virtual ~PrintTerminalView() = default;

  virtual void SetControlText(int id, const std::string &text) = 0;
  virtual void EnableControl(int id, bool enabled) = 0;

  // The printer list (1015): its items in this order, the selected row (-1: none).
  virtual void SetPrinterList(const std::vector<std::string> &names) = 0;
  virtual void SelectPrinterRow(int row) = 0;
  virtual int SelectedPrinterRow() = 0;

  // The command line (1054): its text, and its drop-down items (setting them empties the text).
  virtual std::string CommandLineText() = 0;
  virtual void SetCommandLineItems(const std::vector<std::string> &items) = 0;
  virtual void FocusCommandLine() = 0;

  // The log (1085) shows this whole text (CR LF between lines) with its end in view. Called from
  // the window's thread and from a worker's thread: the view hands it to its own thread.
  virtual void ShowLog(const std::string &text) = 0;

  // The file dialog with path as the initial name; true with path set when one was chosen.
  virtual bool ChooseFile(const FileDialogRequest &request, std::string &path) = 0;

  // The command list editor, modal, filled with commands; true (commands holding the fields'
  // texts) when it was closed with OK, false when cancelled.
  virtual bool EditCommands(std::vector<EditedCommand> &commands) = 0;

  // A message for the user (a file that is not a terminal file, a setting that could not be
  // stored); the window waits until it is acknowledged.
  virtual void ShowMessage(const std::string &text) = 0;

  // Runs a printer operation under the progress dialog owned by the window
  // (K72Tb2_DioDoDialogIo); returns its result.
  virtual int32_t RunOperation(K72Tb2Worker worker, const std::string &printerName,
                               void *parameters) = 0;
};

}  // namespace k72::printterminal
