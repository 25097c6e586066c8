/*
 * Carries out decoded commands on the printer's state: at once when nothing waits and the paper is
 * still, otherwise through a queue that Run empties in order as busy_until_ passes, with NextDue
 * telling when to call Run again. Execute hands each command to CarryOut, which picks what to do
 * by command class, updates conditions, flash upload and paper motion, and returns the outcome
 * text the journal records. The rows moved push busy_until_ ahead at the set speed, and commands
 * CarryOut passes on go to every observer after their journal line. Answers go out only while the
 * line the command came in on is still the current line.
 */
#include "printer.h"

#include <algorithm>
#include <cstdio>

namespace k72::vprinter {
namespace {

constexpr uint8_t kFirmwareRequest = 0x01;
constexpr uint8_t kStatusRequest = 0x02;
constexpr uint8_t kAutomaticStatusRequest = 0x16;

// The automatic status request skips the queue and is answered at once, even while paper is moving
// or commands wait.
bool IsImmediate(const Command &command) {
  return command.kind == CommandKind::kStatusRequest && command.Value(0) == kAutomaticStatusRequest;
}

// {0x1B, 0x21} gives "1B21".
std::string HexBytes(std::span<const uint8_t> bytes) {
  std::string text;
  char digits[3];
  for (const uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += digits;
  }
  return text;
}

}  // namespace

VirtualPrinter::VirtualPrinter(Flash &flash, Journal &journal)
    : flash_(flash), journal_(journal), upload_(flash) {}

bool VirtualPrinter::Busy() const {
  return !queue_.empty() || clock_() < busy_until_;
}

std::array<uint8_t, 4> VirtualPrinter::StatusBytes() const {
  PrinterState state = state_;
  // The reported busy flag follows the live queue and clock, not the stored state.
  state.busy = Busy();
  return state.StatusBytes(UploadFlags{upload_.active(), upload_.refused(),
                                       upload_.write_protected(), upload_.firmware_pending()});
}

void VirtualPrinter::OnCommand(const Command &command) {
  // Nothing waits and the paper stands still: no need to queue.
  if (IsImmediate(command) || (queue_.empty() && clock_() >= busy_until_)) {
    Execute(command, line_, /*waited=*/false);
    return;
  }
  // queued_bytes_ counts the bytes still waiting; Run takes each command's size off as it leaves.
  queued_bytes_ += command.size();
  queue_.push_back(Queued{command, line_});
  // Run straight away, since the paper may already have stopped for the commands queued earlier.
  Run();
}

void VirtualPrinter::Run() {
  while (!queue_.empty()) {
    const Clock::time_point now = clock_();
    // Stops at the first command whose time has not come; a later call, timed by NextDue, goes on
    // from there.
    if (now < busy_until_) return;
    Queued next = std::move(queue_.front());
    queue_.pop_front();
    queued_bytes_ -= next.command.size();
    Execute(next.command, next.line, /*waited=*/true);
  }
}

std::optional<VirtualPrinter::Clock::time_point> VirtualPrinter::NextDue() const {
  // busy_until_ while anything waits or the paper moves, even with an empty queue; nothing when
  // idle.
  if (!queue_.empty() || clock_() < busy_until_) return busy_until_;
  return std::nullopt;
}

std::string VirtualPrinter::Answer(std::span<const uint8_t> bytes) {
  // Mute is checked first, so a muted printer reports suppression even for a host that has left.
  if (state_.conditions.mute) return "answer=suppressed reason=mute";
  if (executing_line_ != line_) return "answer=dropped reason=host-gone";
  if (output_) output_(bytes);
  return "answer=" + HexBytes(bytes);
}

std::string VirtualPrinter::AnswerStatusRequest(uint8_t request) {
  if (request == kStatusRequest || request == kAutomaticStatusRequest) {
    const auto bytes = StatusBytes();
    return Answer(bytes);
  }
  if (request == kFirmwareRequest) {
    const std::string text = FirmwareText();
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // The firmware text is sent with a closing zero byte.
    bytes.push_back(0x00);
    return Answer(bytes) + " version=" + QuoteText(text);
  }
  // Other request values get no answer at all.
  return "answer=none reason=unknown-request";
}

void VirtualPrinter::Execute(const Command &command, unsigned line, bool waited) {
  executing_line_ = line;
  bool passed_on = false;
  unsigned rows = 0;
  const std::string outcome = CarryOut(command, passed_on, rows);
  journal_.Record(command, outcome);
  if (rows > 0 && speed_ > 0) {
    // 80 rows at 100 mm/s: 80 / (8 * 100) = 0.1 s.
    const auto duration = std::chrono::duration<double>(rows / (kDotsPerMm * speed_));
    // A command that waited for the paper moves on from where the paper stopped, however late
    // the wake-up came, so the emulated speed does not drift below the one set.
    const Clock::time_point start = waited ? busy_until_ : std::max(busy_until_, clock_());
    busy_until_ = start + std::chrono::duration_cast<Clock::duration>(duration);
  }
  // Observers see the command after its journal line and its timing are done.
  if (passed_on)
    for (CommandSink *observer : observers_) observer->OnCommand(command);
}

std::string VirtualPrinter::CarryOut(const Command &command, bool &passed_on, unsigned &rows) {
  const CommandClass kind_class = ClassOf(command.kind);
  Conditions &conditions = state_.conditions;

  // Any command other than a status request or an upload step ends an upload that had no end.
  if (kind_class != CommandClass::kStatus && kind_class != CommandClass::kUpload &&
      command.kind != CommandKind::kHardReset) {
    const FlashUpload::Step dropped = upload_.Interrupt();
    if (!dropped.text.empty()) journal_.Note("upload-interrupted", dropped.text);
  }
  if (kind_class == CommandClass::kStatus) {
    passed_on = true;
    // 1D 61 02 is answered after everything before it: the printout before it has ended.
    if (command.Value(0) == kStatusRequest) state_.PrintoutBoundary();
    return AnswerStatusRequest(command.Value(0));
  }
  if (!conditions.power_on) {
    // A print command with the power off still counts as done and not printed.
    if (kind_class == CommandClass::kPrint) state_.PrintCommandDone(false);
    return "ignored=power-off";
  }

  switch (kind_class) {
    case CommandClass::kUpload: {
      FlashUpload::Step step;
      if (command.kind == CommandKind::kSectorStart) step = upload_.SectorStart(command.Value(0));
      if (command.kind == CommandKind::kDataPiece) step = upload_.DataPiece(command.Values());
      if (command.kind == CommandKind::kRegionCheck) step = upload_.RegionCheck(command.Values());
      if (command.kind == CommandKind::kFlashWriteProtect) {
        const uint8_t value = command.Value(0);
        // Only 'E' (protect on) and 'D' (protect off) change anything.
        if (value != 'E' && value != 'D') return "ignored=unknown-value";
        step = upload_.SetWriteProtect(value == 'E');
      }
      passed_on = true;
      return step.text;
    }
    case CommandClass::kReset: {
      motion_.Reset();
      passed_on = true;
      // Only a hard reset ends the upload; other resets just reset the paper motion.
      if (command.kind != CommandKind::kHardReset) return "";
      return upload_.UploadEnd().text;
    }
    case CommandClass::kPrint: {
      if (state_.PrintingBlocked()) {
        state_.PrintCommandDone(false);
        // A lost cut still ends its printout: what follows is the next one.
        if (command.kind == CommandKind::kCutterCommand) state_.PrintoutBoundary();
        return "not-printed=" + state_.BlockReason();
      }
      rows = motion_.Rows(command);
      passed_on = true;
      state_.PrintCommandDone(true);
      // A cut that moves no rows after two tickets gives "tickets=3"; with rows it gives e.g.
      // "rows=34 tickets=3".
      std::string outcome = rows > 0 ? "rows=" + std::to_string(rows) : "";
      if (command.kind == CommandKind::kCutterCommand) {
        ++state_.tickets_cut;
        state_.PrintoutBoundary();
        outcome += (outcome.empty() ? "" : " ") + std::string("tickets=") +
                   std::to_string(state_.tickets_cut);
      }
      return outcome;
    }
    case CommandClass::kSetting:
      // Settings go to PaperMotion only so it tracks pitch, mode and the like; they move no paper.
      motion_.Rows(command);
      passed_on = true;
      return "";
    case CommandClass::kIgnored:
    case CommandClass::kStatus:
      break;
  }
  // Ignored commands end here, with the outcome the journal records for them.
  return "ignored=not-understood";
}

}  // namespace k72::vprinter
