/*
 * Tests of BitmapReader against BMP files written into a temporary directory. Pictures are encoded
 * with EncodeBmp and sometimes patched with PutLe at fixed header offsets before they are opened
 * and read. The cases cover what counts as ink at each accepted depth, information headers longer
 * than 40 bytes, colour tables shorter than the depth allows, and sizes or offsets that point
 * outside the file. Each case uses a fresh reader, and ReadPixels is called even after Open
 * failed, so the tests also show that nothing is read then.
 */
#include "bitmap_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "upload_test_support.h"

namespace k72::toolbox {
namespace {

using upload_test::Bytes;
using upload_test::EncodeBmp;
using upload_test::kBlack;
using upload_test::Picture;
using upload_test::PutLe;
using Status = BitmapReader::Status;

// A picture 21 pixels wide (rows end inside a byte) with ink, paper colours and near-blacks.
Picture Sample() {
  // A width of 21 makes each ink row three bytes with three spare bits, and those bits must stay
  // zero. A pixel is drawn where (x*7+y*3)%4 is not 0 and takes colours[(x+2y)%7]. 0x000001 and
  // 0x010101 sit one step from black and must not count as ink.
  Picture picture(21, 5);
  const uint32_t colours[] = {kBlack, 0xFF0000, 0x000001, 0x404040, kBlack, 0x00FF00, 0x010101};
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if ((x * 7 + y * 3) % 4 != 0) picture.Set(x, y, colours[(x + 2 * y) % 7]);
  return picture;
}

class BitmapReaderTest : public ::testing::Test {
 protected:
  std::string Write(const Bytes &bytes) { return dir_.Write("picture.bmp", bytes); }
  upload_test::UploadTempDir dir_;
};

TEST_F(BitmapReaderTest, InkIsPureBlackAtEveryDepth) {
  const Picture picture = Sample();
  for (int bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    // One bit per pixel holds two colours only: black and white.
    Picture drawn = picture;
    if (bits == 1)
      for (uint32_t &colour : drawn.rgb) colour = colour == kBlack ? kBlack : upload_test::kWhite;
    BitmapReader reader;
    ASSERT_EQ(reader.Open(Write(EncodeBmp(drawn, bits))), Status::kOk);
    ASSERT_EQ(reader.ReadPixels(), Status::kOk);
    EXPECT_EQ(reader.width(), 21);
    EXPECT_EQ(reader.height(), 5);
    EXPECT_EQ(reader.bits_per_pixel(), bits);
    ASSERT_EQ(reader.InkRowBytes(), 3u);
    for (int y = 0; y < 5; ++y) {
      uint8_t row[3];
      reader.InkRow(static_cast<uint32_t>(y), row);
      // x runs to 24 so the three padding bits of the last byte are covered: for x from 21 to 23,
      // both the row bit and IsInk must be false. Pixel x lives in bit 0x80 >> (x % 8) of byte x /
      // 8.
      for (int x = 0; x < 24; ++x) {
        const bool ink = x < 21 && drawn.At(x, y) == kBlack;
        EXPECT_EQ(bool(row[x / 8] & (0x80 >> (x % 8))), ink) << x << "," << y;
        EXPECT_EQ(reader.IsInk(static_cast<uint32_t>(x), static_cast<uint32_t>(y)), ink)
            << x << "," << y;
      }
    }
  }
}

// An information header longer than 40 bytes (a version-5 header of 124): the colour table
// follows it.
TEST_F(BitmapReaderTest, LongInformationHeader) {
  Picture picture(8, 2);
  picture.Set(3, 1, kBlack);
  Bytes bytes = EncodeBmp(picture, 8);
  // The headers take 54 bytes (14 of file header and 40 of information header) and the 8-bit table
  // takes 1024. The 84 zero bytes grow the information header to 124, the size written at offset
  // 14, and the pixel data offset at 10 moves past the table.
  bytes.insert(bytes.begin() + 54, 84, 0x00);
  PutLe(bytes, 14, 124, 4);
  PutLe(bytes, 10, 54 + 84 + 1024, 4);
  BitmapReader reader;
  ASSERT_EQ(reader.Open(Write(bytes)), Status::kOk);
  ASSERT_EQ(reader.ReadPixels(), Status::kOk);
  EXPECT_TRUE(reader.IsInk(3, 1));
  EXPECT_FALSE(reader.IsInk(3, 0));
}

TEST_F(BitmapReaderTest, ColourTableShorterThanTheDepthAllows) {
  Picture picture(8, 1);
  picture.Set(0, 0, 0x111111);
  picture.Set(1, 0, kBlack);  // index 2
  const Bytes full = EncodeBmp(picture, 8);
  Bytes counted = full;
  // Offset 46 holds the count of colours used. With 2, index 2 lies past the table, so its black
  // is not ink.
  PutLe(counted, 46, 2, 4);
  Bytes stored = full;
  // Keeping 12 bytes keeps three four-byte entries, so index 2 is still black. The pixel data
  // offset shrinks to match.
  stored.erase(stored.begin() + 54 + 12, stored.begin() + 54 + 1024);
  PutLe(stored, 10, 54 + 12, 4);
  Bytes none = full;
  PutLe(none, 10, 54, 4);
  // With no table, an 8-bit index has no colour and never counts as ink.
  none.erase(none.begin() + 54, none.begin() + 54 + 1024);
  struct Case {
    const char *name;
    const Bytes &bytes;
    size_t entries;
    bool ink;
  };
  const Case cases[] = {{"full", full, 256, true},
                        {"two colours used", counted, 2, false},
                        {"three stored", stored, 3, true},
                        {"none stored", none, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BitmapReader reader;
    ASSERT_EQ(reader.Open(Write(c.bytes)), Status::kOk);
    EXPECT_EQ(reader.palette_entries(), c.entries);
    ASSERT_EQ(reader.ReadPixels(), Status::kOk);
    EXPECT_EQ(reader.IsInk(1, 0), c.ink);
    EXPECT_FALSE(reader.IsInk(0, 0));
  }
}

// Every size and offset of the file is checked before it is used.
TEST_F(BitmapReaderTest, HostileHeaders) {
  const Bytes good = EncodeBmp(Picture(16, 4), 24);
  // Each change is an offset, a value and a byte count, patched little-endian into a good 16 x 4,
  // 24-bit file. The offsets are 10 for the pixel data offset, 14 for the information header size,
  // 18 for width, 22 for height, 28 for bits per pixel and 30 for compression.
  const auto with = [&](std::initializer_list<std::tuple<size_t, uint32_t, int>> changes) {
    Bytes bytes = good;
    for (const auto &[at, value, size] : changes) PutLe(bytes, at, value, size);
    return bytes;
  };
  struct Case {
    const char *name;
    Bytes bytes;
    Status open;
    Status read;
  };
  // A failed Open makes ReadPixels answer kCannotOpen. 0x7FFFFFFF x 0x7FFFFFFF x 24 is about
  // 1.1e20, above 2^64, and it must come out as a short file rather than wrap to a small size.
  const Case cases[] = {
      {"not BM",
       upload_test::ToBytes("MB............................................................"),
       Status::kBadFormat, Status::kCannotOpen},
      {"shorter than a file header", upload_test::ToBytes("BM"), Status::kBadFormat,
       Status::kCannotOpen},
      {"information header cut short", Bytes(good.begin(), good.begin() + 40),
       Status::kHeadersUnreadable, Status::kCannotOpen},
      {"pixel data offset past the end", with({{10, 0xFFFFFFFF, 4}}), Status::kHeadersUnreadable,
       Status::kCannotOpen},
      {"pixel data offset before the headers end", with({{10, 30, 4}}), Status::kBadFormat,
       Status::kCannotOpen},
      {"pixel data offset inside the file header", with({{10, 3, 4}}), Status::kBadFormat,
       Status::kCannotOpen},
      {"information header of 12 bytes", with({{14, 12, 4}}), Status::kBadFormat,
       Status::kCannotOpen},
      {"information header longer than the file", with({{14, 0xFFFFFFF0, 4}}), Status::kBadFormat,
       Status::kCannotOpen},
      {"width x height x depth beyond 64 bits",
       with({{18, 0x7FFFFFFF, 4}, {22, 0x7FFFFFFF, 4}, {28, 24, 2}}), Status::kOk,
       Status::kTruncated},
      {"a huge height", with({{22, 0x7FFFFFFF, 4}}), Status::kOk, Status::kTruncated},
      {"rows cut short", Bytes(good.begin(), good.end() - 1), Status::kOk, Status::kTruncated},
      {"zero width", with({{18, 0, 4}}), Status::kOk, Status::kBadFormat},
      {"negative height", with({{22, static_cast<uint32_t>(-4), 4}}), Status::kOk,
       Status::kBadFormat},
      {"32 bits per pixel", with({{28, 32, 2}}), Status::kOk, Status::kBadFormat},
      {"compressed", with({{30, 2, 4}}), Status::kOk, Status::kBadFormat},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BitmapReader reader;
    ASSERT_EQ(reader.Open(Write(c.bytes)), c.open);
    EXPECT_EQ(reader.ReadPixels(), c.read);
    EXPECT_FALSE(reader.reason().empty());
    // Nothing read, nothing is ink.
    uint8_t row[8] = {0xAA};
    // row starts at 0xAA, so an InkRow that wrote nothing would show. Widths up to 64 fit its
    // eight bytes.
    if (reader.width() > 0 && reader.width() <= 64) {
      reader.InkRow(0, row);
      EXPECT_EQ(row[0], 0);
    }
    EXPECT_FALSE(reader.IsInk(0, 0));
  }
  BitmapReader reader;
  EXPECT_EQ(reader.Open(dir_.Path("missing.bmp")), Status::kCannotOpen);
  EXPECT_EQ(reader.Open(dir_.Path("")), Status::kCannotOpen);
}

}  // namespace
}  // namespace k72::toolbox
