// A view of the print terminal's window for behaviour tests: records texts, enabling, lists,
// the log and messages; answers file and editor requests from queued replies; runs operations
// under the terminal front end (null owner) as `k72` does.
//
//   FakeTerminalView view;
//   PrintTerminalWindow window(view, profile, {[] { return std::vector<std::string>{"P"}; }});
//   view.commandLine = "[0a]";
//   window.OnButton(kIdSend);
//   EXPECT_EQ(view.items, std::vector<std::string>{"[0a]"});
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "print_terminal_view.h"

namespace k72::printterminal::testing {

class FakeTerminalView : public PrintTerminalView {
 public:
  void SetControlText(int id, const std::string &text) override { texts[id] = text; }
  void EnableControl(int id, bool enabled) override { enabled_[id] = enabled; }
  bool enabled(int id) const {
    auto it = enabled_.find(id);
    return it != enabled_.end() && it->second;
  }

  void SetPrinterList(const std::vector<std::string> &names) override {
    printers = names;
    row = -1;
  }
  void SelectPrinterRow(int r) override { row = r; }
  int SelectedPrinterRow() override { return row; }

  std::string CommandLineText() override { return commandLine; }
  void SetCommandLineItems(const std::vector<std::string> &list) override {
    items = list;
    commandLine.clear();
  }
  void FocusCommandLine() override { ++focused; }

  void ShowLog(const std::string &text) override {
    std::lock_guard lock(logMutex);
    log = text;
  }
  std::string Log() {
    std::lock_guard lock(logMutex);
    return log;
  }

  bool ChooseFile(const FileDialogRequest &request, std::string &path) override {
    requests.push_back(request);
    initialPaths.push_back(path);
    if (files.empty()) return false;
    std::optional<std::string> next = files.front();
    files.pop_front();
    if (!next) return false;
    path = *next;
    return true;
  }

  bool EditCommands(std::vector<EditedCommand> &commands) override {
    shownInEditor = commands;
    if (!editorAnswer) return false;
    commands = *editorAnswer;
    return true;
  }

  void ShowMessage(const std::string &text) override { messages.push_back(text); }

  int32_t RunOperation(K72Tb2Worker worker, const std::string &printerName,
                       void *parameters) override {
    operations.push_back(printerName);
    if (duringOperation) duringOperation();
    return K72Tb2_DioDoDialogIo(nullptr, 0, worker, printerName.c_str(), parameters, 0);
  }

  std::map<int, std::string> texts;
  std::vector<std::string> printers;
  int row = -1;
  std::string commandLine;
  std::vector<std::string> items;
  int focused = 0;
  std::mutex logMutex;
  std::string log;
  std::deque<std::optional<std::string>> files;  // answers of ChooseFile (nullopt: cancelled)
  std::vector<FileDialogRequest> requests;
  std::vector<std::string> initialPaths;
  std::optional<std::vector<EditedCommand>> editorAnswer;  // nullopt: cancelled
  std::vector<EditedCommand> shownInEditor;
  std::vector<std::string> messages;
  std::vector<std::string> operations;  // the printer name of each operation run
  // Called as each operation starts, as the window's timer would be in the dialog's event loop.
  std::function<void()> duringOperation;

 private:
  std::map<int, bool> enabled_;
};

}  // namespace k72::printterminal::testing
