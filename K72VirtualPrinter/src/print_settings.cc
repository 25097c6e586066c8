/*
 * Keeps the print settings as plain fields that Apply sets from each setting command's values,
 * returning false and changing nothing for any other command. Style gathers the fields that shape
 * text, and CharacterHeight and LineRows derive the distance an empty line feed moves from the
 * mode, pitch and spacing.
 */
#include "print_settings.h"

#include <algorithm>

namespace k72::vprinter {
namespace {

// The same 1/6-inch pitch PaperMotion starts from and sets for this command.
constexpr int kOneSixthInchRows = 34;
constexpr int kDefaultTabEvery = 8;

// 0-3, or the digits '0'-'3'; anything else is 0.
int QuarterTurns(uint8_t value) {
  if (value <= 3) return value;
  if (value >= '0' && value <= '3') return value - '0';
  return 0;
}

}  // namespace

std::vector<uint8_t> PrintSettings::DefaultTabs() {
  std::vector<uint8_t> tabs;
  // Stops at columns 8, 16, …, 248: 31 of them, all fitting a byte.
  for (int column = kDefaultTabEvery; column < 256; column += kDefaultTabEvery)
    tabs.push_back(static_cast<uint8_t>(column));
  return tabs;
}

bool PrintSettings::Apply(const Command &command) {
  const uint8_t v = command.Value(0);
  switch (command.kind) {
    case CommandKind::kPrintMode:
      mode = v;
      return true;
    case CommandKind::kLinePitch16Inch:
      pitch = kOneSixthInchRows;
      return true;
    case CommandKind::kLinePitch:
      pitch = v;
      return true;
    case CommandKind::kLineSpacing:
      spacing = v;
      return true;
    case CommandKind::kPageLength:
      page_lines = v;
      return true;
    case CommandKind::kLeftMargin:
      // A 10-bit margin: v is the low byte and the second value's low two bits the high bits, so v
      // = 0x20 with 0x01 gives 0x120 = 288 dots; at most 1023.
      margin = v | (command.Value(1) & 0x03) << 8;
      return true;
    case CommandKind::kHorizontalTabPos: {
      const auto positions = command.Payload();
      // The payload replaces all stops and is sorted; duplicates are kept, and an empty payload
      // leaves no stops.
      tabs.assign(positions.begin(), positions.end());
      std::sort(tabs.begin(), tabs.end());
      return true;
    }
    case CommandKind::kEnableReversePrinting:
      reverse = true;
      return true;
    case CommandKind::kDisableReversePrinting:
      reverse = false;
      return true;
    case CommandKind::kUpsideDownPrinting:
      upside_down = (v & 1) != 0;
      return true;
    case CommandKind::kRotation:
      rotation = QuarterTurns(v);
      // The two values are kept as received next to the normalised quarter turns in rotation.
      rotation_values[0] = v;
      rotation_values[1] = command.Value(1);
      return true;
    case CommandKind::kExtRegCharSet:
      registered = (v & 1) != 0;
      return true;
    case CommandKind::kWideCharset:
      // A second value that IsWideCharsetSelection refuses turns the wide selection off (0).
      wide_selection = IsWideCharsetSelection(command.Value(1)) ? command.Value(1) : 0;
      return true;
    case CommandKind::kBarCodeWidth:
      bar_code.narrow = v;
      bar_code.wide = command.Value(1);
      return true;
    case CommandKind::kBarCodeHeight:
      bar_code.height = v;
      return true;
    case CommandKind::kBarCodeWidthMagnification:
      bar_code.magnification = v;
      return true;
    case CommandKind::kBarCodeSubTitle:
      subtitle = v;
      return true;
    case CommandKind::kPrintSpeed:
      print_speed = v;
      return true;
    case CommandKind::kPrintSpeedExtended:
      print_speed_extended = v;
      return true;
    case CommandKind::kPrintQuality:
      quality = v;
      return true;
    case CommandKind::kImprEnergyCorrection:
      energy_correction = v;
      return true;
    default:
      return false;
  }
}

TextStyle PrintSettings::Style() const {
  TextStyle style;
  style.mode = mode;
  style.rotation = rotation;
  style.reverse = reverse;
  style.registered = registered;
  style.wide_selection = wide_selection;
  return style;
}

int PrintSettings::CharacterHeight() const {
  // The paper moves by the upright character height, as PaperMotion counts it.
  TextStyle upright = Style();
  upright.rotation = 0;
  return TextRenderer::CellHeight(upright);
}

int PrintSettings::LineRows() const {
  // With pitch 34 and spacing 4, any character height up to 34 gives 38 rows; a taller one gives
  // its height plus 4.
  return std::max(pitch, CharacterHeight()) + spacing;
}

}  // namespace k72::vprinter
