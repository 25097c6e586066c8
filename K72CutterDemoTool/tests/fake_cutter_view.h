// A cutter demo view without a window: it keeps what the behaviour sets, lets a test type into
// the edits and tick radio buttons, and records the timers.
//
//   FakeCutterView view;
//   CutterDemoWindow window(view, profile);
//   window.Start();
//   view.texts[kIdInterval] = "0";
//   window.OnToggleAutomatic();
//   EXPECT_EQ(view.timers[kAutoTimer], 1u);
#pragma once

#include <strings.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cutter_demo_view.h"

namespace k72::cutterdemo::testing {

class FakeCutterView : public CutterDemoView {
 public:
  void SetText(int id, const std::string &text) override { texts[id] = text; }
  std::string Text(int id) const override {
    auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
  }
  void SetEnabled(int id, bool on) override { enabled[id] = on; }
  void SetChecked(int id, bool on) override { checked[id] = on; }
  bool IsChecked(int id) const override {
    auto it = checked.find(id);
    return it != checked.end() && it->second;
  }
  void FillPrinters(const std::vector<std::string> &names) override {
    printers = names;
    std::sort(printers.begin(), printers.end());
    selected = printers.empty() ? -1 : 0;
  }
  bool SelectPrinter(const std::string &name) override {
    for (size_t i = 0; i < printers.size(); ++i) {
      if (strcasecmp(printers[i].c_str(), name.c_str()) == 0) {
        selected = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }
  std::string SelectedPrinter() const override {
    return selected < 0 ? std::string() : printers[static_cast<size_t>(selected)];
  }
  void StartTimer(int timer, uint32_t interval_ms) override { timers[timer] = interval_ms; }
  void KillTimer(int timer) override { timers.erase(timer); }
  void Focus(int id) override { focused = id; }

  // A person choosing cut option 0 to 4.
  void ChooseCut(uint32_t option) {
    for (uint32_t i = 0; i < 5; ++i) checked[kCutRadio[i]] = i == option;
  }
  bool Enabled(int id) const {
    auto it = enabled.find(id);
    return it != enabled.end() && it->second;
  }

  std::map<int, std::string> texts;
  std::map<int, bool> enabled;
  std::map<int, bool> checked;
  std::vector<std::string> printers;
  int selected = -1;
  std::map<int, uint32_t> timers;
  int focused = 0;
};

}  // namespace k72::cutterdemo::testing
