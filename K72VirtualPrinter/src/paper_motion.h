// How far the paper moves for each command, in dot rows (8 rows per millimetre): what the printer
// needs to take real time when it prints at a set speed. It follows the settings that decide
// distances (print mode, line pitch, page length, bar code height and subtitle).
//
//   k72::vprinter::PaperMotion motion;
//   unsigned rows = motion.Rows(command);         // 0 for settings and text
//   double seconds = rows / (kDotsPerMm * speed_mm_per_s);
//
// Rows per command: a line feed and each line of 1B 64 / 1B 65 move max(line pitch, character
// height) rows plus the line spacing (pitch 34 rows after 1B 32 and at start, v rows after
// 1B 33 v; character height 16 or 24, doubled by print-mode bits 4-5; spacing v rows after
// 1B 41 v, 0 at start); 1B 4A / 1B 4B v move v rows; a form feed moves the page length (1B 43 v)
// in lines; a graphics line one row; a bar code its height (1D 68, 64 at start) plus 24 rows for
// each subtitle line (one when on, two at position 2: above and below); the printer information
// page 40 lines. Anything else moves nothing.
#pragma once

#include <cstdint>

#include "decoder.h"

namespace k72::vprinter {

inline constexpr unsigned kDotsPerMm = 8;

// Lines of subtitle text a bar code gets for the subtitle setting (1B CD 01 E7 v): none when bit 0
// is clear, two when the position (bits 1-2) is 2 (above and below), else one.
unsigned SubtitleLines(uint8_t value);

class PaperMotion {
 public:
  unsigned Rows(const Command &command);
  void Reset() { *this = PaperMotion(); }

  unsigned LineRows() const;

 private:
  uint8_t mode_ = 0;
  unsigned pitch_ = 34;
  unsigned page_lines_ = 0;
  unsigned bar_code_height_ = 64;
  unsigned spacing_ = 0;
  unsigned subtitle_lines_ = 0;
};

}  // namespace k72::vprinter
