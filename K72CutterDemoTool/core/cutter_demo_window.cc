/*
 * Runs the cutter demo window's behaviour against a CutterDemoView. The buttons and the close box
 * go through ReadControls, which takes the controls into settings_ before anything is stored or
 * printed. PrintTicket prints with settings_ and advances the counters of automatic runs.
 * UpdateControls then pushes settings_, the two texts and the automatic flag back to the view. The
 * status timer refreshes the printer and job panels, and the automatic timer drives one ticket per
 * tick.
 */
#include "cutter_demo_window.h"

#include <K72SDK.h>
#include <K72SDK_cxx.h>

#include <cctype>
#include <climits>
#include <utility>
#include <vector>

#include "cutter_ticket.h"
#include "printer_panels.h"
#include "ticket_estimate.h"

namespace k72::cutterdemo {
namespace {

// Controls that take input while no automatic run is on.
constexpr int kInputControls[] = {
    kIdPrinterList, kIdTicketNumber,   kIdTicketCount, kIdInterval,          kIdNoCut,
    kIdFullCut,     kIdFullCutPresent, kIdPartialCut,  kIdPartialCutPresent, kIdSingleTicket};

}  // namespace

// Skips blanks and tabs, steps over one sign without keeping it, then accumulates digits in 64
// bits. For example, " -42x" gives 42, "abc" gives 0, and "99999999999" stops at INT32_MAX as soon
// as the value passes 2147483647.
int32_t LeadingNumberMagnitude(const std::string &text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  int64_t value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = value * 10 + (text[at] - '0');
    // Before this check the value is at most INT32_MAX * 10 + 9, which still fits in int64_t.
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

CutterDemoWindow::CutterDemoWindow(CutterDemoView &view, std::filesystem::path profile)
    : view_(view), profile_(std::move(profile)) {}

// UpdateControls runs after FillPrinters, which selects the first entry. SelectPrinter then moves
// to the stored name when the list has it, ignoring case, and otherwise the first entry stays
// selected.
void CutterDemoWindow::Start() {
  view_.StartTimer(kStatusTimer, kStatusTimerMs);
  job_ = K72_JOB_NONE;
  automatic_ = false;
  status_text_ = kPrintingDisabled;
  error_text_ = "-";
  settings_ = LoadCutterDemoSettings(profile_);
  view_.FillPrinters(k72::sdk::ListK72Printers());
  UpdateControls();
  ShowStatus();
}

// Option 0 is the default. The first checked radio of options 1 to 4 wins, so with none of them
// checked the cut option is 0.
void CutterDemoWindow::ReadControls() {
  settings_.printer = view_.SelectedPrinter();
  // A typed negative number is kept as its magnitude, so "-5" becomes 5.
  settings_.ticket_number = LeadingNumberMagnitude(view_.Text(kIdTicketNumber));
  settings_.tickets_left = LeadingNumberMagnitude(view_.Text(kIdTicketCount));
  settings_.interval_ms = LeadingNumberMagnitude(view_.Text(kIdInterval));
  settings_.cut_option = 0;
  for (uint32_t option : {1u, 2u, 3u, 4u}) {
    if (view_.IsChecked(kCutRadio[option])) {
      settings_.cut_option = option;
      break;
    }
  }
}

// Writes the parsed values back to the fields, so a typed "  -500ms" shows as "500" afterwards.
void CutterDemoWindow::UpdateControls() {
  view_.SelectPrinter(settings_.printer);
  view_.SetText(kIdTicketNumber, std::to_string(settings_.ticket_number));
  view_.SetText(kIdTicketCount, std::to_string(settings_.tickets_left));
  view_.SetText(kIdInterval, std::to_string(settings_.interval_ms));
  view_.SetText(kIdStatusText, status_text_);
  view_.SetText(kIdErrorText, error_text_);
  view_.SetText(kIdAutomatic, automatic_ ? "Stop &Automatic Ticket Printout"
                                         : "Start &Automatic Ticket Printout");
  for (uint32_t option = 0; option < 5; ++option)
    view_.SetChecked(kCutRadio[option], option == settings_.cut_option);
  // While an automatic run is on, the input controls are disabled and the two text fields enabled;
  // otherwise the reverse.
  for (int id : kInputControls) view_.SetEnabled(id, !automatic_);
  view_.SetEnabled(kIdStatusText, automatic_);
  view_.SetEnabled(kIdErrorText, automatic_);
}

void CutterDemoWindow::StoreSettings() {
  StoreCutterDemoSettings(profile_, settings_);
}

// A single ticket leaves the ticket number and count unchanged, because PrintTicket(false) skips
// the counting. The status text returns to disabled afterwards.
void CutterDemoWindow::OnSingleTicket() {
  ReadControls();
  StoreSettings();
  status_text_ = "-";
  error_text_ = "-";
  PrintTicket(false);
  status_text_ = kPrintingDisabled;
  UpdateControls();
}

// The flag flips first, so the texts, the enabled controls and the timer follow the new state. The
// interval is clamped to at least 1 before it is stored, so an empty or zero field stores 1 and
// the timer never gets 0.
void CutterDemoWindow::OnToggleAutomatic() {
  automatic_ = !automatic_;
  ReadControls();
  if (settings_.interval_ms < 1) settings_.interval_ms = 1;
  StoreSettings();
  status_text_ = automatic_ ? kPrintingEnabled : kPrintingDisabled;
  error_text_ = "-";
  UpdateControls();
  // The automatic timer is killed on both turns and restarted only when switching on, so switching
  // off leaves no ticks behind.
  view_.KillTimer(kAutoTimer);
  if (automatic_) view_.StartTimer(kAutoTimer, static_cast<uint32_t>(settings_.interval_ms));
  view_.Focus(kIdAutomatic);
}

void CutterDemoWindow::OnTimer(int timer) {
  if (timer == kStatusTimer) {
    ShowStatus();
  } else if (timer == kAutoTimer && automatic_) {
    PrintTicket(true);
  }
}

void CutterDemoWindow::OnClose() {
  ReadControls();
  StoreSettings();
}

// An automatic tick with no tickets left shows the completed text and prints nothing. The run and
// its timer stay on, so each later tick shows the same text.
void CutterDemoWindow::PrintTicket(bool automatic) {
  if (automatic) {
    status_text_ = "-";
    error_text_ = "-";
    if (settings_.tickets_left <= 0) {
      status_text_ = kPrintoutCompleted;
      UpdateControls();
      return;
    }
    // tickets_left is positive here, because the case of zero or fewer returned above.
    status_text_ = EstimateText(static_cast<uint32_t>(settings_.ticket_number),
                                static_cast<uint32_t>(settings_.tickets_left),
                                static_cast<uint32_t>(settings_.interval_ms));
  } else {
    status_text_ = kPrintingSingle;
  }

  // With no printer selected, only the error is shown and nothing is printed or counted.
  if (settings_.printer.empty()) {
    error_text_ = kNoPrinterSelected;
    UpdateControls();
    return;
  }
  TicketContent content;
  content.automatic = automatic;
  content.ticket_number = settings_.ticket_number;
  content.interval_ms = settings_.interval_ms;
  content.cut_option = settings_.cut_option;
  content.printed_at = LocalTimeNow();
  const TicketResult result = cutterdemo::PrintTicket(settings_.printer, content);
  switch (result.outcome) {
    case TicketOutcome::kPrinted:
      job_ = result.job;
      if (automatic) {
        // The ticket number stops at INT32_MAX instead of wrapping, and each printed automatic
        // ticket uses up one of tickets_left.
        if (settings_.ticket_number < INT32_MAX) ++settings_.ticket_number;
        --settings_.tickets_left;
      }
      break;
    case TicketOutcome::kNotPrinted:
      // A ticket that did not go out is not counted: the next tick prints it again.
      job_ = K72_JOB_NONE;
      error_text_ = TicketErrorText(result.outcome);
      break;
    // Here job_ keeps the previous job and the counters stay unchanged, so the same ticket is
    // tried again on the next automatic tick.
    case TicketOutcome::kSpoolerNotEmpty:
    case TicketOutcome::kNoDocument:
      error_text_ = TicketErrorText(result.outcome);
      break;
  }
  UpdateControls();
}

void CutterDemoWindow::ShowStatus() {
  // Without a printer the panels say so, rather than keep the template's placeholder values.
  const std::string printer = view_.SelectedPrinter();
  // An empty StatusPanel has present false, which disables and clears every flag and temperature
  // control.
  ShowPrinterStatus(printer.empty() ? StatusPanel{} : ReadStatusPanel(printer));
  ShowJob(printer.empty() ? JobPanelFor(job_, 0) : ReadJobPanel(printer, job_));
}

void CutterDemoWindow::ShowPrinterStatus(const StatusPanel &panel) {
  // Each box shows one bit of panel.flags; for example kIdPaperJam shows bit 4 and kIdFatalError
  // shows bit 0.
  for (const FlagBox &box : kFlagBoxes) {
    view_.SetEnabled(box.id, panel.present);
    view_.SetChecked(box.id, panel.present && panel.flags[box.bit]);
  }
  view_.SetText(kIdCelsius, panel.celsius);
  view_.SetText(kIdFahrenheit, panel.fahrenheit);
  view_.SetText(kIdHexCode, panel.hex);
  for (int id : {kIdCelsius, kIdFahrenheit, kIdCelsiusUnit, kIdFahrenheitUnit, kIdHexCode})
    view_.SetEnabled(id, panel.present);
}

void CutterDemoWindow::ShowJob(const JobPanel &panel) {
  // The job controls are enabled only when panel.known is true; their texts and checks are still
  // written either way.
  for (int id : {kIdJobNumberLabel, kIdJobNumber, kIdJobSpooler, kIdJobPrinter, kIdJobConfirmed})
    view_.SetEnabled(id, panel.known);
  view_.SetText(kIdJobNumber, panel.number);
  view_.SetChecked(kIdJobSpooler, panel.spooled);
  view_.SetText(kIdJobSpooler, panel.spooler);
  view_.SetChecked(kIdJobPrinter, panel.printed);
  view_.SetText(kIdJobPrinter, panel.printer);
  view_.SetChecked(kIdJobConfirmed, panel.confirmed);
}

}  // namespace k72::cutterdemo
