// PNG files as grey pictures for the graphics lines: any colour type and bit depth, transparency
// laid over white paper. The size the file declares is checked before any pixel is read, so a
// damaged or hostile file cannot make the reader allocate more than kMaxPngPixels pixels.
//
//   k72::toolbox::GreyPicture logo;
//   std::string error;
//   if (k72::toolbox::ReadPngPicture("logo.png", logo, error) != PngStatus::kOk) complain(error);
#pragma once

#include <cstdint>
#include <string>

#include "graphics_picture.h"

namespace k72::toolbox {

inline constexpr uint64_t kMaxPngPixels = 50'000'000;

enum class PngStatus {
  kOk,
  kCannotOpen,  // no such file, not a regular file, or not readable
  kBadFormat,   // not a PNG, or a damaged one
  kTooLarge,    // declares more than kMaxPngPixels pixels
  kNoMemory,
};

// error names the file and says what is wrong when the result is not kOk.
PngStatus ReadPngPicture(const std::string &path, GreyPicture &picture, std::string &error);

}  // namespace k72::toolbox
