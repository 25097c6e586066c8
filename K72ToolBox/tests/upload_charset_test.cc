#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "K72Platform/last_error.h"
#include "K72TB.h"
#include "upload_test_support.h"

namespace {

using namespace k72::upload_test;

struct Geometry {
  int glyph_w, glyph_h, cell_w, cell_h, bytes_per_row, rows_per_slot;
};
constexpr Geometry kSmall = {8, 16, 9, 17, 1, 16};
constexpr Geometry kLarge = {12, 24, 13, 25, 2, 32};

// The glyph data a picture should give, worked out pixel by pixel.
Bytes ExpectedGlyphs(const Picture &picture, const Geometry &g) {
  const int slot = g.bytes_per_row * g.rows_per_slot;
  return GlyphsFromPicture(
      picture, {32, 256, g.glyph_w, g.glyph_h, g.cell_w, g.cell_h, g.bytes_per_row, slot},
      256 * slot);
}

// The glyph data of a stream: the data pieces of every sector block, in order.
Bytes GlyphsOf(const std::vector<Block> &blocks) {
  Bytes data;
  for (const Block &block : blocks) {
    EXPECT_EQ(block.size(), 4229u);
    for (size_t at = 5; at + 132 <= block.size(); at += 132) {
      EXPECT_EQ(Bytes(block.begin() + at, block.begin() + at + 4), (Bytes{0x1B, 0xCD, 0x80, 0xF7}));
      data.insert(data.end(), block.begin() + at + 4, block.begin() + at + 132);
    }
  }
  return data;
}

class CharsetUploadTest : public ::testing::Test {
 protected:
  // Starts a session on the file; the blocks it gives, or nothing with the error value kept.
  std::vector<Block> Upload(const std::string &path, uint16_t code = 3000, int32_t secondary = 0,
                            int32_t large = 0) {
    k72::platform::SetLastError(0);
    K72UploadSession *session = K72Tb_UcStartCharsetUpload(code, path.c_str(), secondary, large);
    error_ = k72::platform::LastError();
    if (session == nullptr) return {};
    std::vector<Block> blocks = Collect(session, K72Tb_UcGetCharsetData);
    // A restarted stream is the same.
    EXPECT_EQ(Collect(session, K72Tb_UcGetCharsetData), blocks);
    K72Tb_UcEndCharsetUpload(session);
    return blocks;
  }
  UploadTempDir dir_;
  uint32_t error_ = 0;
};

// Character 41 has ink in its left column and on the diagonal, in both halves of its glyph.
void DrawLetterA(Picture &picture) {
  const int x0 = 0x41 % 32 * 9, y0 = 0x41 / 32 * 17;
  for (int j = 0; j < 16; ++j) {
    picture.Set(x0, y0 + j, kBlack);
    picture.Set(x0 + j % 8, y0 + j, kBlack);
  }
}

const Bytes kLetterA = {0x80, 0xC0, 0xA0, 0x90, 0x88, 0x84, 0x82, 0x81,
                        0x80, 0xC0, 0xA0, 0x90, 0x88, 0x84, 0x82, 0x81};

// One drawing written by ImageMagick at 1, 4, 8 and 24 bits per pixel gives one glyph data.
// The blank column and row of every cell carry colours (ignored there), enough of them to make
// ImageMagick choose 8 bits for the palette version with 256 colours.
TEST_F(CharsetUploadTest, ImageMagickDepthsGiveIdenticalGlyphs) {
  K72_REQUIRE_TOOL("convert", "imagemagick");
  Picture picture(288, 136);
  DrawLetterA(picture);
  uint32_t seed = 1;
  for (int n = 0; n < 256; ++n) {
    for (int i = 0; i < 6 && n != 0x41; ++i) {
      seed = seed * 1103515245 + 12345;
      picture.Set(n % 32 * 9 + static_cast<int>(seed >> 8) % 8,
                  n / 32 * 17 + static_cast<int>(seed >> 16) % 16, kBlack);
    }
    // Light greys, so that reducing the colours to 16 never mixes anything into black.
    picture.Set(n % 32 * 9 + 8, n / 32 * 17 + n % 17,
                0x888888u + 0x060606u * static_cast<uint32_t>(n % 15));
    picture.Set(n % 32 * 9 + n % 9, n / 32 * 17 + 16, n % 2 ? 0xFF0000u : 0x00FF00u);
  }
  const std::string ppm = dir_.Write("set.ppm", EncodePpm(picture));
  struct Depth {
    int bits;
    std::vector<std::string> options;
  };
  const Depth depths[] = {
      {1, {"-type", "bilevel", "-depth", "1"}},
      {4, {"-type", "palette", "-colors", "16", "+dither", "-compress", "none"}},
      {8, {"-type", "palette", "-depth", "8", "-compress", "none"}},
      {24, {"-type", "truecolor"}},
  };
  const Bytes expected = ExpectedGlyphs(picture, kSmall);
  ASSERT_EQ(Bytes(expected.begin() + 0x41 * 16, expected.begin() + 0x42 * 16), kLetterA);
  for (const Depth &depth : depths) {
    SCOPED_TRACE(depth.bits);
    const std::string bmp = dir_.Path("set" + std::to_string(depth.bits) + ".08X16.K72CS");
    std::vector<std::string> command = {"convert", ppm};
    command.insert(command.end(), depth.options.begin(), depth.options.end());
    command.push_back("BMP3:" + bmp);
    ASSERT_EQ(RunTool(command), 0);
    ASSERT_EQ(ReadFile(bmp)[28], depth.bits) << "ImageMagick chose another depth";
    const std::vector<Block> blocks = Upload(bmp);
    ASSERT_EQ(blocks.size(), 1u) << "error " << error_;
    EXPECT_EQ(GlyphsOf(blocks), expected);
  }
}

// Only pure black is ink: red, dark grey and colours one step from black are paper, whether
// they come from a colour table (4 and 8 bits) or stand in the pixels (24 bits).
TEST_F(CharsetUploadTest, OnlyPureBlackIsInk) {
  Picture picture(288, 136);
  const uint32_t paper[] = {0xFF0000, 0x202020, 0x000001, 0x000100, 0x010000};
  for (int k = 0; k < 5; ++k) picture.Set(k, 0, paper[k]);
  picture.Set(7, 0, kBlack);
  for (int bits : {4, 8, 24}) {
    SCOPED_TRACE(bits);
    const std::vector<Block> blocks = Upload(dir_.Write("set.bmp", EncodeBmp(picture, bits)));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(GlyphsOf(blocks)[0], 0x01);
  }
}

// A colour table with fewer entries than the depth allows: an index past it is paper.
TEST_F(CharsetUploadTest, IndexesPastAShortColourTableArePaper) {
  Picture picture(288, 136);
  picture.Set(0, 0, 0x123456);
  picture.Set(1, 0, kBlack);  // index 2: the third entry of the table
  Bytes full = EncodeBmp(picture, 8);
  ASSERT_EQ(full[54 + 4 * 2], 0);  // entry 2 is black

  Bytes counted = full;  // the header says two colours are used
  PutLe(counted, 46, 2, 4);
  // Only two entries stored before the pixels.
  Bytes stored = full;
  stored.erase(stored.begin() + 54 + 8, stored.begin() + 54 + 1024);
  PutLe(stored, 10, 54 + 8, 4);
  const std::pair<const Bytes *, uint8_t> cases[] = {
      {&full, 0x40}, {&counted, 0x00}, {&stored, 0x00}};
  for (const auto &[bytes, glyph_row] : cases) {
    const std::vector<Block> blocks = Upload(dir_.Write("set.bmp", *bytes));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(GlyphsOf(blocks)[0], glyph_row);
  }
}

// 12 x 24 glyphs: two bytes a row, pixels 8 to 11 in the high half of the second, then eight
// zero rows; the blank column and row of the cell are not part of the glyph.
TEST_F(CharsetUploadTest, LargeGlyphLayout) {
  Picture picture(416, 200);
  const int n = 0xC5, x0 = n % 32 * 13, y0 = n / 32 * 25;
  picture.Set(x0 + 11, y0, kBlack);
  picture.Set(x0, y0 + 23, kBlack);
  picture.Set(x0 + 12, y0 + 1, kBlack);  // blank column
  picture.Set(x0 + 3, y0 + 24, kBlack);  // blank row
  picture.Set(415, 199, kBlack);         // the last pixel: a blank corner
  const std::vector<Block> blocks =
      Upload(dir_.Write("set.bmp", EncodeBmp(picture, 1)), 3000, 0, 1);
  ASSERT_EQ(blocks.size(), 4u);
  const Bytes glyphs = GlyphsOf(blocks);
  ASSERT_EQ(glyphs.size(), 16384u);
  Bytes slot(64, 0);
  slot[1] = 0x10;
  slot[46] = 0x80;
  EXPECT_EQ(Bytes(glyphs.begin() + n * 64, glyphs.begin() + n * 64 + 64), slot);
  EXPECT_EQ(glyphs, ExpectedGlyphs(picture, kLarge));
}

TEST_F(CharsetUploadTest, SectorNumbers) {
  struct Case {
    uint16_t code;
    int32_t secondary, large;
    std::vector<uint8_t> sectors;
  };
  const Case cases[] = {
      {3000, 0, 0, {25}},
      {2010, 0, 0, {20}},
      {3000, 1, 0, {30}},
      {1300, 1, 0, {25}},
      {3000, 0, 1, {26, 27, 28, 29}},
      {2999, 0, 1, {21, 22, 23, 24}},
      {3000, 1, 1, {31, 32, 33, 34}},
      {2000, 1, 1, {26, 27, 28, 29}},
  };
  const std::string small = dir_.Write("small.bmp", EncodeBmp(Picture(288, 136), 1));
  const std::string large = dir_.Write("large.bmp", EncodeBmp(Picture(416, 200), 1));
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " secondary " + std::to_string(c.secondary) + " large " +
                 std::to_string(c.large));
    const std::vector<Block> blocks = Upload(c.large ? large : small, c.code, c.secondary, c.large);
    ASSERT_EQ(blocks.size(), c.sectors.size());
    for (size_t i = 0; i < blocks.size(); ++i)
      EXPECT_EQ(Bytes(blocks[i].begin(), blocks[i].begin() + 5),
                (Bytes{0x1B, 0xCD, 0x01, 0xF6, c.sectors[i]}));
  }
}

