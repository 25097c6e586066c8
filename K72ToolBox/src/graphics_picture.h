// Pictures as graphics lines: a grey picture is scaled to the width wanted (never wider than the
// 448-dot head), dithered to ink and paper, placed left, centred or right on the head, and sent as
// one graphics line per dot row (1B CD 38 08 and 56 bytes, leftmost dot in the high bit), so any
// K-72 prints it.
//
//   k72::toolbox::GreyPicture logo{2, 1, {0, 255}};   // one black and one white pixel
//   k72::toolbox::PictureOptions options;             // own width, Floyd-Steinberg, left
//   std::vector<uint8_t> lines;
//   std::string error;
//   if (!k72::toolbox::PictureToGraphicsLines(logo, options, lines, error)) complain(error);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace k72::toolbox {

inline constexpr int kHeadDots = 448;
inline constexpr size_t kGraphicsLineBytes = 4 + kHeadDots / 8;
// At most 2 m of paper (8 rows a millimetre) from one picture.
inline constexpr int kMaxPictureRows = 16000;

// 8 bits a pixel, 0 black to 255 white, rows top first, width bytes a row.
struct GreyPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

enum class Dither { kFloydSteinberg, kThreshold };
enum class Align { kLeft, kCenter, kRight };

struct PictureOptions {
  int dots = 0;  // width on paper; 0: the picture's own width, reduced to the head's 448 dots
  Dither dither = Dither::kFloydSteinberg;
  Align align = Align::kLeft;
};

// The rows the picture takes on paper with these options (0 with error set when it cannot be
// printed: no pixels, a width above 448 dots, more than kMaxPictureRows rows).
int PictureRows(int width, int height, const PictureOptions &options, std::string &error);

// Appends the picture's graphics lines to lines; false with error set (and nothing appended) when
// PictureRows refuses it.
bool PictureToGraphicsLines(const GreyPicture &picture, const PictureOptions &options,
                            std::vector<uint8_t> &lines, std::string &error);

}  // namespace k72::toolbox
