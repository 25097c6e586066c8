// The print terminal's window behaviour.
#include "print_terminal_window.h"

#include <algorithm>

#include "K72SDK_cxx.h"
#include "profile_values.h"
#include "terminal_file.h"

namespace k72::printterminal {
namespace {

constexpr char kPrinterSection[] = "Printer";
constexpr char kSelectedKey[] = "Selected";
// The CONNECT button's caption, switched by Refresh from the session's state.
constexpr char kConnectedText[] = "PRINTER IS CONNECTED => SELECT TO DISCONNECT PRINTER";
constexpr char kDisconnectedText[] = "PRINTER IS DISCONNECTED => SELECT TO CONNECT PRINTER";

using Filters = std::vector<std::pair<std::string, std::string>>;

const Filters &TerminalFileFilters() {
  static const Filters filters = {{"K72 PRINT TERMINAL FILE (*.K72Pt)", "*.K72Pt"},
                                  {"All(*.*)", "*.*"}};
  return filters;
}

// The position of id in kGridButtonIds, which is also the index of its user command; -1 for every
// other control.
int GridIndexOf(int id) {
  for (int i = 0; i < kUserCommandCount; ++i)
    if (kGridButtonIds[i] == id) return i;
  return -1;
}

}  // namespace

PrintTerminalServices MachineServices() {
  PrintTerminalServices services;
  services.listPrinters = [] { return k72::sdk::ListK72Printers(); };
  return services;
}

PrintTerminalWindow::PrintTerminalWindow(PrintTerminalView &view, std::filesystem::path profile,
                                         PrintTerminalServices services)
    : view_(view), profile_(std::move(profile)), services_(std::move(services)) {
  // Printer operations of the session run under the view's progress dialog.
  session_ = std::make_unique<TerminalSession>(
      profile_, [this](K72Tb2Worker worker, const std::string &printer, void *parameters) {
        return view_.RunOperation(worker, printer, parameters);
      });
  session_->log().SetListener(
      [this](const std::string &text, const std::string &) { view_.ShowLog(text); });
  // A connection that opens, closes or is lost re-applies the enabling rules.
  session_->SetConnectionListener([this] { Refresh(); });
  // Problems found while loading are kept until Open can show them.
  startupProblems_ = session_->LoadProfile();
  const std::string selected = ReadValue(profile_, kPrinterSection, kSelectedKey);
  // An empty stored value means no printer; Close writes "" when none is selected.
  if (!selected.empty()) selectedPrinter_ = selected;
}

PrintTerminalWindow::~PrintTerminalWindow() {
  // The log's listener refers to the view, which may be going too.
  session_->log().SetListener(nullptr);
  // The connection listener calls Refresh on the view; cleared so nothing calls it while session_
  // is destroyed after this body.
  session_->SetConnectionListener(nullptr);
}

void PrintTerminalWindow::Open() {
  terminalFilePath_.clear();
  sendFilePath_.clear();
  SetGridCaptions();
  FillCommandLineItems();
  // The first Refresh uses the printer remembered from the profile; the second uses the one the
  // view actually selected in the filled list.
  Refresh();
  FillPrinterList();
  Refresh();
  Report(startupProblems_);
  // Cleared so that a later Open does not report the same problems again.
  startupProblems_.clear();
}

void PrintTerminalWindow::SetGridCaptions() {
  for (int i = 0; i < kUserCommandCount; ++i)
    view_.SetControlText(kGridButtonIds[i],
                         session_->commands()[static_cast<size_t>(i)].buttonText);
}

void PrintTerminalWindow::FillCommandLineItems() {
  view_.SetCommandLineItems(session_->history().lines());
}

void PrintTerminalWindow::FillPrinterList() {
  // Without a listing service the list is empty.
  printers_ = services_.listPrinters ? services_.listPrinters() : std::vector<std::string>{};
  view_.SetPrinterList(printers_);
  const std::string wanted = selectedPrinter_.value_or("");
  int row = -1;
  for (size_t i = 0; i < printers_.size() && row < 0; ++i)
    if (k72::sdk::SamePrinterName(printers_[i], wanted)) row = static_cast<int>(i);
  // Example: remembered "B" among {"A", "B"} selects row 1; a remembered name not in the list
  // selects row 0; an empty list selects -1, leaving no printer.
  if (row < 0 && !printers_.empty()) row = 0;
  view_.SelectPrinterRow(row);
  // Read back from the view, so selectedPrinter_ matches what the list shows.
  ReadPrinterSelection();
}

void PrintTerminalWindow::ReadPrinterSelection() {
  selectedPrinter_.reset();
  const int row = view_.SelectedPrinterRow();
  // A row outside the list, including -1, leaves no printer selected.
  if (row >= 0 && static_cast<size_t>(row) < printers_.size())
    selectedPrinter_ = printers_[static_cast<size_t>(row)];
}

void PrintTerminalWindow::OnPrinterSelectionChanged() {
  ReadPrinterSelection();
  Refresh();
}

void PrintTerminalWindow::Refresh() {
  const bool isConnected = session_->connected();
  const bool hasPrinter = selectedPrinter_.has_value();
  // The selection is locked while connected, so the printer cannot change under an open
  // connection.
  view_.EnableControl(kIdPrinterList, !isConnected);
  // These controls need a printer; the rest are always enabled.
  for (int id : {kIdConnect, kIdSoftReset, kIdSendFile}) view_.EnableControl(id, hasPrinter);
  for (int id : kGridButtonIds) view_.EnableControl(id, hasPrinter);
  for (int id : {kIdLoadFromFile, kIdSaveToFile, kIdEditCommands, kIdExit, kIdSend, kIdClear,
                 kIdCommandLine, kIdLog})
    view_.EnableControl(id, true);
  view_.SetControlText(kIdConnect, isConnected ? kConnectedText : kDisconnectedText);
}

void PrintTerminalWindow::OnButton(int id) {
  // The progress dialog is modal; a click that still arrives while it runs is dropped.
  if (session_->operationRunning()) return;
  // "" when no printer is selected; the printer-bound buttons are disabled then.
  const std::string printer = selectedPrinter_.value_or("");
  if (const int index = GridIndexOf(id); index >= 0) {
    const UserCommand &entry = session_->commands()[static_cast<size_t>(index)];
    session_->SendCommand(entry.command, entry.buttonText, printer);
    return;
  }
  switch (id) {
    case kIdSend:
      if (session_->SendLine(view_.CommandLineText(), printer)) {
        // Refilling the items adds the line just sent and empties the command line.
        FillCommandLineItems();
        view_.FocusCommandLine();
      }
      break;
    case kIdClear:
      session_->log().Clear();
      break;
    case kIdConnect:
      if (session_->connected()) {
        session_->Disconnect();
      } else if (selectedPrinter_) {
        session_->Connect(*selectedPrinter_);
      }
      // Also refreshed here because Connect may fail and leave the state unchanged.
      Refresh();
      break;
    case kIdSoftReset:
      session_->SendCommand(kSoftResetCommand, "", printer);
      break;
    case kIdEditCommands:
      EditCommands();
      break;
    case kIdSaveToFile:
      SaveToFile();
      break;
    case kIdLoadFromFile:
      LoadFromFile();
      break;
    case kIdSendFile:
      SendFile();
      break;
    // Exit and any unknown id do nothing here.
    default:
      break;
  }
}

void PrintTerminalWindow::OnTimer() {
  // Skipped while a worker holds the connection (see TerminalSession).
  if (session_->PollDue()) session_->Poll();
}

void PrintTerminalWindow::Close() {
  std::vector<std::string> problems = session_->StoreHistory();
  std::string problem;
  if (!WriteExactValue(profile_, kPrinterSection, kSelectedKey, selectedPrinter_.value_or(""),
                       &problem))
    problems.push_back(problem);
  // History and printer problems are reported together in one message.
  Report(problems);
}

void PrintTerminalWindow::EditCommands() {
  std::vector<EditedCommand> edited;
  for (const UserCommand &entry : session_->commands())
    edited.push_back({entry.buttonText, entry.command});
  if (!view_.EditCommands(edited)) return;
  UserCommandList &list = session_->commands();
  // Only as many entries as both lists hold are copied, each trimmed of blanks.
  for (size_t i = 0; i < list.size() && i < edited.size(); ++i)
    list[i] = {TrimBlanks(edited[i].buttonText), TrimBlanks(edited[i].command)};
  Report(session_->StoreCommands());
  // The command line items are untouched; only the captions change.
  SetGridCaptions();
}

void PrintTerminalWindow::SaveToFile() {
  FileDialogRequest request{"K72 PRINT TERMINAL FILE TO SAVE INTO ...", TerminalFileFilters(),
                            true};
  // The dialog starts from the last terminal file saved or loaded.
  std::string path = terminalFilePath_;
  if (!view_.ChooseFile(request, path)) return;
  // The path is remembered even when writing then fails.
  terminalFilePath_ = WithTerminalExtension(path);
  Report(SaveTerminalFile(terminalFilePath_, session_->commands(), session_->history().lines()));
}

void PrintTerminalWindow::LoadFromFile() {
  FileDialogRequest request{"K72 PRINT TERMINAL FILE TO LOAD FROM ...", TerminalFileFilters(),
                            false};
  std::string path = terminalFilePath_;
  if (!view_.ChooseFile(request, path)) return;
  // Remembered before loading, so a failed load still offers this path next time.
  terminalFilePath_ = path;
  TerminalFileContents contents;
  std::string why;
  if (!LoadTerminalFile(path, &contents, &why)) {
    view_.ShowMessage(why + "\nThe user commands and the command history are unchanged.");
    return;
  }
  // Entries missing from the file become empty; nothing is written to the profile here.
  session_->commands() = contents.commands;
  // Loaded lines are appended to the existing history, not replacing it.
  for (const std::string &line : contents.history) session_->history().Append(line);
  SetGridCaptions();
  FillCommandLineItems();
}

void PrintTerminalWindow::SendFile() {
  FileDialogRequest request{
      "K-72 PRINT TERMINAL - SELECT FILE TO SEND TO PRINTER",
      {{"PRN (*.prn)", "*.PRN"}, {"BIN (*.bin)", "*.BIN"}, {"All(*.*)", "*.*"}},
      false};
  std::string path = sendFilePath_;
  if (!view_.ChooseFile(request, path)) return;
  sendFilePath_ = path;
  // Sent to "" when no printer is selected; the button is disabled then.
  session_->SendFile(path, selectedPrinter_.value_or(""));
}

void PrintTerminalWindow::Report(const std::vector<std::string> &problems) {
  std::vector<std::string> unique;
  for (const std::string &problem : problems)
    if (std::find(unique.begin(), unique.end(), problem) == unique.end()) unique.push_back(problem);
  if (unique.empty()) return;
  std::string text;
  for (const std::string &problem : unique) text += (text.empty() ? "" : "\n") + problem;
  view_.ShowMessage(text);
}

}  // namespace k72::printterminal
