/*
 * Turns a grey picture into printer graphics lines. PictureToGraphicsLines first asks PictureRows
 * for the row count, then ScaledDarkness resamples the pixels to width × rows using the area
 * weights from AreaTaps. Ink turns that darkness into dots, either by threshold or by error
 * diffusion. The dots are packed into fixed-size lines appended to the caller's vector. The width
 * chosen in PictureToGraphicsLines repeats the rule inside PictureRows, so the two must stay
 * alike.
 */
#include "graphics_picture.h"

#include <algorithm>
#include <cmath>

namespace k72::toolbox {
namespace {

// Resamples size source samples to count samples by area: each target sample is the average of
// the source interval it covers, fractional samples weighted by their share. weights[i] lists
// (source index, weight) for target i.
struct Tap {
  int source;
  float weight;
};
// Each target's weights sum to 1. For example, with size 3 and count 2 the scale is 1.5: target 0
// takes source 0 at 0.667 and source 1 at 0.333, and target 1 takes source 1 at 0.333 and source 2
// at 0.667.
std::vector<std::vector<Tap>> AreaTaps(int size, int count) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(count));
  const double scale = static_cast<double>(size) / count;
  for (int i = 0; i < count; ++i) {
    const double begin = i * scale;
    const double end = std::min<double>(size, (i + 1) * scale);
    for (int s = static_cast<int>(begin); s < size && s < end; ++s) {
      // The overlap of source sample [s, s+1) with the target interval [begin, end).
      const double cover = std::min<double>(s + 1, end) - std::max<double>(s, begin);
      if (cover > 0) taps[i].push_back({s, static_cast<float>(cover / (end - begin))});
    }
  }
  return taps;
}

// The picture scaled to width x rows, as darkness 0 (paper) to 1 (ink).
std::vector<float> ScaledDarkness(const GreyPicture &picture, int width, int rows) {
  const auto across = AreaTaps(picture.width, width);
  const auto down = AreaTaps(picture.height, rows);
  // Across first, one source row at a time, then down.
  std::vector<float> narrow(static_cast<size_t>(picture.height) * width);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t *row = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
    for (int x = 0; x < width; ++x) {
      float sum = 0;
      for (const Tap &tap : across[x]) sum += tap.weight * row[tap.source];
      // The weights sum to 1, so sum stays a grey value from 0 to 255. Black (0) becomes darkness
      // 1.
      narrow[static_cast<size_t>(y) * width + x] = 1.0f - sum / 255.0f;
    }
  }
  // Zero-filled, because each output row adds up the weighted source rows.
  std::vector<float> result(static_cast<size_t>(rows) * width);
  for (int y = 0; y < rows; ++y)
    for (const Tap &tap : down[y])
      for (int x = 0; x < width; ++x)
        result[static_cast<size_t>(y) * width + x] +=
            tap.weight * narrow[static_cast<size_t>(tap.source) * width + x];
  return result;
}

// Darkness to ink (true) in place of each value, by a threshold at one half or by error
// diffusion (Floyd-Steinberg, rows in alternating directions so no drift builds up to one side).
std::vector<bool> Ink(std::vector<float> darkness, int width, int rows, Dither dither) {
  std::vector<bool> ink(darkness.size());
  for (int y = 0; y < rows; ++y) {
    // Thresholding has no error to carry, so it always scans left to right.
    const bool forward = dither == Dither::kThreshold || y % 2 == 0;
    for (int i = 0; i < width; ++i) {
      const int x = forward ? i : width - 1 - i;
      const size_t at = static_cast<size_t>(y) * width + x;
      const bool dot = darkness[at] >= 0.5f;
      ink[at] = dot;
      if (dither == Dither::kThreshold) continue;
      // The error is what the chosen dot over- or under-shot. For example, darkness 0.7 gives a
      // dot and error -0.3, and the next pixel ahead receives -0.3 × 7/16.
      const float error = darkness[at] - (dot ? 1.0f : 0.0f);
      const int ahead = forward ? 1 : -1;
      auto spread = [&](int dx, int dy, float share) {
        const int nx = x + dx;
        // Neighbours beyond either side or below the last row lose their share. dy is never
        // negative, so rows already done stay untouched.
        if (nx < 0 || nx >= width || y + dy >= rows) return;
        darkness[static_cast<size_t>(y + dy) * width + nx] += error * share;
      };
      spread(ahead, 0, 7.0f / 16);
      spread(-ahead, 1, 3.0f / 16);
      spread(0, 1, 5.0f / 16);
      spread(ahead, 1, 1.0f / 16);
    }
  }
  return ink;
}

}  // namespace

int PictureRows(int width, int height, const PictureOptions &options, std::string &error) {
  if (width <= 0 || height <= 0) {
    error = "the picture has no pixels";
    return 0;
  }
  if (options.dots < 0 || options.dots > kHeadDots) {
    error = "a picture can be at most " + std::to_string(kHeadDots) + " dots wide (asked for " +
            std::to_string(options.dots) + ")";
    return 0;
  }
  const int dots = options.dots != 0 ? options.dots : std::min(width, kHeadDots);
  // Keeps the aspect ratio. For example, a 600 × 300 picture with dots 0 gets 448 dots and
  // round(300 × 448 / 600) = 224 rows.
  const double rows = std::round(static_cast<double>(height) * dots / width);
  if (rows > kMaxPictureRows) {
    error = "the picture would be " + std::to_string(static_cast<long long>(rows)) +
            " dot rows long on paper; at most " + std::to_string(kMaxPictureRows) +
            " (2 m) are printed from one picture";
    return 0;
  }
  // A very flat picture still gets one row. For example, 1000 × 1 at 448 dots rounds to 0 and
  // becomes 1.
  return std::max(1, static_cast<int>(rows));
}

bool PictureToGraphicsLines(const GreyPicture &picture, const PictureOptions &options,
                            std::vector<uint8_t> &lines, std::string &error) {
  const int rows = PictureRows(picture.width, picture.height, options, error);
  if (rows == 0) return false;
  // Checked before anything is appended, so a refusal leaves lines unchanged.
  if (picture.pixels.size() < static_cast<size_t>(picture.width) * picture.height) {
    error = "the picture's pixels are missing";
    return false;
  }
  const int width = options.dots != 0 ? options.dots : std::min(picture.width, kHeadDots);
  const std::vector<bool> ink =
      Ink(ScaledDarkness(picture, width, rows), width, rows, options.dither);
  // Centring with a width of 200 gives a left offset of (448 − 200) / 2 = 124.
  const int left = options.align == Align::kLeft     ? 0
                   : options.align == Align::kCenter ? (kHeadDots - width) / 2
                                                     : kHeadDots - width;
  const size_t start = lines.size();
  // The zero fill means only ink bits need setting; start keeps the bytes already in lines.
  lines.resize(start + static_cast<size_t>(rows) * kGraphicsLineBytes, 0);
  for (int y = 0; y < rows; ++y) {
    uint8_t *line = lines.data() + start + static_cast<size_t>(y) * kGraphicsLineBytes;
    line[0] = 0x1B, line[1] = 0xCD, line[2] = 0x38, line[3] = 0x08;
    for (int x = 0; x < width; ++x)
      if (ink[static_cast<size_t>(y) * width + x])
        line[4 + (left + x) / 8] |= static_cast<uint8_t>(0x80 >> ((left + x) % 8));
  }
  return true;
}

}  // namespace k72::toolbox
