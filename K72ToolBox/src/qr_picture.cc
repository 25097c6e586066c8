/*
 * Encodes text as a QR code with libqrencode and draws it as a square grey picture. Black modules
 * are module_dots by module_dots blocks of 0 on white 255, with kQrQuietModules blank modules on
 * each side. The level, module size, empty text and the width in dots against kHeadDots are all
 * checked, and picture is set only on success.
 */
#include "qr_picture.h"

#include <qrencode.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace k72::toolbox {
namespace {

struct QrFree {
  void operator()(QRcode *code) const { QRcode_free(code); }
};

}  // namespace

bool MakeQrPicture(std::string_view text, int module_dots, char ecc, GreyPicture &picture,
                   std::string &error) {
  QRecLevel level;
  switch (ecc) {
    case 'L':
      level = QR_ECLEVEL_L;
      break;
    case 'M':
      level = QR_ECLEVEL_M;
      break;
    case 'Q':
      level = QR_ECLEVEL_Q;
      break;
    case 'H':
      level = QR_ECLEVEL_H;
      break;
    default:
      error = "the QR error correction level is one of L, M, Q and H";
      return false;
  }
  if (module_dots < 1 || module_dots > kMaxQrModuleDots) {
    error = "a QR module is 1 to " + std::to_string(kMaxQrModuleDots) + " dots wide";
    return false;
  }
  if (text.empty()) {
    error = "the QR code has no text";
    return false;
  }
  // errno is cleared so that an ERANGE after a failed encode can only come from this call, which
  // reports an over-long text that way.
  errno = 0;
  // Version 0 lets the library choose the smallest version that holds the text.
  std::unique_ptr<QRcode, QrFree> code(
      QRcode_encodeData(static_cast<int>(text.size()),
                        reinterpret_cast<const unsigned char *>(text.data()), 0, level));
  if (!code) {
    error = errno == ERANGE ? "the QR text is too long (" + std::to_string(text.size()) +
                                  " bytes) for a QR code at error correction level " + ecc
                            : "the QR code could not be made";
    return false;
  }
  const int modules = code->width + 2 * kQrQuietModules;
  const int dots = modules * module_dots;
  if (dots > kHeadDots) {
    error = "the QR code for this text is " + std::to_string(code->width) + " modules (" +
            std::to_string(dots) + " dots with its quiet zone at " + std::to_string(module_dots) +
            " dots a module), wider than the paper's " + std::to_string(kHeadDots) +
            " dots: use a smaller module size or a shorter text";
    return false;
  }
  GreyPicture result{dots, dots, std::vector<uint8_t>(static_cast<size_t>(dots) * dots, 255)};
  for (int my = 0; my < code->width; ++my)
    for (int mx = 0; mx < code->width; ++mx) {
      // Bit 0 of each module byte marks a dark module; the other bits are ignored here.
      if ((code->data[my * code->width + mx] & 1) == 0) continue;
      // x0 and y0 shift past the quiet zone: module (0,0) starts kQrQuietModules x module_dots
      // dots in.
      const int x0 = (mx + kQrQuietModules) * module_dots;
      const int y0 = (my + kQrQuietModules) * module_dots;
      for (int y = y0; y < y0 + module_dots; ++y)
        std::fill_n(result.pixels.begin() + static_cast<ptrdiff_t>(y) * dots + x0, module_dots, 0);
    }
  picture = std::move(result);
  return true;
}

}  // namespace k72::toolbox
