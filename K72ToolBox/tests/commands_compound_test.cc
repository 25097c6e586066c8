/*
 * Byte-level tests of the compound command encoders: tab positions, bar codes, registered
 * characters and images, graphics lines and the 1B CD settings commands. Most cases sit in two
 * tables that go to ExpectEncodes and ExpectRefused. An EncoderCase holds a name, an encoder
 * taking a buffer and size, the expected bytes in hex and sometimes a size; for the bar codes that
 * size is the query's answer, 50 more than the bytes written. The other tests build longer
 * expectations from kCounting, check sentinel-filled buffers, or run the query, allocate and
 * encode sequence.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <span>
#include <string_view>
#include <vector>

#include "K72TB.h"
#include "encoder_test_support.h"

namespace {

using namespace k72::toolbox::testing;

const uint8_t *Data(std::string_view text) {
  return reinterpret_cast<const uint8_t *>(text.data());
}

// Bar code data of the test tables, with their lengths.
uint32_t BarCode(uint8_t *buffer, uint32_t size, uint32_t type, std::string_view data,
                 int32_t check = 1) {
  return K72Tb_LcSetBarCodePrint(buffer, size, type, static_cast<uint8_t>(data.size()), Data(data),
                                 check);
}

// 0, 1, 2, ... as glyph, image and graphics data: a wrong offset into it shows in the bytes.
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), static_cast<uint8_t>(0));
  return bytes;
}
// The counter is a uint8_t, so the 1024 bytes wrap from 255 back to 0. The largest slice taken
// here, 774 bytes, stays within the vector.
const std::vector<uint8_t> kCounting = Counting(1024);

std::vector<uint8_t> Concat(std::string_view head_hex, std::span<const uint8_t> tail) {
  std::vector<uint8_t> bytes = FromHex(head_hex);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// Commands whose bytes fit in a table line.
constexpr EncoderCase kCompoundCommands[] = {
    {"TabPositions",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetHorizontalTabPos(b, s, 8, 16, 300, 0); },
     "1B 44 08 10 FF 00"},
    {"NoTabPositions", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetHorizontalTabPos(b, s, 0); },
     "1B 44 00"},
    {"TabPositionsAtAndAboveFF",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetHorizontalTabPos(b, s, 254, 255, -1, 0, 7); },
     "1B 44 FE FF FF 00"},
    {"UpcA", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'A', "012345678905"); },
     "1D 6B 41 0C 30 31 32 33 34 35 36 37 38 39 30 35", 66},
    {"UpcE", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'B', "01234567890"); },
     "1D 6B 42 0B 30 31 32 33 34 35 36 37 38 39 30", 65},
    {"Ean13", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'C', "4006381333931"); },
     "1D 6B 43 0D 34 30 30 36 33 38 31 33 33 33 39 33 31", 67},
    {"Ean8", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'D', "9638507"); },
     "1D 6B 44 07 39 36 33 38 35 30 37", 61},
    {"Code39Shortest", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'E', "**"); },
     "1D 6B 45 02 2A 2A", 56},
    {"Code39AllClasses", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'E', "*Z9 $%-./*"); },
     "1D 6B 45 0A 2A 5A 39 20 24 25 2D 2E 2F 2A", 64},
    {"Interleaved2Of5", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'F', "1234"); },
     "1D 6B 46 04 31 32 33 34", 58},
    {"Codabar", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'G', "A1-$:/.+D"); },
     "1D 6B 47 09 41 31 2D 24 3A 2F 2E 2B 44", 63},
    {"FreeDataEmpty",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBarCodePrint(b, s, 'H', 0, nullptr, 1); },
     "1D 6B 48 00", 54},
    {"FreeDataAnyBytes",
     [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'H', std::string_view("\x00\xFF", 2)); },
     "1D 6B 48 02 00 FF", 56},
    {"TypeI", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'I', "g123"); },
     "1D 6B 49 04 67 31 32 33", 58},
    // Only the types 41..49 as whole 32-bit values are checked; the low byte is sent.
    {"WideTypeIsNotChecked", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 0x141, "x"); },
     "1D 6B 41 01 78", 55},
    {"OtherTypeIsNotChecked", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 0x50, "x"); },
     "1D 6B 50 01 78", 55},
    {"UncheckedBarCode", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'A', "ab", 0); },
     "1D 6B 41 02 61 62", 56},
    {"RegCharSetOn", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetExtRegCharSet(b, s, 7); },
     "1B 25 01"},
    {"RegCharSetOff", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetExtRegCharSet(b, s, 0); },
     "1B 25 00"},
    {"RegCharDel",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetExtRegCharDel(b, s, 0, 0x41, 0x43); },
     "1B 21 00 1B 3F 41 1B 3F 42 1B 3F 43"},
    {"RegCharDelFromZero",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetExtRegCharDel(b, s, 1, 0, 2); },
     "1B 21 01 1B 3F 01 1B 3F 02"},
    {"RegCharDelLastCode",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetExtRegCharDel(b, s, 2, 255, 255); },
     "1B 21 02 1B 3F FF"},
    {"RegCharClr", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetExtRegCharClr(b, s, 2); },
     "1B 21 02 1B 3F 00"},
    {"RegImgClr", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetRegImgClr(b, s, 0xDEADBEEF); },
     "1D 26 00 00 00 00"},
    {"RegImgPrint", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetRegImgPrint(b, s, 1, 2); },
     "1D 27 01 02"},
    {"BlackMarkSizeSmall",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBlackMarkSize(b, s, 1, 10); },
     "1B CD 02 88 03 27"},
    {"BlackMarkSizeAtTheLimit",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBlackMarkSize(b, s, 64, 65); },
     "1B CD 02 88 FB FF"},
    {"BlackMarkSizeExtremes",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBlackMarkSize(b, s, 0, 0xFFFFFFFFu); },
     "1B CD 02 88 00 FF"},
    {"BurnTimeCorrAll127",
     [](uint8_t *b, uint32_t s) {
       // Each of the eleven values of 127 comes out as 7D, that is 125.
       return K72Tb_LcSetBurnTimeCorr(b, s, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127);
     },
     "1B CD 11 E2 00 7D 7D 7D 7D 7D 7D 7D 7D 7D 7D 7D"},
    {"BurnTimeCorrLimitsAndOrder",
     [](uint8_t *b, uint32_t s) {
       // Values are held to -125..125 and sent in two's complement in argument order. -128, -126
       // and -125 all give 83, 126 gives 7D, -56 gives C8, -1 gives FF, 100 gives 64 and -100
       // gives 9C.
       return K72Tb_LcSetBurnTimeCorr(b, s, -128, -126, -125, 0, 1, 125, 126, -56, -1, 100, -100);
     },
     "1B CD 11 E2 00 83 83 83 00 01 7D 7D C8 FF 64 9C"},
    {"PreBurnFactor", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetDHisPreBurnFac(b, s, 50); },
     "1B CD 02 E0 00 32"},
    {"PreBurnFactorLimited",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetDHisPreBurnFac(b, s, 101); },
     "1B CD 02 E0 00 64"},
    {"MultiStrobeFactor", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetMultiStrobeFac(b, s, 2); },
     "1B CD 02 E6 00 02"},
    {"MultiStrobeFactorLimited",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetMultiStrobeFac(b, s, 255); },
     "1B CD 02 E6 00 02"},
    {"WideCharset", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetWideCharset(b, s, 0x1F); },
     "1B CD 02 E1 00 0F"},
    {"SubTitleOn", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBarCodeSubTitle(b, s, 1, 2); },
     "1B CD 01 E7 05"},
    {"SubTitleOffPositionOutOfRange",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBarCodeSubTitle(b, s, 0, 4); },
     "1B CD 01 E7 00"},
    {"SubTitleHighest",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBarCodeSubTitle(b, s, -1, 3); },
     "1B CD 01 E7 07"},
    {"PositionStampSet", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPositionStampSet(b, s); },
     "1B CD 00 EB"},
    {"PositionStampFeed",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPositionStampFeed(b, s, 4660); },
     "1B CD 02 EC 12 34"},
    {"PositionStampFeedLow16Bits",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPositionStampFeed(b, s, 0x12345678); },
     "1B CD 02 EC 56 78"},
    {"FlashWriteProtectOn",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetFlashWriteProtect(b, s, 2); },
     "1B CD 01 EA 45"},
    {"FlashWriteProtectOff",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetFlashWriteProtect(b, s, 0); },
     "1B CD 01 EA 44"},
    // The print terminal's full and partial cut.
    {"FullCut", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetCutterCommand(b, s, 1, 0, 0x01FF); },
     "1B CD 04 E8 00 01 01 FF"},
    {"PartialCut",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetCutterCommand(b, s, 0, 0, 0x01FF); },
     "1B CD 04 E8 01 01 01 FF"},
    {"CutSecondFlagAndLow16Bits",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetCutterCommand(b, s, 5, -1, 0x12345); },
     "1B CD 04 E8 00 00 23 45"},
    {"HostControl",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetHostControlCommand(b, s, 7, 258); },
     "1B CD 05 E9 07 00 00 01 02"},
    {"HostControlAllBytes",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetHostControlCommand(b, s, 0xFF, 0xDEADBEEF); },
     "1B CD 05 E9 FF DE AD BE EF"},
};

// The table shows several encoder rules. Tab positions end at the first 0, which is sent as the
// terminator, and values above 255 or -1 become FF. A bar code type is checked only when the whole
// 32-bit value lies in 0x41..0x49 ('A' to 'I'), and only its low byte is sent, so 0x141 goes out
// as 41 with unchecked data. Pre-burn is capped at 100 and multi-strobe at 2. PositionStampFeed
// sends its low 16 bits, high byte first.
TEST(CompoundCommands, WriteTheirBytesAndKeepTheSizeConvention) {
  // RegImgClr's argument never reaches the bytes: 0xDEADBEEF still gives four zeros. RegCharSet
  // sends 01 for any non-zero value. RegCharClr is a deletion of code 0 after the font selection.
  // Deletion ranges that start at 0 skip character 0.
  for (const EncoderCase &c : kCompoundCommands) {
    SCOPED_TRACE(c.name);
    // In the sub-title byte, the on flag is bit 0 and the position 0..3 sits above it. So (1, 2)
    // gives 05 and (-1, 3) gives 07, while position 4 adds nothing. For the cutter, a non-zero
    // first argument gives 00 (full cut) and zero gives 01, and the second argument maps the same
    // way. Its count goes out as the low 16 bits, high byte first. Host control sends one byte and
    // then 32 bits, high byte first. Write protect sends 45 for any non-zero value and 44 for
    // zero.
    ExpectEncodes(c);
  }
}

// Twelve UPC-A digits make 4 + 12 = 16 bytes, yet the query asks for 66. With 65 bytes the call
// refuses and every sentinel survives. With 66 it writes 16 bytes and leaves the rest untouched.
TEST(CompoundCommands, BarCodeNeeds50BytesOfRoomBeyondWhatItWrites) {
  const std::string_view digits = "012345678905";
  std::vector<uint8_t> buffer(100, kSentinel);
  EXPECT_EQ(BarCode(nullptr, 0, 'A', digits), 66u);
  EXPECT_EQ(BarCode(buffer.data(), 65, 'A', digits), 0u);
  EXPECT_TRUE(AllSentinel(buffer));
  EXPECT_EQ(BarCode(buffer.data(), 66, 'A', digits), 16u);
  EXPECT_TRUE(AllSentinel(std::span(buffer).subspan(16)));
}

TEST(CompoundCommands, FortyTabPositionsKeepTheFirst32) {
  std::vector<uint8_t> buffer(40, kSentinel);
  // Forty positions and the terminating 0 go in, but only 1..32 are kept. The command is 1B 44,
  // then 32 positions, then 00, 35 bytes in all.
  const auto encode = [](uint8_t *b, uint32_t s) {
    return K72Tb_LcSetHorizontalTabPos(b, s, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                       17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                       32, 33, 34, 35, 36, 37, 38, 39, 40, 0);
  };
  std::vector<uint8_t> expected = Concat("1B 44", std::span(kCounting).subspan(1, 32));
  expected.push_back(0x00);
  ExpectEncodes(encode, expected, 35);
}

TEST(CompoundCommands, GraphicsLineCarriesTheBitsAfterAFixedHeader) {
  // The header stays 1B CD 38 08 whatever the bit count. The data is the bit count rounded up to
  // whole bytes: 448 bits give 56 bytes (60 in all), 449 give 57 (61) and 832 give 104 (108).
  const auto line = [](int32_t bit_count) {
    return [bit_count](uint8_t *b, uint32_t s) {
      return K72Tb_LcSetGraphicsLine(b, s, kCounting.data(), bit_count);
    };
  };
  {
    SCOPED_TRACE("448 bits");
    ExpectEncodes(line(448), Concat("1B CD 38 08", std::span(kCounting).first(56)), 60);
  }
  {
    SCOPED_TRACE("449 bits: the header stays, one more byte follows");
    ExpectEncodes(line(449), Concat("1B CD 38 08", std::span(kCounting).first(57)), 61);
  }
  {
    SCOPED_TRACE("832 bits");
    ExpectEncodes(line(832), Concat("1B CD 38 08", std::span(kCounting).first(104)), 108);
  }
}

TEST(CompoundCommands, RegisteredCharacterGlyphsFollowTheHeader) {
  {
    SCOPED_TRACE("font 0: 16 bytes a character");
    ExpectEncodes(
        [](uint8_t *b, uint32_t s) {
          return K72Tb_LcSetExtRegCharDef(b, s, 0, 0x41, 0x43, kCounting.data());
        },
        Concat("1B 21 00 1B 26 00 41 43 00", std::span(kCounting).first(48)), 57);
  }
  {
    // Font 1 uses 48 bytes per character, so two characters take 96 bytes after the nine-byte
    // header, 105 in all.
    SCOPED_TRACE("font 1: 48 bytes a character");
    ExpectEncodes(
        [](uint8_t *b, uint32_t s) {
          return K72Tb_LcSetExtRegCharDef(b, s, 1, 0x41, 0x42, kCounting.data());
        },
        Concat("1B 21 01 1B 26 00 41 42 00", std::span(kCounting).first(96)), 105);
  }
  {
    SCOPED_TRACE("font 0x106: low byte sent, 48-byte glyphs");
    ExpectEncodes(
        [](uint8_t *b, uint32_t s) {
          return K72Tb_LcSetExtRegCharDef(b, s, 0x106, 0x20, 0x20, kCounting.data());
        },
        Concat("1B 21 06 1B 26 00 20 20 00", std::span(kCounting).first(48)), 57);
  }
  {
    SCOPED_TRACE("first 0: character 0 is skipped with its glyph");
    // With first 0 the command starts at character 1, and the data skips one 16-byte glyph, so it
    // starts at kCounting[16]. Two characters make 9 + 32 = 41 bytes.
    ExpectEncodes(
        [](uint8_t *b, uint32_t s) {
          return K72Tb_LcSetExtRegCharDef(b, s, 4, 0, 2, kCounting.data());
        },
        Concat("1B 21 04 1B 26 00 01 02 00", std::span(kCounting).subspan(16, 32)), 41);
  }
}

TEST(CompoundCommands, DeletingEveryRegisteredCharacter) {
  // Character 0 is skipped here too. The three-byte font selection is followed by 255 deletions of
  // three bytes each: 3 + 255 x 3 = 768.
  std::vector<uint8_t> expected = FromHex("1B 21 03");
  for (int code = 1; code <= 255; ++code) {
    expected.insert(expected.end(), {0x1B, 0x3F, static_cast<uint8_t>(code)});
  }
  ExpectEncodes([](uint8_t *b, uint32_t s) { return K72Tb_LcSetExtRegCharDel(b, s, 3, 0, 255); },
                expected, 768);
}

TEST(CompoundCommands, RegisteredImageSizesAndData) {
  {
    SCOPED_TRACE("image 1, 2 x 3");
    ExpectEncodes([](uint8_t *b,
                     uint32_t s) { return K72Tb_LcSetRegImgDef(b, s, 1, 2, 3, kCounting.data()); },
                  Concat("1D 26 01 02 03 00", std::span(kCounting).first(6)), 12);
  }
  {
    // size2 0x0102 goes out as 02 01. The data is size1 x size2 = 3 x 258 = 774 bytes, 780 with
    // the six-byte header.
    SCOPED_TRACE("size2 above one byte goes out low byte first");
    ExpectEncodes(
        [](uint8_t *b, uint32_t s) {
          return K72Tb_LcSetRegImgDef(b, s, 9, 3, 0x0102, kCounting.data());
        },
        Concat("1D 26 09 03 02 01", std::span(kCounting).first(3 * 0x0102)), 3 * 0x0102 + 6);
  }
}

// The number after each encoder is the size it reports for a null buffer, and the refused call
// must write nothing. Bad bar code data still reports its full size, for example 10 digits give 4
// + 10 + 50 = 64. Where a second number follows, it is the size passed with the buffer; 0x80000000
// is one past the largest signed 32-bit value.
constexpr RefusalCase kCompoundRefusals[] = {
    // Bar code data checks: length, characters, start and stop characters.
    {"UpcATooShort", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'A', "0123456789"); }, 64},
    {"UpcATooLong", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'A', "0123456789012"); }, 67},
    {"UpcALetter", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'A', "01234567890A"); }, 66},
    {"UpcETooLong", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'B', "0123456789012"); }, 67},
    {"Ean13TooShort", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'C', "01234567890"); }, 65},
    {"Ean8TooShort", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'D', "012345"); }, 60},
    {"Ean8Slash", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'D', "0123456/"); }, 62},
    {"Code39WithoutStars", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'E', "AB"); }, 56},
    {"Code39WithoutStopStar", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'E', "*AB"); }, 57},
    {"Code39OneStar", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'E', "*"); }, 55},
    {"Code39LowerCase", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'E', "*a*"); }, 57},
    {"Code39Plus", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'E', "*+*"); }, 57},
    {"Code39Of129",
     [](uint8_t *b, uint32_t s) {
       // 127 letters between the stars make 129 characters. The length byte still holds 129, so
       // the reported size is 4 + 129 + 50 = 183.
       static const std::string data = "*" + std::string(127, 'A') + "*";
       return BarCode(b, s, 'E', data);
     },
     183},
    {"Interleaved2Of5Odd", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'F', "123"); }, 57},
    {"Interleaved2Of5Letter", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'F', "12A4"); },
     58},
    {"CodabarE", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'G', "1E"); }, 56},
    {"CodabarOneCharacter", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'G', "1"); }, 55},
    {"TypeIBadStart", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'I', "f12"); }, 57},
    {"TypeIAboveI", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'I', "gj"); }, 56},
    {"TypeIHighByte", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'I', "g\x80"); }, 56},
    {"TypeIOneCharacter", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'I', "g"); }, 55},
    // Data that is not there cannot be sent, checked or not.
    {"BarCodeWithoutData",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBarCodePrint(b, s, 'H', 3, nullptr, 0); }, 57},
    {"BarCodeIntoA2GiBSize", [](uint8_t *b, uint32_t s) { return BarCode(b, s, 'H', "x"); }, 55,
     0x80000000u},
    // Graphics lines.
    {"GraphicsLineOf447Bits",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetGraphicsLine(b, s, kCounting.data(), 447); },
     60},
    {"GraphicsLineWithoutBits",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetGraphicsLine(b, s, nullptr, 448); }, 60},
    {"GraphicsLineOfNegativeLength",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetGraphicsLine(b, s, kCounting.data(), -100); },
     0},
    {"GraphicsLineIntoA2GiBSize",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetGraphicsLine(b, s, kCounting.data(), 448); },
     60, 0x80000000u},
    // Registered characters: first above last is refused even by the size query.
    {"RegCharDefFirstAboveLast",
     [](uint8_t *b, uint32_t s) {
       return K72Tb_LcSetExtRegCharDef(b, s, 0, 5, 4, kCounting.data());
     },
     0},
    {"RegCharDefOnlyCharacterZero",
     [](uint8_t *b, uint32_t s) {
       // A range holding only character 0 leaves nothing to define, so even the size is 0.
       return K72Tb_LcSetExtRegCharDef(b, s, 0, 0, 0, kCounting.data());
     },
     0},
    {"RegCharDefWithoutGlyphs",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetExtRegCharDef(b, s, 0, 0x41, 0x43, nullptr); },
     57},
    {"RegCharDefFirstZeroWithoutGlyphs",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetExtRegCharDef(b, s, 1, 0, 1, nullptr); }, 57},
    {"RegCharDelFirstAboveLast",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetExtRegCharDel(b, s, 0, 3, 2); }, 0},
    {"RegCharDelOnlyCharacterZero",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetExtRegCharDel(b, s, 0, 0, 0); }, 0},
    // Registered images: empty sizes and missing data.
    {"RegImgNoWidth",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetRegImgDef(b, s, 1, 0, 3, kCounting.data()); },
     6},
    {"RegImgNoHeight",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetRegImgDef(b, s, 1, 2, 0, kCounting.data()); },
     6},
    {"RegImgWithoutData",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetRegImgDef(b, s, 1, 2, 3, nullptr); }, 12},
    // size2 travels in two bytes; a larger value cannot be described to the printer.
    {"RegImgSize2Above16Bits",
     [](uint8_t *b, uint32_t s) {
       return K72Tb_LcSetRegImgDef(b, s, 1, 1, 0x10000, kCounting.data());
     },
     0},
    {"RegImgSize2Huge",
     [](uint8_t *b, uint32_t s) {
       return K72Tb_LcSetRegImgDef(b, s, 1, 255, 0xFFFFFFFFu, kCounting.data());
     },
     0},
};

TEST(CompoundCommands, RefusedCallsWriteNothing) {
  // A graphics line of 447 bits reports 60 bytes (56 rounded up, plus 4) but is refused, and so is
  // a line without bits. A negative length reports 0. A registered image with no width or height
  // reports only its six-byte header.
  for (const RefusalCase &c : kCompoundRefusals) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c);
  }
}

TEST(CompoundCommands, QueryAllocateEncodeGivesTheCommand) {
  // The document commands' pattern: ask, allocate exactly that, encode, keep what was returned.
  const auto encode = [](uint8_t *b, uint32_t s) {
    return K72Tb_LcSetBarCodePrint(b, s, 'F', 4, reinterpret_cast<const uint8_t *>("1234"), 1);
  };
  const uint32_t need = encode(nullptr, 0);
  ASSERT_GT(need, 0u);
  uint8_t *block = static_cast<uint8_t *>(K72Tb_LmMemAlloc(need));
  ASSERT_NE(block, nullptr);
  // Interleaved 2 of 5 asks for 58 bytes but writes 8, so the command's length is the returned
  // count, not need.
  const uint32_t written = encode(block, need);
  EXPECT_EQ(ToHex(std::span<const uint8_t>(block, written)), "1D 6B 46 04 31 32 33 34");
  K72Tb_LmMemFree(block);
}

}  // namespace
