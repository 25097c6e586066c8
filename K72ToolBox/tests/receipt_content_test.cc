// Receipt content: texts in the printer's code page, pictures, PNG files and QR codes as
// graphics lines. PNG fixtures are written at test time with libpng.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "K72Platform/K72Platform.h"
#include "K72TB.h"
#include "graphics_picture.h"
#include "plain_text.h"

namespace {

namespace fs = std::filesystem;
using k72::toolbox::ConvertPlainText;
using k72::toolbox::TextEncoding;

// Sizes the output with a first call that passes a null buffer and size 0, then converts into a
// string of exactly that size; the replacement count comes only from the second call. A refused
// conversion yields need 0, so the result is empty and the equality check still passes.
std::string Convert(std::string_view text, uint32_t encoding, uint32_t *replaced = nullptr) {
  const uint32_t need =
      K72Tb_LcSetPlainText(nullptr, 0, text.data(), text.size(), encoding, nullptr);
  std::string out(need, '\0');
  const uint32_t n = K72Tb_LcSetPlainText(reinterpret_cast<uint8_t *>(out.data()), need,
                                          text.data(), text.size(), encoding, replaced);
  EXPECT_EQ(n, need);
  return out;
}

TEST(PlainText, Utf8BecomesWindows1252) {
  struct Case {
    const char *name;
    std::string_view utf8;
    std::string_view printed;
    uint32_t replaced;
  };
  // Each case fixes one conversion rule. In "line ends", CR LF and a lone CR both print as LF
  // while the tab passes. In "lacking characters", each code point the code page lacks gives one
  // '?', three here, so replaced is 3.
  static constexpr Case kCases[] = {
      {"accents and euro",
       "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
       "e 4,50 \xE2\x82\xAC\n",
       "Caf\xE9 cr\xE8me br\xFBl\xE9"
       "e 4,50 \x80\n",
       0},
      {"quotes, dashes, ellipsis", "\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x93 \xE2\x80\xA6",
       "\x93Hi\x94 \x96 \x85", 0},
      {"line ends", "a\r\nb\rc\nd\te", "a\nb\nc\nd\te", 0},
      {"byte-order mark dropped", "\xEF\xBB\xBFok", "ok", 0},
      {"lacking characters", "\xE4\xB8\xAD \xF0\x9F\x98\x80 \xC4\x80", "? ? ?", 3},
      {"control characters are not commands", std::string_view("\x1B@\x0C\x00x", 5), "?@??x", 3},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Preset to a non-zero value, so a case expecting 0 proves the function writes the count
    // rather than leaving it alone.
    uint32_t replaced = 99;
    EXPECT_EQ(Convert(c.utf8, K72_TEXT_UTF8, &replaced), c.printed);
    EXPECT_EQ(replaced, c.replaced);
  }
}

TEST(PlainText, EightBitTextKeepsItsBytes) {
  uint32_t replaced = 99;
  // Eight-bit input is copied byte for byte, except that CR LF collapses to LF and ESC becomes
  // '?', the one replacement counted.
  EXPECT_EQ(Convert("Caf\xE9 \x80\r\n\x1B", K72_TEXT_CP1252, &replaced), "Caf\xE9 \x80\n?");
  EXPECT_EQ(replaced, 1u);
}

TEST(PlainText, TextThatIsNotUtf8IsRefused) {
  struct Case {
    const char *name;
    std::string_view bytes;
    size_t bad_offset;
  };
  // bad_offset is where the offending sequence starts: the truncated three-byte sequence begins at
  // 2 and the overlong pair at 1.
  static constexpr Case kCases[] = {
      {"Latin-1 byte", "Caf\xE9!", 3},   {"cut sequence at the end", "ab\xE2\x82", 2},
      {"lone continuation", "a\x80", 1}, {"overlong slash", "x\xC0\xAF", 1},
      {"surrogate", "\xED\xA0\x80", 0},  {"past U+10FFFF", "\xF4\x90\x80\x80", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const auto result = ConvertPlainText(c.bytes, TextEncoding::kUtf8);
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(result.bad_offset, c.bad_offset);
    // Cleared first, so the check below sees the error set by these calls and not one left by an
    // earlier case.
    K72Pf_SetLastError(0);
    uint8_t buffer[16] = {};
    // Invalid UTF-8 is refused with 0 both when sizing and when converting, so a caller never gets
    // a size for text that cannot be converted.
    EXPECT_EQ(
        K72Tb_LcSetPlainText(nullptr, 0, c.bytes.data(), c.bytes.size(), K72_TEXT_UTF8, nullptr),
        0u);
    EXPECT_EQ(K72Tb_LcSetPlainText(buffer, sizeof buffer, c.bytes.data(), c.bytes.size(),
                                   K72_TEXT_UTF8, nullptr),
              0u);
    EXPECT_EQ(K72Pf_GetLastError(), 13u);
    EXPECT_EQ(buffer[0], 0);
  }
}

TEST(PlainText, TooSmallABufferGetsNothing) {
  uint8_t buffer[3] = {0xA5, 0xA5, 0xA5};
  // Four bytes need more than three, so the call returns 0, and the 0xA5 marker shows that no
  // partial output was written.
  EXPECT_EQ(K72Tb_LcSetPlainText(buffer, 3, "abcd", 4, K72_TEXT_UTF8, nullptr), 0u);
  EXPECT_EQ(buffer[0], 0xA5);
}

// The graphics lines' dots as rows of 448 booleans.
std::vector<std::vector<bool>> Dots(const uint8_t *lines, uint32_t length) {
  std::vector<std::vector<bool>> rows;
  // Each graphics line is 60 bytes: the 4-byte header checked below, then 56 bytes holding the 448
  // dots at one bit per dot. The loop stops before any trailing partial line.
  for (uint32_t at = 0; at + 60 <= length; at += 60) {
    EXPECT_EQ(std::memcmp(lines + at, "\x1B\xCD\x38\x08", 4), 0) << "line " << rows.size();
    std::vector<bool> row(448);
    // Dots are packed most significant bit first: dot 9 is in data byte 1 (9 / 8), bit 6 (7 - 9 %
    // 8).
    for (int x = 0; x < 448; ++x) row[x] = (lines[at + 4 + x / 8] >> (7 - x % 8)) & 1;
    rows.push_back(row);
  }
  // A length that is not a whole number of lines means stray bytes follow the last complete line.
  EXPECT_EQ(length % 60, 0u);
  return rows;
}

// Uses the same size-then-fill pattern as Convert. dots is the printed width in dots; 0 keeps the
// picture's own width when it fits the head, as the cases below rely on.
std::vector<std::vector<bool>> PictureDots(const std::vector<uint8_t> &grey, uint32_t width,
                                           uint32_t height, uint32_t dots, uint32_t dither,
                                           uint32_t align) {
  const uint32_t need =
      K72Tb_LcSetGraphicsPicture(nullptr, 0, grey.data(), width, height, dots, dither, align);
  std::vector<uint8_t> lines(need);
  EXPECT_EQ(K72Tb_LcSetGraphicsPicture(lines.data(), need, grey.data(), width, height, dots, dither,
                                       align),
            need);
  return Dots(lines.data(), need);
}

TEST(GraphicsPicture, PlacesAndScalesOnTheHead) {
  // A black picture 16 x 4: where it lands and how big it is.
  const std::vector<uint8_t> black(16 * 4, 0);
  struct Case {
    const char *name;
    uint32_t dots, align;
    int rows, first, last;
  };
  // Expected columns follow from the 448-dot head. Centred starts at (448 - 16) / 2 = 216 and ends
  // at 231; right starts at 448 - 16 = 432. 32 dots doubles the 16-pixel picture, so 4 rows become
  // 8, and 448 dots scales by 28, giving 4 x 28 = 112 rows.
  static constexpr Case kCases[] = {
      {"own width, left", 0, K72_ALIGN_LEFT, 4, 0, 15},
      {"centred", 0, K72_ALIGN_CENTER, 4, 216, 231},
      {"right", 0, K72_ALIGN_RIGHT, 4, 432, 447},
      {"doubled", 32, K72_ALIGN_LEFT, 8, 0, 31},
      {"whole head", 448, K72_ALIGN_LEFT, 112, 0, 447},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const auto rows = PictureDots(black, 16, 4, c.dots, K72_DITHER_FLOYD, c.align);
    ASSERT_EQ(static_cast<int>(rows.size()), c.rows);
    for (const auto &row : rows)
      for (int x = 0; x < 448; ++x) ASSERT_EQ(row[x], x >= c.first && x <= c.last) << x;
  }
}

TEST(GraphicsPicture, WidePicturesShrinkToThePaper) {
  const std::vector<uint8_t> grey(896 * 10, 255);
  // With dots 0, an 896-pixel picture is halved to fit 448 dots, so its 10 rows become 5 lines of
  // 60 bytes; only the size is asked for.
  EXPECT_EQ(K72Tb_LcSetGraphicsPicture(nullptr, 0, grey.data(), 896, 10, 0, 0, 0), 5u * 60);
}

TEST(GraphicsPicture, DitheringKeepsTheGreyLevel) {
  // A gradient from white at the top to black at the bottom, 448 x 256: each band of 16 rows
  // carries about as much ink as its mean darkness; the threshold gives paper above half grey
  // and ink below it.
  std::vector<uint8_t> grey(448 * 256);
  // Row y holds grey 255 - y, so row 0 is white and row 255 black.
  for (int y = 0; y < 256; ++y)
    std::fill_n(grey.begin() + y * 448, 448, static_cast<uint8_t>(255 - y));
  const auto floyd = PictureDots(grey, 448, 256, 0, K72_DITHER_FLOYD, K72_ALIGN_LEFT);
  ASSERT_EQ(floyd.size(), 256u);
  for (int band = 0; band < 16; ++band) {
    int ink = 0;
    for (int y = band * 16; y < band * 16 + 16; ++y)
      for (bool dot : floyd[y]) ink += dot;
    // The expected ink share is the band's mean row divided by 255. Band 0 covers rows 0 to 15,
    // mean 7.5, so about 2.9% of its dots should be ink, within 0.02.
    const double darkness = (band * 16 + 7.5) / 255.0;
    EXPECT_NEAR(ink / (16.0 * 448), darkness, 0.02) << "band " << band;
  }
  const auto threshold = PictureDots(grey, 448, 256, 0, K72_DITHER_THRESHOLD, K72_ALIGN_LEFT);
  // Row 100 has grey 155, above half, so it prints as paper; row 140 has grey 115, below half, so
  // it prints as ink.
  EXPECT_FALSE(threshold[100][0]);
  EXPECT_TRUE(threshold[140][0]);
}

TEST(GraphicsPicture, RefusesWhatCannotBePrinted) {
  const std::vector<uint8_t> grey(100, 0);
  struct Case {
    const char *name;
    uint32_t width, height, dots, dither, align;
  };
  // Each case breaks one limit while the other arguments stay valid: 449 dots is one more than the
  // head, and dither 2 and alignment 3 lie past the accepted values.
  static constexpr Case kCases[] = {
      {"no pixels", 0, 10, 0, 0, 0},
      {"wider than the head", 10, 10, 449, 0, 0},
      {"unknown dither", 10, 10, 0, 2, 0},
      {"unknown alignment", 10, 10, 0, 0, 3},
      {"over 2 m of paper", 1, 20000, 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(K72Tb_LcSetGraphicsPicture(nullptr, 0, grey.data(), c.width, c.height, c.dots,
                                         c.dither, c.align),
              0u);
  }
}

// Gives each test its own temporary folder, named from the process id and the test name, so
// fixtures written by concurrent runs or by other tests do not collide. TearDown removes the
// folder with everything written into it.
class PngFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("k72tb-png-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // RGBA picture: a horizontal gradient, its left half opaque, its right half transparent.
  fs::path WriteRgbaGradient(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t *p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        // Grey rises from 0 at x = 0 to 255 at the last column. For width 200, column 120 gets 120
        // * 255 / 199 = 153, and columns from 100 on are fully transparent.
        p[0] = p[1] = p[2] = static_cast<uint8_t>(x * 255 / (width - 1));
        p[3] = x < width / 2 ? 255 : 0;
      }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width, image.height = height, image.format = PNG_FORMAT_RGBA;
    const fs::path path = dir_ / "gradient.png";
    EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr));
    return path;
  }
  fs::path WriteBytes(const std::string &name, const std::string &bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  // Builds one PNG chunk: the data length as 4 big-endian bytes, the type, the data, then a
  // big-endian CRC-32 computed over the type and data only.
  static std::string Chunk(const std::string &type, const std::string &data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(data.size() >> shift);
    out += type + data;
    const std::string crc_bytes = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(crc_bytes.data()), crc_bytes.size());
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(crc >> shift);
    return out;
  }
  fs::path dir_;
};

