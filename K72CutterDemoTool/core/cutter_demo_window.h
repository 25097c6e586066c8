// The cutter demo window's behaviour, without any window type: the settings, what the two
// buttons and the two timers do, which controls are enabled, and what the status and job panels
// show. The dialog forwards its events here and carries out the view calls.
//
//   CutterDemoWindow window(view, k72::platform::ApplicationProfilePath(kProgramName));
//   window.Start();                          // status timer, stored settings, printer list
//   window.OnSingleTicket();                 // button 1004
//   window.OnToggleAutomatic();              // button 1018: timer 2 at the interval
//   window.OnTimer(kAutoTimer);              // one automatic ticket
//   window.OnClose();                        // close box: the settings are stored
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "cutter_demo_settings.h"
#include "cutter_demo_view.h"
#include "printer_panels.h"

namespace k72::cutterdemo {

inline constexpr char kPrintingDisabled[] = "\nPRINTING DISABLED";
inline constexpr char kPrintingEnabled[] = "\nPRINTING ENABLED";
inline constexpr char kPrintingSingle[] = "\nPRINTING SINGLE TICKET\n";
inline constexpr char kPrintoutCompleted[] = "\nTICKET PRINTOUT COMPLETED";
inline constexpr char kNoPrinterSelected[] = "NO PRINTER SELECTED";

class CutterDemoWindow {
 public:
  CutterDemoWindow(CutterDemoView &view, std::filesystem::path profile);

  // Starts the status timer, reads the stored settings, lists the K-72 printers and shows it all,
  // the panels included.
  void Start();
  // Button 1004: one ticket now, without number and interval.
  void OnSingleTicket();
  // Button 1018: switches the automatic tickets on or off.
  void OnToggleAutomatic();
  // A tick of kStatusTimer or kAutoTimer.
  void OnTimer(int timer);
  // The close box: reads the controls and stores the settings. (Exit stores nothing: the
  // dialog just ends without calling anything here.)
  void OnClose();

  const CutterDemoSettings &settings() const { return settings_; }
  bool automatic() const { return automatic_; }
  uint8_t job() const { return job_; }

 private:
  void ReadControls();
  void UpdateControls();
  void StoreSettings();
  void PrintTicket(bool automatic);
  void ShowStatus();
  void ShowPrinterStatus(const StatusPanel &panel);
  void ShowJob(const JobPanel &panel);

  CutterDemoView &view_;
  std::filesystem::path profile_;
  CutterDemoSettings settings_;
  bool automatic_ = false;
  uint8_t job_ = 255;
  std::string status_text_ = kPrintingDisabled;
  std::string error_text_ = "-";
};

// The absolute value of the decimal number at the start of text (blanks, a sign, digits; what
// follows is ignored); 0 when there is none, INT32_MAX for anything larger.
int32_t LeadingNumberMagnitude(const std::string &text);

}  // namespace k72::cutterdemo
