/*
 * Reads a PNG file into a GreyPicture. The path must name a regular file, and its first eight
 * bytes must be a PNG signature. The size the header declares must be non-zero and within
 * kMaxPngPixels before the pixel buffer is allocated. libpng's simplified reader then converts the
 * pixels to one grey byte each, and picture is assigned only on success.
 */
#include "png_picture.h"

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace k72::toolbox {
namespace {

struct FileCloser {
  void operator()(FILE *file) const { std::fclose(file); }
};

// Frees the simplified reader's state whatever way the read ends.
struct ImageReader {
  png_image image{};
  // The version field must be set before any call of the simplified API.
  ImageReader() { image.version = PNG_IMAGE_VERSION; }
  ~ImageReader() { png_image_free(&image); }
};

}  // namespace

PngStatus ReadPngPicture(const std::string &path, GreyPicture &picture, std::string &error) {
  const std::string name = "'" + path + "'";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return PngStatus::kCannotOpen;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "cannot read " + name + ": not a regular file";
    return PngStatus::kCannotOpen;
  }
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return PngStatus::kCannotOpen;
  }
  png_byte signature[8] = {};
  if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    error = name + " is not a PNG picture";
    return PngStatus::kBadFormat;
  }
  // The simplified reader expects the stream from its first byte, signature included.
  std::rewind(file.get());

  ImageReader reader;
  if (!png_image_begin_read_from_stdio(&reader.image, file.get())) {
    error = name + " is a damaged PNG picture (" + reader.image.message + ")";
    return PngStatus::kBadFormat;
  }
  // Width and height are multiplied in 64 bits so the product cannot wrap; 10000 x 6000 gives
  // 60000000, which is over the limit and gives kTooLarge.
  const uint64_t pixels = uint64_t{reader.image.width} * reader.image.height;
  if (reader.image.width == 0 || reader.image.height == 0) {
    error = name + " has no pixels";
    return PngStatus::kBadFormat;
  }
  if (pixels > kMaxPngPixels) {
    error = name + " is too large: " + std::to_string(reader.image.width) + " x " +
            std::to_string(reader.image.height) + " pixels (at most " +
            std::to_string(kMaxPngPixels) + " pixels are read)";
    return PngStatus::kTooLarge;
  }
  // Grey without alpha: transparent pixels are laid over the white background.
  reader.image.format = PNG_FORMAT_GRAY;
  png_color white{255, 255, 255};
  GreyPicture result;
  try {
    result.pixels.resize(static_cast<size_t>(pixels));
  } catch (const std::bad_alloc &) {
    error = "not enough memory for " + name;
    return PngStatus::kNoMemory;
  }
  // With one byte per grey pixel, a row stride equal to the width packs the rows with no gap.
  if (!png_image_finish_read(&reader.image, &white, result.pixels.data(),
                             static_cast<png_int_32>(reader.image.width), nullptr)) {
    error = name + " is a damaged PNG picture (" + reader.image.message + ")";
    return PngStatus::kBadFormat;
  }
  result.width = static_cast<int>(reader.image.width);
  result.height = static_cast<int>(reader.image.height);
  picture = std::move(result);
  return PngStatus::kOk;
}

}  // namespace k72::toolbox
