// What the speed test window's behaviour (SpeedTestWindow) asks of its view: lists filled and
// selected, the connection display, the progress dialog, notes for the person at the window.
// The Qt dialog implements it; tests use a plain one.
//
//   class MyView : public k72::speedtest::SpeedTestView { ... };
//   MyView view;
//   k72::speedtest::SpeedTestWindow window(view, profile);
//   window.Initialise();
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "speed_test_run.h"

namespace k72::speedtest {

// Control ids of the window.
inline constexpr int kPrinterList = 1000;
inline constexpr int kSpeedList = 1001;
inline constexpr int kLengthList = 1002;
inline constexpr int kTicketTypeList = 1003;
inline constexpr int kConnectionText = 1022;
inline constexpr int kStartButton = 1033;

class SpeedTestView {
 public:
  virtual ~SpeedTestView() = default;

  // Replaces the items of list, shown in the order given, and leaves it without a selection.
  virtual void FillList(int list, const std::vector<std::string> &items) = 0;
  // The row whose text equals text, ignoring case; -1 when there is none.
  virtual int FindExact(int list, const std::string &text) const = 0;
  // Selects row (-1 or a row past the end: no selection).
  virtual void SelectRow(int list, int row) = 0;
  // The selected row, -1 when none.
  virtual int SelectedRow(int list) const = 0;
  // The selected row's text; empty when none.
  virtual std::string SelectedText(int list) const = 0;

  // "CONNECTED" and enabled, or "DISCONNECTED" and disabled.
  virtual void ShowConnection(bool connected) = 0;

  // Runs the speed test under the modal progress dialog; the dialog's result (1 success).
  virtual int32_t RunProgress(const std::string &printer, SpeedTestParameters &parameters) = 0;

  // Something the person should know that is no failure of a run (unusable stored settings,
  // settings that could not be stored).
  virtual void Note(const std::string &text) = 0;
};

}  // namespace k72::speedtest
