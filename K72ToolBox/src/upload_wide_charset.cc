// Wide character set uploads: a picture of the whole double-byte set becomes 128 flash sectors
// of glyph data (sectors 128 to 255). The glyph size follows from the picture: 400 x 11375
// pixels hold 7280 glyphs of 24 x 24 dots, 336 x 11340 pixels 8640 glyphs of 20 x 20.
#include <new>

#include "K72Platform/last_error.h"
#include "upload_session.h"

namespace k72::toolbox {
namespace {

constexpr size_t kWideDataSize = 128 * kFlashSectorSize;
constexpr uint8_t kWideFirstSector = 128;
// 16 columns of cells with one blank column and row after each glyph; three bytes per glyph row.
constexpr GlyphLayout kWideLayouts[] = {
    {24, 24, 25, 25, 16, 455, 3, 24, kWideDataSize},
    {20, 20, 21, 21, 16, 540, 3, 20, kWideDataSize},
};
static_assert(16 * 455 * 72 <= kWideDataSize && 16 * 540 * 60 <= kWideDataSize);

class WideCharsetSession : public K72UploadSession {
 public:
  static constexpr Kind kKind = Kind::kWideCharset;
  explicit WideCharsetSession(std::vector<uint8_t> glyphs)
      : K72UploadSession(kKind), stream(std::move(glyphs), kWideFirstSector) {}
  SectorStream stream;
};

}  // namespace
}  // namespace k72::toolbox

using k72::toolbox::WideCharsetSession;

// The version code is part of the interface but the wide set's sectors do not depend on it.
extern "C" K72UploadSession *K72Tb_UwcStartWideCharsetUpload(uint16_t /*versionCode*/,
                                                             const char *fileName) {
  namespace tb = k72::toolbox;
  namespace platform = k72::platform;
  if (fileName == nullptr) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return nullptr;
  }
  try {
    tb::BitmapReader picture;
    size_t layout = 0;
    if (const uint32_t error = tb::ReadGlyphPicture(fileName, tb::kWideLayouts, picture, layout);
        error != platform::kErrorSuccess) {
      platform::SetLastError(error);
      return nullptr;
    }
    return new WideCharsetSession(tb::ConvertGlyphs(picture, tb::kWideLayouts[layout]));
  } catch (...) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    return nullptr;
  }
}

extern "C" int32_t K72Tb_UwcGetWideCharsetData(K72UploadSession *session, int32_t first,
                                               uint8_t **piece, uint16_t *pieceLength) {
  k72::toolbox::ClearOutputs(piece, pieceLength);
  auto *wide = k72::toolbox::SessionOf<WideCharsetSession>(session);
  if (wide == nullptr) return 0;
  return wide->stream.Next(first != 0, piece, pieceLength) ? 1 : 0;
}

extern "C" void K72Tb_UwcEndWideCharsetUpload(K72UploadSession *session) {
  delete session;
}
