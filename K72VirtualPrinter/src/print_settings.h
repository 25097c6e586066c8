// The settings that decide how the printer prints what comes next: print mode, line pitch and
// spacing, margin, tabs, reverse and upside-down printing, rotation, registered and wide
// character sets, bar code sizes. Setting commands change them; a reset brings the start values
// back.
//
//   k72::vprinter::PrintSettings settings;
//   settings.Apply(command);            // true when command was one of the settings
//   unsigned rows = settings.LineRows(); // what an empty line feed moves
#pragma once

#include <cstdint>
#include <vector>

#include "barcode_renderer.h"
#include "decoder.h"
#include "text_renderer.h"

namespace k72::vprinter {

inline constexpr int kHeadDots = 448;  // dots across the print head: 56 mm at 8 dots a mm

struct PrintSettings {
  uint8_t mode = 0;
  int pitch = 34;   // line pitch in dot rows (1B 33 v; 34 = 1/6 inch)
  int spacing = 0;  // dot rows added to every line (1B 41 v)
  int page_lines = 0;
  int margin = 0;                             // left margin in dots (1D 4C)
  std::vector<uint8_t> tabs = DefaultTabs();  // tab stops in character columns
  bool reverse = false;
  bool upside_down = false;
  int rotation = 0;  // quarter turns clockwise
  uint8_t rotation_values[2] = {0, 0};
  bool registered = false;
  int wide_selection = 0;
  BarCodeSettings bar_code;
  uint8_t subtitle = 0;  // 1B CD 01 E7 v: bit 0 on, bits 1-2 position
  // Kept for the information page only.
  uint8_t print_speed = 0;
  uint8_t print_speed_extended = 0;
  uint8_t quality = 0;
  uint8_t energy_correction = 0;

  static std::vector<uint8_t> DefaultTabs();

  // Takes a setting command; false (and no change) for any other command.
  bool Apply(const Command &command);
  TextStyle Style() const;
  // Height of a one-byte character in the current mode.
  int CharacterHeight() const;
  // Rows a line feed moves when the line is empty: max(pitch, character height) + spacing.
  int LineRows() const;
};

}  // namespace k72::vprinter