TEST_F(PngFiles, TransparencyIsPaperAndWidthIsKept) {
  const fs::path path = WriteRgbaGradient(200, 20);
  uint32_t length = 0;
  uint8_t *lines =
      K72Tb_LcAllocPngGraphics(path.c_str(), 0, K72_DITHER_THRESHOLD, K72_ALIGN_LEFT, &length);
  ASSERT_NE(lines, nullptr);
  const auto rows = Dots(lines, length);
  K72Tb_LmMemFree(lines);
  ASSERT_EQ(rows.size(), 20u);
  for (const auto &row : rows) {
    EXPECT_TRUE(row[0]);     // black, opaque
    EXPECT_FALSE(row[120]);  // dark but transparent: paper
    // With dots 0 the 200-pixel picture keeps its width, so every column from 200 to the head's
    // end stays blank.
    for (int x = 200; x < 448; ++x) ASSERT_FALSE(row[x]);
  }
}

TEST_F(PngFiles, BadFilesAreRefusedWithTheirReason) {
  const std::string signature = "\x89PNG\r\n\x1A\n";
  // IHDR data: width and height as big-endian 32-bit values, followed by the five one-byte fields.
  auto ihdr = [](uint32_t width, uint32_t height) {
    std::string data;
    for (uint32_t v : {width, height})
      for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>(v >> shift);
    return data + std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey
  };
  std::string good;
  {
    std::ifstream in(WriteRgbaGradient(16, 16), std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string bad_crc = good;
  bad_crc[bad_crc.size() / 2] ^= 0x55;  // inside the picture data
  struct Case {
    const char *name;
    fs::path path;
    uint32_t error;
  };
  // Expected codes group the failures: paths that cannot be read as a file share one code, bytes
  // that do not decode as a PNG share another, and a header declaring 100 000 x 100 000 pixels
  // gets a third.
  const Case cases[] = {
      {"missing", dir_ / "missing.png", 2},
      {"a folder", dir_, 2},
      {"not a PNG", WriteBytes("text.png", "just some text, not a picture\n"), 11},
      {"empty", WriteBytes("empty.png", ""), 11},
      {"cut short", WriteBytes("short.png", good.substr(0, good.size() / 2)), 11},
      {"damaged data", WriteBytes("damaged.png", bad_crc), 11},
      {"100 000 x 100 000 declared",
       WriteBytes("huge.png", signature + Chunk("IHDR", ihdr(100000, 100000)) +
                                  Chunk("IDAT", std::string(20, '\0')) + Chunk("IEND", "")),
       8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    K72Pf_SetLastError(0);
    // Preset, so the check below proves that a refused file leaves the length output untouched.
    uint32_t length = 77;
    EXPECT_EQ(K72Tb_LcAllocPngGraphics(c.path.c_str(), 0, 0, 0, &length), nullptr);
    EXPECT_EQ(K72Pf_GetLastError(), c.error);
    EXPECT_EQ(length, 77u);
  }
}

TEST(QrGraphics, SymbolSizeAndRefusals) {
  uint32_t length = 0;
  // "K-72" fits version 1 (21 modules) at level M: 29 modules with the quiet zone, 4 dots each.
  uint8_t *lines = K72Tb_LcAllocQrGraphics("K-72", 4, 4, 'M', K72_ALIGN_CENTER, &length);
  ASSERT_NE(lines, nullptr);
  const auto rows = Dots(lines, length);
  K72Tb_LmMemFree(lines);
  // 116 rows is 29 modules at 4 dots each; the symbol is square, so it is also 116 dots wide.
  ASSERT_EQ(rows.size(), 116u);
  // Centring puts the symbol's first column at (448 - 116) / 2 = 166.
  const int left = (448 - 116) / 2;
  // The finder pattern's top-left corner: first ink after the quiet zone of 16 dots.
  EXPECT_FALSE(rows[15][left + 16]);
  EXPECT_TRUE(rows[16][left + 16]);
  EXPECT_FALSE(rows[16][left + 15]);

  const std::string long_text(3000, 'x');
  struct Case {
    const char *name;
    std::string_view text;
    uint32_t module_dots;
    char ecc;
    uint32_t error;
  };
  // Argument errors share one code, and the two length cases share another. 3000 characters exceed
  // any QR capacity even at level H with 1 dot per module, while 500 characters at 8 dots per
  // module would be wider than the 448-dot head.
  const Case cases[] = {
      {"empty", "", 4, 'M', 87},
      {"bad level", "x", 4, 'X', 87},
      {"module of 0 dots", "x", 0, 'M', 87},
      {"too long for any QR code", long_text, 1, 'H', 122},
      {"too wide for the paper at this size", std::string_view(long_text).substr(0, 500), 8, 'M',
       122},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    K72Pf_SetLastError(0);
    EXPECT_EQ(
        K72Tb_LcAllocQrGraphics(c.text.data(), c.text.size(), c.module_dots, c.ecc, 0, &length),
        nullptr);
    EXPECT_EQ(K72Pf_GetLastError(), c.error);
  }
}

}  // namespace
