// The exhibition window's behaviour, without any window type: two printer panels, the active
// printer, the speed and density of each printer, what each pad key or button does, and what the
// status timer shows. The dialog forwards keys, buttons and timer ticks here.
//
//   ExhibitionWindow window(view, "/opt/k72/TOOLS");   // the folder of the ticket files
//   window.Start();                      // both lists, status timer
//   window.OnKey(36);                    // home (numpad 7, num lock off): speed + 50
//   window.Run(PadAction::kTicket2);     // button 1028: prints K72TicketNr02.prn
//   window.OnTimer(kStatusTimer);        // panels: active, queue, speed, density, status
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "exhibition_keys.h"
#include "exhibition_view.h"

namespace k72::exhibition {

class ExhibitionWindow {
 public:
  ExhibitionWindow(ExhibitionView &view, std::filesystem::path ticket_folder);

  // Lists the K-72 printers in both lists (list 2 selects the last of two or more), starts the
  // status timer and shows the panels.
  void Start();
  // A key going down (repeats included) while the window has the focus. True when the window
  // takes the key: the key then goes no further.
  bool OnKey(int virtual_key);
  // Runs the action of a pad button or key and shows the panels with its outcome.
  void Run(PadAction action);
  void OnTimer(int timer);

  int active() const { return active_; }
  int speed(int printer) const { return speed_[printer]; }
  int density(int printer) const { return density_[printer]; }
  // The last thing that went wrong on a printer's panel ("" when its last action worked).
  const std::string &problem(int printer) const { return problem_[printer]; }

 private:
  void Act(PadAction action);
  std::string Printer(int index) const;
  void SelectPrinter(int index);
  void PaperFeed(int amount);
  void ClearQueue();
  void PrintTicket(int ticket);
  void ChangeSpeed(int delta);
  void ChangeDensity(int delta);
  void Reset();
  void ShowPanel(int index);
  void Report(int index, bool worked, const std::string &what);

  ExhibitionView &view_;
  std::filesystem::path ticket_folder_;
  int active_ = 0;
  std::array<int, 2> speed_;
  std::array<int, 2> density_;
  std::array<std::string, 2> problem_;
  int printer_count_ = 0;
};

}  // namespace k72::exhibition
