// A view of the uninstaller's window that records what the behaviour shows, answers its
// questions as the test says, and lets the test play the poll timer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "K72Platform/tick.h"
#include "core/uninstaller_view.h"
#include "core/uninstaller_window.h"

namespace k72::uninstaller::testing {

class FakeView : public UninstallerView {
 public:
  void SetPrinters(const std::vector<std::string> &printers) override {
    list = printers;
    selected = -1;
    ++list_fills;
  }
  int PrinterCount() const override { return static_cast<int>(list.size()); }
  std::string PrinterAt(int index) const override { return list.at(static_cast<size_t>(index)); }
  int SelectedPrinter() const override { return selected; }
  void EnableUninstallSelected(bool enabled) override { selected_enabled = enabled; }
  void EnableUninstallAll(bool enabled) override { all_enabled = enabled; }
  void ClearOutput() override {
    log.clear();
    status.clear();
  }
  void AppendLog(const std::string &text) override { log += text; }
  void SetStatus(const std::string &text) override { status = text; }
  void SetProgressRange(int maximum) override { progress_max = maximum; }
  void SetProgressPosition(int position) override {
    if (positions.empty() || positions.back() != position) positions.push_back(position);
  }
  void StartPollTimer(int period_ms) override { timer_ms = period_ms; }
  void StopPollTimer() override { timer_ms = 0; }
  void ShowMessage(const std::string &text) override { messages.push_back(text); }
  bool AskOkCancel(const std::string &text) override {
    questions.push_back(text);
    return answer_ok;
  }
  void ShowAbout() override { ++abouts; }
  void EndDialog(DialogResult result) override { ended = result; }

  // Plays the poll timer until the behaviour stops it, checking at every step that neither
  // uninstall button works and the close box is refused while the run lasts.
  void RunTimer(UninstallerWindow &window) {
    while (timer_ms > 0) {
      EXPECT_FALSE(selected_enabled);
      EXPECT_FALSE(all_enabled);
      const bool can_close = window.CanClose();
      k72::platform::SleepMs(static_cast<uint32_t>(timer_ms));
      window.Poll();
      if (timer_ms > 0) {
        EXPECT_FALSE(can_close);
      }
    }
  }

  std::vector<std::string> list;
  int selected = -1;
  int list_fills = 0;
  bool selected_enabled = false;
  bool all_enabled = false;
  std::string log;
  std::string status;
  int progress_max = -1;
  std::vector<int> positions;
  int timer_ms = 0;
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  bool answer_ok = false;
  int abouts = 0;
  std::optional<DialogResult> ended;
};

}  // namespace k72::uninstaller::testing
