// The cutter demo window as its behaviour class sees it: control ids of the dialog template and
// the few things the behaviour asks of a view. The Qt dialog implements it; tests use a fake.
//
//   class Dialog : public CutterDemoView { ... };
//   Dialog dialog;
//   CutterDemoWindow window(dialog, profile);
//   window.Start();                       // fills the list, shows the stored settings
//   dialog.SetText(kIdInterval, "500");  // as if the user typed it
//   window.OnToggleAutomatic();          // starts timer kAutoTimer with 500 ms
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace k72::cutterdemo {

// Control ids of the dialog (object names IDC_<id> on screen).
enum ControlId : int {
  kIdPrinterList = 1000,
  kIdTicketNumber = 1003,
  kIdSingleTicket = 1004,
  kIdTemperatureAlert = 1005,
  kIdLastIncomplete = 1006,
  kIdPaperJam = 1007,
  kIdPaperLow = 1008,
  kIdOutOfPaper = 1009,
  kIdPowerOn = 1010,
  kIdJobNumber = 1011,
  kIdJobSpooler = 1012,
  kIdJobPrinter = 1013,
  kIdTicketCount = 1014,
  kIdJobConfirmed = 1015,
  kIdJobNumberLabel = 1016,
  kIdInterval = 1017,
  kIdAutomatic = 1018,
  kIdStatusText = 1019,
  kIdErrorText = 1020,
  kIdNoCut = 1021,
  kIdPartialCut = 1022,
  kIdFullCut = 1023,
  kIdFullCutPresent = 1024,
  kIdPartialCutPresent = 1025,
  kIdPresenting = 1026,
  kIdFatalError = 1027,
  kIdHexCode = 1034,
  kIdCelsius = 1039,
  kIdFahrenheit = 1040,
  kIdCelsiusUnit = 1041,
  kIdFahrenheitUnit = 1042,
};

// The radio button of each cut option 0 to 4.
inline constexpr int kCutRadio[5] = {kIdNoCut, kIdFullCut, kIdFullCutPresent, kIdPartialCut,
                                     kIdPartialCutPresent};

// The status flag check boxes and the bit of status byte 0 each one shows.
struct FlagBox {
  int id;
  int bit;
};
inline constexpr FlagBox kFlagBoxes[8] = {
    {kIdTemperatureAlert, 2}, {kIdLastIncomplete, 3}, {kIdPaperJam, 4},   {kIdPaperLow, 5},
    {kIdOutOfPaper, 6},       {kIdPowerOn, 7},        {kIdPresenting, 1}, {kIdFatalError, 0}};

// Window timers: the status display and the automatic tickets.
enum TimerId : int { kStatusTimer = 1, kAutoTimer = 2 };
inline constexpr uint32_t kStatusTimerMs = 500;

class CutterDemoView {
 public:
  virtual ~CutterDemoView() = default;

  // Texts are 8-bit, as the SDK and the profile hold them.
  virtual void SetText(int id, const std::string &text) = 0;
  virtual std::string Text(int id) const = 0;
  virtual void SetEnabled(int id, bool enabled) = 0;
  virtual void SetChecked(int id, bool checked) = 0;
  virtual bool IsChecked(int id) const = 0;

  // Replaces the printer list with names (the list sorts them) and selects its first entry.
  virtual void FillPrinters(const std::vector<std::string> &names) = 0;
  // Selects the entry equal to name, ignoring case; false (selection unchanged) when none is.
  virtual bool SelectPrinter(const std::string &name) = 0;
  // The selected entry's text; empty when nothing is selected.
  virtual std::string SelectedPrinter() const = 0;

  // Starts (or restarts) a repeating timer; its ticks come back as CutterDemoWindow::OnTimer.
  virtual void StartTimer(int timer, uint32_t interval_ms) = 0;
  virtual void KillTimer(int timer) = 0;
  virtual void Focus(int id) = 0;
};

}  // namespace k72::cutterdemo
