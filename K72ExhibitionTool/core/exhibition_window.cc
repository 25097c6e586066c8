/*
 * Drives the exhibition window's behaviour through the ExhibitionView interface. Start fills both
 * printer lists and starts the status timer. After that, keys arrive through OnKey, buttons
 * through Run and ticks through OnTimer, and each of these paths ends by redrawing both panels
 * with ShowPanel. Each panel, indexed 0 or 1, keeps its own speed, density and last problem text.
 * Every action except selecting a printer works on the active panel's printer, read fresh from its
 * list each time. Report stores each action's outcome, and ShowPanel shows a stored problem in
 * place of the status text.
 */
#include "exhibition_window.h"

#include <K72SDK.h>
#include <K72SDK_cxx.h>

#include <utility>
#include <vector>

#include "K72Platform/service.h"
#include "K72Platform/tick.h"
#include "exhibition_printing.h"

namespace k72::exhibition {
namespace {

namespace kp = k72::platform;

// A status older than this counts as no printer.
constexpr uint32_t kStatusMaxAgeMs = 10000;
// Amounts passed to K72Sdk_PsPrintoutPaperfeed: kFeed for one pad step either way, kFormFeed for
// the form feed key.
constexpr int kFeed = 16;
constexpr int kFormFeed = 800;

// When enumeration fails the SDK gives no list; this returns an empty list and sets listed to
// false.
std::vector<std::string> ListK72Printers(bool *listed) {
  std::optional<std::vector<std::string>> names = k72::sdk::EnumerateK72Printers();
  *listed = names.has_value();
  return names.value_or(std::vector<std::string>{});
}

// Polls the spooler service's state until it is wanted or the time is up.
bool WaitForService(kp::ServiceState wanted, uint32_t limit_ms) {
  // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter. The state
  // is polled every 20 ms, so the wait can end a little past the limit.
  const uint32_t start = kp::TickCount();
  for (;;) {
    std::optional<kp::ServiceState> state = kp::QueryServiceState(kp::kSpoolerService);
    if (state && *state == wanted) return true;
    if (kp::TickCount() - start >= limit_ms) return false;
    kp::SleepMs(20);
  }
}

}  // namespace

ExhibitionWindow::ExhibitionWindow(ExhibitionView &view, std::filesystem::path ticket_folder)
    : view_(view), ticket_folder_(std::move(ticket_folder)) {
  // Both printers start at 150 mm/s and 0 %.
  speed_.fill(kStartSpeed);
  density_.fill(kStartDensity);
}

void ExhibitionWindow::Start() {
  bool listed = false;
  // Enumerates once per list. List 1 selects its first printer and list 2 its last when there are
  // two or more, so with two printers the panels start on different ones.
  const std::vector<std::string> first = ListK72Printers(&listed);
  view_.FillList(kPanels[0].list, first, false);
  const std::vector<std::string> second = ListK72Printers(&listed);
  view_.FillList(kPanels[1].list, second, second.size() >= 2);
  // The count comes from the second enumeration only.
  printer_count_ = static_cast<int>(second.size());
  // With one printer both lists hold and select the same entry. The note stays on panel 2 until an
  // action there reports success.
  if (printer_count_ == 1) problem_[1] = "only one K-72 printer: both panels drive it";
  view_.StartTimer(kStatusTimer, kStatusTimerMs);
  // Panels are drawn here so they are filled before the first timer tick.
  ShowPanel(0);
  ShowPanel(1);
}

bool ExhibitionWindow::OnKey(int virtual_key) {
  std::optional<PadAction> action = ActionForKey(virtual_key);
  // Keys outside the table are not taken, so the dialog lets them go on.
  if (!action) return false;
  Run(*action);
  return true;
}

void ExhibitionWindow::Run(PadAction action) {
  Act(action);
  // Show the outcome at once rather than at the next status tick.
  ShowPanel(0);
  ShowPanel(1);
}

void ExhibitionWindow::Act(PadAction action) {
  switch (action) {
    // A claimed key with kNone ends here, but Run still redraws the panels.
    case PadAction::kNone:
      return;
    case PadAction::kSelectPrinter1:
      return SelectPrinter(0);
    case PadAction::kSelectPrinter2:
      return SelectPrinter(1);
    case PadAction::kReset:
      return Reset();
    case PadAction::kClearQueue:
      return ClearQueue();
    case PadAction::kSpeedUp:
      return ChangeSpeed(+50);
    case PadAction::kSpeedDown:
      return ChangeSpeed(-50);
    case PadAction::kDensityUp:
      return ChangeDensity(+10);
    case PadAction::kDensityDown:
      return ChangeDensity(-10);
    case PadAction::kPaperBackward:
      return PaperFeed(-kFeed);
    case PadAction::kPaperForward:
      return PaperFeed(kFeed);
    case PadAction::kTicket1:
      return PrintTicket(1);
    case PadAction::kTicket2:
      return PrintTicket(2);
    case PadAction::kTicket3:
      return PrintTicket(3);
    case PadAction::kFormFeed:
      return PaperFeed(kFormFeed);
  }
}

void ExhibitionWindow::OnTimer(int timer) {
  // Ticks of any other timer are ignored.
  if (timer != kStatusTimer) return;
  ShowPanel(0);
  ShowPanel(1);
}

std::string ExhibitionWindow::Printer(int index) const {
  // The printer is whatever the panel's list has selected now. An empty result means none, and
  // every action then returns without doing anything.
  return view_.SelectedEntry(kPanels[index].list);
}

void ExhibitionWindow::Report(int index, bool worked, const std::string &what) {
  // A success clears the panel's problem, so the panel shows only the outcome of its last action.
  problem_[index] = worked ? std::string() : what;
}

void ExhibitionWindow::SelectPrinter(int index) {
  const std::string printer = Printer(index);
  if (printer.empty()) return;
  // The panel becomes active before the feed, so it stays active even when the feed fails. The
  // feed back is sent only if the feed forward worked.
  active_ = index;
  // Twitch the paper so a visitor sees which printer listens now.
  const bool fed = K72Sdk_PsPrintoutPaperfeed(printer.c_str(), kFeed) &&
                   K72Sdk_PsPrintoutPaperfeed(printer.c_str(), -kFeed);
  Report(index, fed, "paper feed not printed");
}

void ExhibitionWindow::PaperFeed(int amount) {
  const std::string printer = Printer(active_);
  if (printer.empty()) return;
  // A nonzero SDK result counts as success. amount is negative for a backward feed.
  Report(active_, K72Sdk_PsPrintoutPaperfeed(printer.c_str(), amount) != 0,
         "paper feed not printed");
}

void ExhibitionWindow::ClearQueue() {
  const std::string printer = Printer(active_);
  if (printer.empty()) return;
  Report(active_, K72Sdk_PmClearSpooler(printer.c_str()) != 0, "queue not cleared");
}

void ExhibitionWindow::PrintTicket(int ticket) {
  const std::string printer = Printer(active_);
  if (printer.empty()) return;
  const std::filesystem::path file = ticket_folder_ / TicketFileName(ticket);
  // The ticket prints with the active printer's own speed and density.
  const TicketResult result = PrintTicketFile(printer, file, speed_[active_], density_[active_]);
  Report(active_, result == TicketResult::kPrinted, TicketProblem(result, file));
}

void ExhibitionWindow::ChangeSpeed(int delta) {
  const std::string printer = Printer(active_);
  if (printer.empty()) return;
  // Speed moves in steps of 50 within 50 to 250: 150, 200, 250, then it stays at 250. The new
  // value is kept even when the label fails to print.
  speed_[active_] = LimitSpeed(speed_[active_] + delta);
  Report(active_, PrintSpeedLabel(printer, speed_[active_], density_[active_]),
         "speed label not printed");
}

void ExhibitionWindow::ChangeDensity(int delta) {
  const std::string printer = Printer(active_);
  if (printer.empty()) return;
  // Density moves in steps of 10 within -100 to 100; like speed, it is kept whether or not the
  // label prints.
  density_[active_] = LimitDensity(density_[active_] + delta);
  Report(active_, PrintDensityLabel(printer, speed_[active_], density_[active_]),
         "density label not printed");
}

void ExhibitionWindow::Reset() {
  const std::string printer = Printer(active_);
  if (printer.empty()) return;
  // The result of clearing the queue is not checked.
  K72Sdk_PmClearSpooler(printer.c_str());
  // Restart the machine's spooler service: ask it to stop, give it up to two seconds, start it
  // again and give it up to a second to come up.
  kp::StopService(kp::kSpoolerService);
  // The results of the two waits are not checked; they only pace the restart.
  WaitForService(kp::ServiceState::kStopped, 2000);
  const bool started = kp::StartService(kp::kSpoolerService);
  WaitForService(kp::ServiceState::kRunning, 1000);
  // Only the active printer's speed and density return to their start values.
  speed_[active_] = kStartSpeed;
  density_[active_] = kStartDensity;
  // The test ticket records its own outcome through Report. The restart message is added only when
  // the ticket printed, so a ticket problem takes precedence.
  PrintTicket(1);
  if (!started && problem_[active_].empty()) problem_[active_] = "spooler service not restarted";
}

void ExhibitionWindow::ShowPanel(int index) {
  const PanelIds &ids = kPanels[index];
  // The info controls are enabled again on every redraw.
  for (int id :
       {ids.info_group, ids.active_label, ids.active_value, ids.spooler_label, ids.spooler_value,
        ids.speed_label, ids.speed_value, ids.density_label, ids.density_value})
    view_.SetEnabled(id, true);
  view_.SetText(ids.active_value, active_ == index ? "YES" : "NO");

  const std::string printer = Printer(index);
  bool present = false;
  uint32_t whole = 0;
  std::string state;
  if (printer.empty()) {
    view_.SetText(ids.spooler_value, "N/A");
    view_.SetText(ids.speed_value, "N/A");
    view_.SetText(ids.density_value, "N/A");
    // Tells apart "no printers were found at Start" from "the list has none selected".
    state = printer_count_ == 0 ? "no K-72 printer installed" : "no printer chosen";
  } else {
    const int jobs = K72Sdk_PmGetSpoolerJobCount(printer.c_str());
    view_.SetText(ids.spooler_value, SpoolerText(jobs));
    view_.SetText(ids.speed_value, SpeedText(speed_[index]));
    view_.SetText(ids.density_value, DensityText(density_[index]));
    // age starts at the largest value, so unless the call stores a smaller age the status counts
    // as too old.
    uint32_t age = 0xFFFFFFFFu;
    const uint32_t word = K72Sdk_PmGetPrinterStatus(printer.c_str(), &age);
    // Present needs three things: a status at most 10000 ms old, an expansion that succeeds, and
    // bit 0x80 set in the expanded byte.
    present = age <= kStatusMaxAgeMs &&
              K72Sdk_GpExpandStatus(word, &whole, nullptr, nullptr, nullptr) != 0 &&
              (whole & 0x80u) != 0;
    // A negative job count gives "printer not found" even when a fresh status arrived.
    if (jobs < 0)
      state = "printer not found";
    else if (!present)
      state = "no answer from the printer";
  }
  // A stored problem overrides the state computed above.
  if (!problem_[index].empty()) state = problem_[index];
  view_.SetText(ids.status_group, state.empty() ? "Status" : "Status - " + state);
  view_.SetEnabled(ids.status_group, present);
  // Flag box n shows bit n + 2 of the expanded byte, so the six boxes cover bits 2 to 7. When the
  // printer is not present they are disabled and unchecked.
  for (size_t bit = 0; bit < ids.flags.size(); ++bit) {
    view_.SetEnabled(ids.flags[bit], present);
    view_.SetChecked(ids.flags[bit], present && ((whole >> (bit + 2)) & 1u) != 0);
  }
}

}  // namespace k72::exhibition