TEST_F(CharsetUploadTest, RefusedArgumentsAndPictures) {
  const Bytes good = EncodeBmp(Picture(288, 136), 1);
  const auto with = [&](size_t at, uint32_t value, int size) {
    Bytes bytes = good;
    PutLe(bytes, at, value, size);
    return bytes;
  };
  const Bytes truncated(good.begin(), good.end() - 1);
  const Bytes short_header(good.begin(), good.begin() + 30);
  struct Case {
    const char *name;
    Bytes file;  // empty: no file at all
    int32_t secondary, large;
    uint32_t error;
  };
  const Case cases[] = {
      {"secondary 2", good, 2, 0, 87},
      {"large -1", good, 0, -1, 87},
      {"a bad switch comes before a missing file", {}, 0, 2, 87},
      {"no file", {}, 0, 0, 2},
      {"no BM", Bytes{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 11},
      {"a one-byte file", Bytes{'B'}, 0, 0, 11},
      {"288 x 137", EncodeBmp(Picture(288, 137), 1), 0, 0, 11},
      {"a 12 x 24 picture for the 8 x 16 set", EncodeBmp(Picture(416, 200), 1), 0, 0, 11},
      {"an 8 x 16 picture for the 12 x 24 set", good, 0, 1, 11},
      {"top row first", with(22, static_cast<uint32_t>(-136), 4), 0, 0, 11},
      {"16 bits per pixel", with(28, 16, 2), 0, 0, 11},
      {"run-length compressed", with(30, 1, 4), 0, 0, 11},
      {"pixel rows cut short", truncated, 0, 0, 11},
      {"pixel data offset inside the headers", with(10, 20, 4), 0, 0, 11},
      {"an information header of 12 bytes", with(14, 12, 4), 0, 0, 11},
      {"information header cut short", short_header, 0, 0, 12},
      {"pixel data offset past the end", with(10, 0x7FFFFFF0, 4), 0, 0, 12},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        c.file.empty() ? dir_.Path("missing.bmp") : dir_.Write("set.bmp", c.file);
    EXPECT_TRUE(Upload(path, 3000, c.secondary, c.large).empty());
    EXPECT_EQ(error_, c.error);
  }
  k72::platform::SetLastError(0);
  EXPECT_EQ(K72Tb_UcStartCharsetUpload(3000, nullptr, 0, 0), nullptr);
  EXPECT_EQ(k72::platform::LastError(), 87u);
}

TEST_F(CharsetUploadTest, NullSessionAndOtherFamilies) {
  ExpectNoBlock(K72Tb_UcGetCharsetData, nullptr, 1);
  K72Tb_UcEndCharsetUpload(nullptr);
  // A handle of another family is not read as a character set.
  K72UploadSession *config = K72Tb_UcfStartConfigUpload(3000, 0, 0, 0, 0, 0);
  ASSERT_NE(config, nullptr);
  uint8_t *piece = nullptr;
  uint16_t length = 0;
  EXPECT_EQ(K72Tb_UcGetCharsetData(config, 1, &piece, &length), 0);
  K72Tb_UcEndCharsetUpload(config);
}

}  // namespace
