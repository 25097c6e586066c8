// Exported receipt content: plain text in the printer's code page, pictures, PNG files and QR
// codes as graphics lines. The work is done by the internal modules; these functions check the
// arguments, catch everything and report by result and the thread's last error.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72TB.h"
#include "graphics_picture.h"
#include "plain_text.h"
#include "png_picture.h"
#include "qr_picture.h"

namespace {

namespace kp = k72::platform;
namespace kt = k72::toolbox;

// Checks the three shared picture arguments and fills options. It sets no last error, so each
// caller decides what a rejection reports. dots may be anything from 0 up to the head width.
bool Options(uint32_t dots, uint32_t dither, uint32_t align, kt::PictureOptions &options) {
  if (dots > static_cast<uint32_t>(kt::kHeadDots) || dither > K72_DITHER_THRESHOLD ||
      align > K72_ALIGN_RIGHT)
    return false;
  options.dots = static_cast<int>(dots);
  // Any accepted value other than the threshold constant selects Floyd-Steinberg.
  options.dither =
      dither == K72_DITHER_THRESHOLD ? kt::Dither::kThreshold : kt::Dither::kFloydSteinberg;
  // Accepted align values other than center and right give left alignment.
  options.align = align == K72_ALIGN_CENTER  ? kt::Align::kCenter
                  : align == K72_ALIGN_RIGHT ? kt::Align::kRight
                                             : kt::Align::kLeft;
  return true;
}

// The bytes in a block from K72Tb_LmMemAlloc; null with error 8 when the heap refuses.
uint8_t *Block(const std::vector<uint8_t> &bytes, uint32_t *length) {
  // *length is written only on success, so a failed allocation leaves it as the caller set it.
  auto *block = static_cast<uint8_t *>(K72Tb_LmMemAlloc(static_cast<uint32_t>(bytes.size())));
  if (block == nullptr) {
    kp::SetLastError(kp::kErrorNotEnoughMemory);
    return nullptr;
  }
  std::memcpy(block, bytes.data(), bytes.size());
  if (length != nullptr) *length = static_cast<uint32_t>(bytes.size());
  return block;
}

}  // namespace

// Called first with a null buffer to learn the converted length, then with a buffer at least that
// large; the text is converted afresh on each call. replaced is written only when bytes are
// actually copied.
extern "C" uint32_t K72Tb_LcSetPlainText(uint8_t *buffer, uint32_t size, const char *text,
                                         uint32_t length, uint32_t encoding, uint32_t *replaced) {
  if (text == nullptr || encoding > K72_TEXT_CP1252) return 0;
  try {
    const kt::PlainText converted = kt::ConvertPlainText(
        std::string_view(text, length),
        encoding == K72_TEXT_CP1252 ? kt::TextEncoding::kCp1252 : kt::TextEncoding::kUtf8);
    // A conversion marked invalid reports invalid data; otherwise the count of replaced characters
    // is passed back below.
    if (!converted.valid) {
      kp::SetLastError(kp::kErrorInvalidData);
      return 0;
    }
    const auto need = static_cast<uint32_t>(converted.bytes.size());
    if (buffer == nullptr) return need;
    // A buffer that is too small, or a conversion that produced no bytes, returns 0 without
    // setting a last error.
    if (size < need || need == 0) return 0;
    std::memcpy(buffer, converted.bytes.data(), need);
    if (replaced != nullptr) *replaced = static_cast<uint32_t>(converted.replaced);
    return need;
  } catch (...) {
    kp::SetLastError(kp::kErrorNotEnoughMemory);
    return 0;
  }
}

