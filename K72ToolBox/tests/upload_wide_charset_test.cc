/*
 * Checks the wide character set upload against BMP pictures. Each test writes a picture into a
 * temporary directory, starts a session with K72Tb_UwcStartWideCharsetUpload, collects every block
 * from K72Tb_UwcGetWideCharsetData and ends the session. GlyphsOf strips the sector and piece
 * headers to rebuild the glyph data. That data is then compared with what GlyphsFromPicture
 * derives from the same picture. Both glyph sizes are covered, 24 and 20 pixels, along with a
 * converted true-colour file and refused inputs that must give no blocks and a given last error.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "K72Platform/last_error.h"
#include "K72TB.h"
#include "upload_test_support.h"

namespace {

using namespace k72::upload_test;

struct WideGeometry {
  // glyph is the glyph's side in pixels and cell the pitch of the grid in the picture, one pixel
  // more than glyph. grid_rows counts rows of 16 characters. slot is the bytes one glyph takes in
  // the uploaded data: three bytes per pixel row times the glyph's rows, so 72 for 24 and 60 for
  // 20.
  int glyph, cell, grid_rows, slot;
  int width() const { return 16 * cell; }
  int height() const { return grid_rows * cell; }
};
// 24-pixel glyphs: a 400 x 11375 picture holding 7280 characters.
constexpr WideGeometry k24 = {24, 25, 455, 72};
// 20-pixel glyphs: a 336 x 11340 picture holding 8640 characters.
constexpr WideGeometry k20 = {20, 21, 540, 60};

// Reference data for the same picture, zero-filled up to 128 x 4096 bytes, the total the 128
// sector blocks carry.
Bytes ExpectedGlyphs(const Picture &picture, const WideGeometry &g) {
  return GlyphsFromPicture(
      picture, {16, 16 * g.grid_rows, g.glyph, g.glyph, g.cell, g.cell, 3, g.slot}, 128 * 4096);
}

// Ink on a pseudo-random scatter of pixels, blank columns and rows included.
Picture Scatter(const WideGeometry &g, uint32_t seed) {
  Picture picture(g.width(), g.height());
  for (int i = 0; i < 40000; ++i) {
    // A linear congruential step; the unsigned arithmetic wraps modulo 2^32.
    seed = seed * 1103515245 + 12345;
    // x and y come from different bit ranges of the same state; a pixel may be hit twice, so fewer
    // than 40000 pixels can end up black.
    picture.Set(static_cast<int>((seed >> 4) % static_cast<uint32_t>(g.width())),
                static_cast<int>((seed >> 12) % static_cast<uint32_t>(g.height())), kBlack);
  }
  return picture;
}

class WideCharsetUploadTest : public ::testing::Test {
 protected:
  std::vector<Block> Upload(const std::string &path) {
    // Cleared first so that error_ holds only what the start call set.
    k72::platform::SetLastError(0);
    K72UploadSession *session = K72Tb_UwcStartWideCharsetUpload(3000, path.c_str());
    error_ = k72::platform::LastError();
    // A refused file gives no session and an empty block list, which the refusal test checks.
    if (session == nullptr) return {};
    std::vector<Block> blocks = Collect(session, K72Tb_UwcGetWideCharsetData);
    // Once every block is collected, a further request must give none.
    ExpectNoBlock(K72Tb_UwcGetWideCharsetData, session, 0);
    K72Tb_UwcEndWideCharsetUpload(session);
    return blocks;
  }
  UploadTempDir dir_;
  uint32_t error_ = 0;
};

// 128 sector blocks 80..FF, each the sector start and 32 data pieces of the glyph data.
Bytes GlyphsOf(const std::vector<Block> &blocks) {
  EXPECT_EQ(blocks.size(), 128u);
  Bytes data;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Block &block = blocks[i];
    // 4229 = 5 header bytes + 32 pieces of 132 bytes.
    EXPECT_EQ(block.size(), 4229u);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 5),
              (Bytes{0x1B, 0xCD, 0x01, 0xF6, static_cast<uint8_t>(0x80 + i)}));
    // Each 132-byte piece has 4 leading bytes that are skipped and 128 glyph bytes, so one block
    // yields 4096 and all 128 blocks 524288.
    for (size_t at = 5; at + 132 <= block.size(); at += 132)
      data.insert(data.end(), block.begin() + at + 4, block.begin() + at + 132);
  }
  return data;
}

TEST_F(WideCharsetUploadTest, GlyphSizeFollowsThePictureSize) {
  for (const WideGeometry &g : {k24, k20}) {
    SCOPED_TRACE(g.glyph);
    Picture picture = Scatter(g, static_cast<uint32_t>(g.glyph));
    // The last glyph column of the last character, in the first row.
    const int last = 16 * g.grid_rows - 1;
    // For 24: last = 7279, x = 15 x 25 + 23 = 398, y = 454 x 25 = 11350, the top pixel of the
    // glyph's rightmost column.
    picture.Set(last % 16 * g.cell + g.glyph - 1, last / 16 * g.cell, kBlack);
    const Bytes glyphs = GlyphsOf(Upload(dir_.Write("set.K72WCS", EncodeBmp(picture, 1))));
    // An assertion, so the indexing below never runs past the data.
    ASSERT_EQ(glyphs.size(), 128u * 4096);
    EXPECT_EQ(glyphs, ExpectedGlyphs(picture, g));
    // 24 wide: bit 0 of the third byte; 20 wide: bit 4.
    EXPECT_TRUE(glyphs[last * g.slot + 2] & (g.glyph == 24 ? 0x01 : 0x10));
    // Past the last glyph the data stays zero: 128 bytes for 24 x 24, 5888 for 20 x 20.
    const size_t end = static_cast<size_t>(last + 1) * g.slot;
    // 7280 x 72 = 524160 leaves 128 of 524288 bytes; 8640 x 60 = 518400 leaves 5888.
    EXPECT_EQ(glyphs.size() - end, g.glyph == 24 ? 128u : 5888u);
    EXPECT_EQ(Bytes(glyphs.begin() + static_cast<ptrdiff_t>(end), glyphs.end()),
              Bytes(glyphs.size() - end, 0));
  }
}

// The same drawing at 24 bits per pixel, written by ImageMagick, gives the same glyph data.
TEST_F(WideCharsetUploadTest, ImageMagickTrueColourPicture) {
  K72_REQUIRE_TOOL("convert", "imagemagick");
  const Picture picture = Scatter(k24, 7);
  const std::string one = dir_.Write("one.bmp", EncodeBmp(picture, 1));
  const std::string full = dir_.Path("full.bmp");
  ASSERT_EQ(RunTool({"convert", one, "-type", "truecolor", "BMP3:" + full}), 0);
  // Byte 28 of a BMP file is the low byte of its bits-per-pixel field, confirming the converted
  // file really is 24-bit and not the one-bit input again.
  ASSERT_EQ(ReadFile(full)[28], 24);
  EXPECT_EQ(GlyphsOf(Upload(full)), ExpectedGlyphs(picture, k24));
}

TEST_F(WideCharsetUploadTest, RefusedPictures) {
  struct Case {
    const char *name;
    Bytes file;
    uint32_t error;
  };
  // 336 x 11340 is the 20-pixel size, so once its bits-per-pixel field is patched to 16, only the
  // depth makes it refused.
  Bytes bits16 = EncodeBmp(Picture(336, 11340), 1);
  PutLe(bits16, 28, 16, 2);
  const Case cases[] = {
      {"400 x 11340 matches neither size", EncodeBmp(Picture(400, 11340), 1), 11},
      {"a character set picture", EncodeBmp(Picture(288, 136), 1), 11},
      {"16 bits per pixel", bits16, 11},
      {"not a bitmap", ToBytes("GIF89a, not a bitmap at all"), 11},
      {"no file", {}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // An empty file image marks the missing-file case: that path is never written.
    const std::string path = c.file.empty() ? dir_.Path("missing") : dir_.Write("set.bmp", c.file);
    EXPECT_TRUE(Upload(path).empty());
    EXPECT_EQ(error_, c.error);
  }
  // Null arguments: the start call must refuse a null path with its own code, and the data and end
  // calls must accept a null session without failing.
  k72::platform::SetLastError(0);
  EXPECT_EQ(K72Tb_UwcStartWideCharsetUpload(3000, nullptr), nullptr);
  EXPECT_EQ(k72::platform::LastError(), 87u);
  EXPECT_EQ(K72Tb_UwcGetWideCharsetData(nullptr, 1, nullptr, nullptr), 0);
  K72Tb_UwcEndWideCharsetUpload(nullptr);
}

}  // namespace
