// A plain speed test view for the behaviour tests: lists as vectors, the connection display as
// a flag, the progress dialog as a function the test gives.
#pragma once

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "speed_test_view.h"

namespace k72::speedtest::testing {

// Behaves like the combo boxes of the real dialog where the window depends on it: filling resets
// the selection to -1, FindExact ignores case, and a row out of range clears the selection.
class FakeView : public SpeedTestView {
 public:
  struct List {
    std::vector<std::string> items;
    int selected = -1;
  };

  void FillList(int list, const std::vector<std::string> &items) override {
    lists[list] = List{items, -1};
  }
  // Uses at(), so asking about a list that was never filled throws, while SelectedRow reports -1
  // for it.
  int FindExact(int list, const std::string &text) const override {
    const List &l = lists.at(list);
    for (size_t row = 0; row < l.items.size(); ++row)
      if (SameIgnoringCase(l.items[row], text)) return static_cast<int>(row);
    return -1;
  }
  // On a list never filled, this creates an empty list and leaves it with nothing selected.
  void SelectRow(int list, int row) override {
    List &l = lists[list];
    l.selected = row >= 0 && row < static_cast<int>(l.items.size()) ? row : -1;
  }
  int SelectedRow(int list) const override {
    const auto found = lists.find(list);
    return found == lists.end() ? -1 : found->second.selected;
  }
  std::string SelectedText(int list) const override {
    const int row = SelectedRow(list);
    return row < 0 ? std::string() : lists.at(list).items[row];
  }
  // connection_shown records that the display was set at all, apart from which state it shows.
  void ShowConnection(bool on) override {
    connection_shown = true;
    connected = on;
  }
  // Records each run with a copy of its parameters before the test's run function can change them;
  // without a run function the result is 0.
  int32_t RunProgress(const std::string &printer, SpeedTestParameters &parameters) override {
    runs.push_back({printer, parameters});
    return run ? run(printer, parameters) : 0;
  }
  void Note(const std::string &text) override { notes.push_back(text); }

  struct Run {
    std::string printer;
    SpeedTestParameters parameters;
  };
  std::map<int, List> lists;
  bool connection_shown = false;
  bool connected = false;
  std::vector<Run> runs;
  std::function<int32_t(const std::string &, SpeedTestParameters &)> run;
  std::vector<std::string> notes;

 private:
  // Strings of different length never match. Each char goes through unsigned char before tolower,
  // because tolower is undefined for negative values other than EOF.
  static bool SameIgnoringCase(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) ==
                    std::tolower(static_cast<unsigned char>(y));
           });
  }
};

}  // namespace k72::speedtest::testing
