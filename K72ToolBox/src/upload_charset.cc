// Character set uploads: a picture of all 256 characters becomes the glyph data of one of the
// printer's single-byte sets (primary or secondary, 8 x 16 or 12 x 24 dots), sent one flash
// sector per block.
#include <new>

#include "K72Platform/last_error.h"
#include "upload_session.h"

namespace k72::toolbox {
namespace {

// 32 columns and 8 rows of cells with one blank column and row after each glyph.
constexpr GlyphLayout kSmall = {8, 16, 9, 17, 32, 8, 1, 16, 4096};
constexpr GlyphLayout kLarge = {12, 24, 13, 25, 32, 8, 2, 32, 16384};

class CharsetSession : public K72UploadSession {
 public:
  static constexpr Kind kKind = Kind::kCharset;
  CharsetSession(std::vector<uint8_t> glyphs, uint8_t firstSector)
      : K72UploadSession(kKind), stream(std::move(glyphs), firstSector) {}
  SectorStream stream;
};

// Primary 8 x 16 in sector 25, 12 x 24 in 26 to 29, secondary 8 x 16 in 30, 12 x 24 in 31 to 34;
// firmware before version 3000 keeps them five sectors lower.
uint8_t FirstSector(uint16_t versionCode, bool secondary, bool large) {
  return static_cast<uint8_t>(30 + (large ? 1 : 0) -
                              5 * ((versionCode < 3000 ? 1 : 0) + (secondary ? 0 : 1)));
}

}  // namespace
}  // namespace k72::toolbox

using k72::toolbox::CharsetSession;

extern "C" K72UploadSession *K72Tb_UcStartCharsetUpload(uint16_t versionCode, const char *fileName,
                                                        int32_t secondary, int32_t large) {
  namespace tb = k72::toolbox;
  namespace platform = k72::platform;
  if (fileName == nullptr || (secondary != 0 && secondary != 1) || (large != 0 && large != 1)) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return nullptr;
  }
  try {
    const tb::GlyphLayout layouts[] = {large ? tb::kLarge : tb::kSmall};
    tb::BitmapReader picture;
    size_t layout = 0;
    if (const uint32_t error = tb::ReadGlyphPicture(fileName, layouts, picture, layout);
        error != platform::kErrorSuccess) {
      platform::SetLastError(error);
      return nullptr;
    }
    return new CharsetSession(tb::ConvertGlyphs(picture, layouts[layout]),
                              tb::FirstSector(versionCode, secondary == 1, large == 1));
  } catch (...) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    return nullptr;
  }
}

extern "C" int32_t K72Tb_UcGetCharsetData(K72UploadSession *session, int32_t first, uint8_t **piece,
                                          uint16_t *pieceLength) {
  k72::toolbox::ClearOutputs(piece, pieceLength);
  auto *charset = k72::toolbox::SessionOf<CharsetSession>(session);
  if (charset == nullptr) return 0;
  return charset->stream.Next(first != 0, piece, pieceLength) ? 1 : 0;
}

extern "C" void K72Tb_UcEndCharsetUpload(K72UploadSession *session) {
  delete session;
}
