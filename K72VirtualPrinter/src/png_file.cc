/*
 * Writes a Bitmap as a one-bit grey PNG through libpng's low-level writer and reads any PNG back
 * through libpng's simplified reader. WritePng inverts the bitmap's bytes, because a set bitmap
 * bit is ink while a grey PNG bit of 1 is white, then encodes into path + ".part" and renames that
 * over path only when every step succeeded. libpng reports errors through OnPngError, which copies
 * the message into a PngError and longjmps back into EncodeRows.
 */
#include "png_file.h"

#include <sys/stat.h>

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace k72::vprinter {
namespace {

// 8 dots a millimetre is 8000 a metre, stored in the pHYs chunk for both axes.
constexpr png_uint_32 kDotsPerMetre = 8000;

// A fixed char array rather than a std::string, because the longjmp out of libpng skips
// destructors.
struct PngError {
  char message[256] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto *error = static_cast<PngError *>(png_get_error_ptr(png));
  // Messages longer than 255 characters are cut short.
  std::snprintf(error->message, sizeof error->message, "%s", message);
  // Jumps to the setjmp in EncodeRows; control never returns to libpng.
  png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop the writing.
void OnPngWarning(png_structp, png_const_charp) {}

// The libpng part, kept free of objects with destructors because libpng leaves by longjmp.
// rows holds height rows of stride bytes, already 0 for ink and 1 for paper.
bool EncodeRows(std::FILE *file, const uint8_t *rows, int width, int height, size_t stride,
                PngError *error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(error->message, sizeof error->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 when first set and nonzero when OnPngError jumps back, so both a missing info
  // struct and any later libpng error reach this cleanup; a null info skips setjmp entirely.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    if (info == nullptr) std::snprintf(error->message, sizeof error->message, "out of memory");
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Bit depth 1: libpng reads (width + 7) / 8 bytes from each row start, e.g. 56 bytes for 448
  // dots, so bytes past that in the stride are never written.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, kDotsPerMetre, kDotsPerMetre, PNG_RESOLUTION_METER);
  // Bi-level tickets compress well without row filters, and much faster.
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rows + static_cast<size_t>(y) * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string &path, const Bitmap &picture, std::string &error) {
  // An empty bitmap is refused before any file is created.
  if (picture.empty()) {
    error = "a picture without dots cannot be written";
    return false;
  }
  std::vector<uint8_t> rows(picture.bytes().begin(), picture.bytes().end());
  // A byte 0x80 (first dot ink) becomes 0x7F: one black pixel followed by seven white ones.
  for (uint8_t &byte : rows) byte = static_cast<uint8_t>(~byte);

  const std::string temporary = path + ".part";
  std::FILE *file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot write " + temporary + ": " + std::strerror(errno);
    return false;
  }
  fchmod(fileno(file), 0600);  // a ticket shows what was printed: the owner's to see
  PngError png_error;
  bool written = EncodeRows(file, rows.data(), picture.width(), picture.height(), picture.stride(),
                            &png_error);
  // Later steps overwrite error only while written is still true, so the first failure's message
  // is the one reported.
  if (!written) error = "cannot encode " + path + ": " + png_error.message;
  if (std::fflush(file) != 0 && written) {
    written = false;
    error = "cannot write " + temporary + ": " + std::strerror(errno);
  }
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = "cannot write " + temporary + ": " + std::strerror(errno);
  }
  if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
    written = false;
    error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
  }
  // On any failure the temporary is removed and a file already at path is left as it was.
  if (!written) unlink(temporary.c_str());
  return written;
}

std::optional<Bitmap> ReadPng(const std::string &path, std::string &error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": " + image.message;
    return std::nullopt;
  }
  // Asking for 8-bit grey makes libpng convert any colour type and depth; the white background
  // turns transparent pixels into paper.
  image.format = PNG_FORMAT_GRAY;
  // With row stride 0 the rows are packed, one byte a pixel, matching the index y * width + x
  // below.
  std::vector<uint8_t> gray(PNG_IMAGE_SIZE(image));
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, gray.data(), 0, nullptr)) {
    error = path + ": " + image.message;
    png_image_free(&image);
    return std::nullopt;
  }
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  Bitmap picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (gray[static_cast<size_t>(y) * image.width + static_cast<size_t>(x)] < 128)
        picture.Set(x, y);
  return picture;
}

}  // namespace k72::vprinter