// Unlike the other exports, this one sets no last error on any failure, so 0 is its only signal.
// grey must hold width * height bytes.
extern "C" uint32_t K72Tb_LcSetGraphicsPicture(uint8_t *buffer, uint32_t size, const uint8_t *grey,
                                               uint32_t width, uint32_t height, uint32_t dots,
                                               uint32_t dither, uint32_t align) {
  kt::PictureOptions options;
  // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and slip under the
  // limit.
  if (!Options(dots, dither, align, options) || width > kt::kMaxPngPixels ||
      height > kt::kMaxPngPixels || uint64_t{width} * height > kt::kMaxPngPixels)
    return 0;
  try {
    std::string error;
    const int rows =
        kt::PictureRows(static_cast<int>(width), static_cast<int>(height), options, error);
    const auto need = static_cast<uint32_t>(rows * kt::kGraphicsLineBytes);
    // A null buffer asks for this size. A size of 0 is also returned at once, with nothing
    // written.
    if (buffer == nullptr || need == 0) return need;
    if (size < need || grey == nullptr) return 0;
    kt::GreyPicture picture{static_cast<int>(width), static_cast<int>(height),
                            std::vector<uint8_t>(grey, grey + uint64_t{width} * height)};
    std::vector<uint8_t> lines;
    // The converter's error text is dropped; the caller only sees 0.
    if (!kt::PictureToGraphicsLines(picture, options, lines, error)) return 0;
    std::memcpy(buffer, lines.data(), lines.size());
    return static_cast<uint32_t>(lines.size());
  } catch (...) {
    return 0;
  }
}

// The lines come back in a block from K72Tb_LmMemAlloc, with their byte count in *length. On
// failure the result is null and the last error tells why.
extern "C" uint8_t *K72Tb_LcAllocPngGraphics(const char *fileName, uint32_t dots, uint32_t dither,
                                             uint32_t align, uint32_t *length) {
  kt::PictureOptions options;
  if (fileName == nullptr || !Options(dots, dither, align, options)) {
    kp::SetLastError(kp::kErrorInvalidParameter);
    return nullptr;
  }
  try {
    kt::GreyPicture picture;
    std::string error;
    switch (kt::ReadPngPicture(fileName, picture, error)) {
      case kt::PngStatus::kOk:
        break;
      case kt::PngStatus::kCannotOpen:
        kp::SetLastError(kp::kErrorFileNotFound);
        return nullptr;
      case kt::PngStatus::kBadFormat:
        kp::SetLastError(kp::kErrorBadFormat);
        return nullptr;
      // An oversized picture is reported the same way as a failed allocation.
      case kt::PngStatus::kTooLarge:
      case kt::PngStatus::kNoMemory:
        kp::SetLastError(kp::kErrorNotEnoughMemory);
        return nullptr;
    }
    std::vector<uint8_t> lines;
    if (!kt::PictureToGraphicsLines(picture, options, lines, error)) {
      kp::SetLastError(kp::kErrorInvalidData);
      return nullptr;
    }
    return Block(lines, length);
  } catch (...) {
    kp::SetLastError(kp::kErrorNotEnoughMemory);
    return nullptr;
  }
}

extern "C" uint8_t *K72Tb_LcAllocQrGraphics(const char *text, uint32_t textLength,
                                            uint32_t moduleDots, char ecc, uint32_t align,
                                            uint32_t *length) {
  kt::PictureOptions options;
  // Dots 0 and threshold dithering always pass Options, so only align can be rejected here. The
  // module size is left to MakeQrPicture.
  if (text == nullptr || !Options(0, K72_DITHER_THRESHOLD, align, options)) {
    kp::SetLastError(kp::kErrorInvalidParameter);
    return nullptr;
  }
  try {
    kt::GreyPicture picture;
    std::string error;
    // The level is checked here because MakeQrPicture's failures are mapped below from the
    // arguments alone, which would report a bad level as an insufficient buffer.
    if (ecc != 'L' && ecc != 'M' && ecc != 'Q' && ecc != 'H') {
      kp::SetLastError(kp::kErrorInvalidParameter);
      return nullptr;
    }
    if (!kt::MakeQrPicture(std::string_view(text, textLength), static_cast<int>(moduleDots), ecc,
                           picture, error)) {
      // Failures not explained by the text length or module size are treated as capacity: the text
      // does not fit a symbol at this level, or the symbol is wider than the head. For example,
      // moduleDots 33 gives invalid parameter, while a 5000-byte text gives insufficient buffer.
      kp::SetLastError(textLength == 0 || moduleDots == 0 ||
                               moduleDots > static_cast<uint32_t>(kt::kMaxQrModuleDots)
                           ? kp::kErrorInvalidParameter
                           : kp::kErrorInsufficientBuffer);
      return nullptr;
    }
    std::vector<uint8_t> lines;
    if (!kt::PictureToGraphicsLines(picture, options, lines, error)) {
      kp::SetLastError(kp::kErrorInvalidData);
      return nullptr;
    }
    return Block(lines, length);
  } catch (...) {
    kp::SetLastError(kp::kErrorNotEnoughMemory);
    return nullptr;
  }
}
