// An exhibition view without a window: it keeps what the behaviour sets, sorts and selects the
// lists as the dialog does, and lets a test pick another entry.
//
//   FakeExhibitionView view;
//   ExhibitionWindow window(view, folder);
//   window.Start();
//   EXPECT_EQ(view.SelectedEntry(1001), "K-72 C");
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "exhibition_view.h"

namespace k72::exhibition::testing {

class FakeExhibitionView : public ExhibitionView {
 public:
  void SetText(int id, const std::string &text) override { texts[id] = text; }
  void SetEnabled(int id, bool on) override { enabled[id] = on; }
  void SetChecked(int id, bool on) override { checked[id] = on; }
  void FillList(int id, const std::vector<std::string> &names, bool select_last) override {
    std::vector<std::string> &entries = lists[id];
    entries = names;
    std::sort(entries.begin(), entries.end());
    selected[id] = entries.empty() ? -1 : select_last ? static_cast<int>(entries.size()) - 1 : 0;
  }
  std::string SelectedEntry(int id) const override {
    auto list = lists.find(id);
    auto index = selected.find(id);
    if (list == lists.end() || index == selected.end() || index->second < 0) return {};
    return list->second[static_cast<size_t>(index->second)];
  }
  void StartTimer(int timer, uint32_t interval_ms) override { timers[timer] = interval_ms; }

  std::map<int, std::string> texts;
  std::map<int, bool> enabled;
  std::map<int, bool> checked;
  std::map<int, std::vector<std::string>> lists;
  std::map<int, int> selected;
  std::map<int, uint32_t> timers;
};

}  // namespace k72::exhibition::testing
