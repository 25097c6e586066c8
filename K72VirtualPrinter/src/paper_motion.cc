/*
 * Counts how many dot rows the paper moves for each command, from the distance settings it keeps
 * as members. Setting commands update a member and return 0; moving commands combine the members
 * into a row count; resets bring back the start values.
 */
#include "paper_motion.h"

#include <algorithm>

namespace k72::vprinter {
namespace {

constexpr unsigned kOneSixthInchRows = 34;
constexpr unsigned kSubtitleRows = 24;
constexpr unsigned kInfoPageLines = 40;

}  // namespace

// 0x05: bit 0 set and position (5 >> 1) & 3 = 2, so 2 lines; 0x03: position 1, so 1 line; 0x04:
// bit 0 clear, so 0.
unsigned SubtitleLines(uint8_t value) {
  if ((value & 1) == 0) return 0;
  return ((value >> 1) & 3) == 2 ? 2 : 1;
}

unsigned PaperMotion::LineRows() const {
  // Bit 0 picks 24 rows over 16 and either of bits 4-5 doubles that: mode 0x11 with pitch 34 and
  // spacing 0 gives max(34, 48) = 48 rows, mode 0 gives max(34, 16) = 34.
  const unsigned height = ((mode_ & 0x01) != 0 ? 24u : 16u) * ((mode_ & 0x30) != 0 ? 2u : 1u);
  return std::max(pitch_, height) + spacing_;
}

unsigned PaperMotion::Rows(const Command &command) {
  switch (command.kind) {
    case CommandKind::kPrintMode:
      mode_ = command.Value(0);
      return 0;
    case CommandKind::kLinePitch16Inch:
      pitch_ = kOneSixthInchRows;
      return 0;
    case CommandKind::kLinePitch:
      pitch_ = command.Value(0);
      return 0;
    case CommandKind::kLineSpacing:
      spacing_ = command.Value(0);
      return 0;
    case CommandKind::kPageLength:
      page_lines_ = command.Value(0);
      return 0;
    case CommandKind::kBarCodeHeight:
      bar_code_height_ = command.Value(0);
      return 0;
    case CommandKind::kBarCodeSubTitle:
      subtitle_lines_ = SubtitleLines(command.Value(0));
      return 0;
    case CommandKind::kPrinterReset:
    case CommandKind::kReset:
    case CommandKind::kHardReset:
    case CommandKind::kSoftReset:
      // Every reset kind brings back pitch 34, bar code height 64 and all other start values.
      Reset();
      return 0;
    case CommandKind::kLineFeed:
      return LineRows();
    case CommandKind::kForwardLineFeed:
    case CommandKind::kBackwardLineFeed:
      // Backward feeds return positive rows like forward ones, because only the distance counts
      // toward the time taken.
      return command.Value(0) * LineRows();
    case CommandKind::kForwardPaperFeed:
    case CommandKind::kBackwardPaperFeed:
      return command.Value(0);
    case CommandKind::kFormFeed:
      // page_lines_ starts at 0, so a form feed moves nothing until a page length is set.
      return page_lines_ * LineRows();
    case CommandKind::kGraphicsLine:
      return 1;
    case CommandKind::kBarCodePrint:
      // With the start height 64 and subtitle value 0x05 (two lines): 64 + 2 * 24 = 112 rows.
      return bar_code_height_ + subtitle_lines_ * kSubtitleRows;
    case CommandKind::kPrintInfo:
      return kInfoPageLines * LineRows();
    default:
      return 0;
  }
}

}  // namespace k72::vprinter
