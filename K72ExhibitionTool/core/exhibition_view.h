// The exhibition window as its behaviour class sees it: the control ids of the two printer
// panels and the pad, and the few things the behaviour asks of a view. The Qt dialog implements
// it; tests use a fake.
//
//   class Dialog : public ExhibitionView { ... };
//   Dialog dialog;
//   ExhibitionWindow window(dialog, program_folder);
//   window.Start();                 // fills both lists, starts the status timer
//   window.OnKey(103);              // numpad 7: speed of the active printer + 50
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace k72::exhibition {

// The controls of one printer panel (object names IDC_<id> on screen).
struct PanelIds {
  int list;
  int info_group;
  int active_label, active_value;
  int spooler_label, spooler_value;
  int speed_label, speed_value;
  int density_label, density_value;
  int status_group;
  std::array<int, 6> flags;  // status byte 0 bits 2 to 7, in that order
};

inline constexpr PanelIds kPanels[2] = {
    {1000,
     1048,
     1050,
     1051,
     1052,
     1053,
     1054,
     1055,
     1056,
     1057,
     1047,
     {1005, 1006, 1007, 1008, 1009, 1010}},
    {1001,
     1063,
     1067,
     1068,
     1066,
     1071,
     1064,
     1069,
     1065,
     1070,
     1049,
     {1040, 1041, 1042, 1043, 1044, 1045}},
};

inline constexpr int kStatusTimer = 1;
inline constexpr uint32_t kStatusTimerMs = 100;

class ExhibitionView {
 public:
  virtual ~ExhibitionView() = default;

  virtual void SetText(int id, const std::string &text) = 0;
  virtual void SetEnabled(int id, bool enabled) = 0;
  virtual void SetChecked(int id, bool checked) = 0;

  // Replaces the entries of the list (it sorts them) and selects its first entry, or its last
  // when select_last; nothing is selected in an empty list.
  virtual void FillList(int id, const std::vector<std::string> &names, bool select_last) = 0;
  // The selected entry's text; empty when nothing is selected.
  virtual std::string SelectedEntry(int id) const = 0;

  // A repeating timer whose ticks come back as ExhibitionWindow::OnTimer.
  virtual void StartTimer(int timer, uint32_t interval_ms) = 0;
};

}  // namespace k72::exhibition
