/*
 * Tests ReadIntelHex, which turns Intel HEX text into one byte image starting at address 0, with
 * every byte no record wrote left at FF, and reports an error kind and a line number. The table
 * tests build the text with HexRecord and Lines and the expected image with Image, so each case
 * reads as records in and bytes out. Further tests feed 16 MiB lines and files written by objcopy
 * and srec_cat. Only CR LF ends a line: text that uses LF alone reads as unfinished and gives
 * kNoData.
 */
#include "intel_hex.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "upload_test_support.h"

namespace k72::toolbox {
namespace {

using upload_test::Bytes;
using upload_test::HexRecord;
using Error = IntelHexImage::Error;

// Puts end after every line, the last one included, because the reader only takes a record that a
// line end closes; passing "\n" builds the LF-only files that the reader refuses.
std::string Lines(std::initializer_list<std::string> lines, const char *end = "\r\n") {
  std::string text;
  for (const std::string &line : lines) text += line + end;
  return text;
}

// The cast through unsigned char keeps tolower defined for bytes above 0x7F.
std::string Lower(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An image of size bytes, FF but for the pieces given.
Bytes Image(size_t size, std::initializer_list<std::pair<size_t, Bytes>> pieces) {
  // Pieces are copied in the order given, so a later piece wins where two overlap; size has to
  // reach the end of the last piece, which is the highest written address plus one in every case
  // below, e.g. 0x14 for kFour at 0x10.
  Bytes image(size, 0xFF);
  for (const auto &[at, bytes] : pieces) std::copy(bytes.begin(), bytes.end(), image.begin() + at);
  return image;
}

const Bytes kFour = {0x01, 0x02, 0x03, 0x04};

TEST(IntelHexTest, BuildsTheImage) {
  // 255 is the most data an 8-bit count can hold; written at 0xFFF0, such a record ends at
  // 0x100EF, past the 64 KiB line, and the address simply carries on.
  const Bytes max_record(255, 0x5A);
  struct Case {
    const char *name;
    std::string text;
    Bytes image;
  };
  // Worked addresses: linear 0001 gives base 0x10000, so data at 0x0010 lands at 0x10010 and the
  // image is 0x10014 bytes; segment 1000 times 16 is the same 0x10000; linear 0101 also gives
  // 0x10000 because only its low byte counts; linear 0002 followed by segment 1000 puts the byte
  // at 0x10000, so the later record wins.
  const Case cases[] = {
      {"data records at their addresses, the rest FF",
       Lines({HexRecord(0, 0x0010, kFour), HexRecord(0, 0x0002, {0xAA}), HexRecord(1, 0, {})}),
       Image(0x14, {{0x02, {0xAA}}, {0x10, kFour}})},
      {"lower-case digits", Lower(Lines({HexRecord(0, 0x00AB, {0xCD, 0xEF})})),
       Image(0xAD, {{0xAB, {0xCD, 0xEF}}})},
      {"extended linear address 0001",
       Lines({HexRecord(4, 0, {0x00, 0x01}), HexRecord(0, 0x0010, kFour)}),
       Image(0x10014, {{0x10010, kFour}})},
      {"only the low byte of the extended linear address counts",
       Lines({HexRecord(4, 0, {0x01, 0x01}), HexRecord(0, 0x0010, kFour)}),
       Image(0x10014, {{0x10010, kFour}})},
      {"extended segment address 1000 is 64 KiB",
       Lines({HexRecord(2, 0, {0x10, 0x00}), HexRecord(0, 0x0010, kFour)}),
       Image(0x10014, {{0x10010, kFour}})},
      {"the later of a linear and a segment address is in force",
       Lines({HexRecord(4, 0, {0x00, 0x02}), HexRecord(2, 0, {0x10, 0x00}),
              HexRecord(0, 0x0000, {0x11})}),
       Image(0x10001, {{0x10000, {0x11}}})},
      {"255-byte records run on across 64 KiB", Lines({HexRecord(0, 0xFFF0, max_record)}),
       Image(0xFFF0 + 255, {{0xFFF0, max_record}})},
      {"a data record of the wrong length is skipped",
       Lines({HexRecord(0, 0x0000, {0x11}) + "00", HexRecord(0, 0x0004, {0x22})}),
       Image(0x05, {{0x04, {0x22}}})},
      {"checksums are not verified, other types skipped, data after the end record kept",
       Lines({":0100000033FF", HexRecord(1, 0, {}), HexRecord(3, 0, kFour), HexRecord(5, 0, kFour),
              HexRecord(0, 0x0001, {0x44})}),
       Image(0x02, {{0x00, {0x33}}, {0x01, {0x44}}})},
      {"empty lines are allowed", "\r\n" + Lines({HexRecord(0, 0, {0x00})}) + "\r\n",
       Image(0x01, {{0x00, {0x00}}})},
      {"a later record overwrites an earlier one",
       Lines({HexRecord(0, 0, {0x01, 0x02}), HexRecord(0, 1, {0x03})}),
       Image(0x02, {{0, {0x01, 0x03}}})},
      {"text after the last CR LF is not checked",
       Lines({HexRecord(0, 0, {0x12})}) + "this is not a record\n", Image(0x01, {{0, {0x12}}})},
      {"a last record with CR but no LF is read",
       Lines({HexRecord(0, 0, {0x12})}) + HexRecord(0, 1, {0x34}) + "\r",
       Image(0x02, {{0, {0x12, 0x34}}})},
      {"too short for a type, or for an address value: skipped",
       Lines({":00", ":02000004001", HexRecord(0, 0x0003, {0x99})}), Image(0x04, {{0x03, {0x99}}})},
  };
  // SCOPED_TRACE names the failing case; an ASSERT failure leaves the whole test, so later cases
  // are not run.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const IntelHexImage image = ReadIntelHex(c.text);
    ASSERT_EQ(image.error, Error::kNone);
    EXPECT_EQ(image.bytes, c.image);
  }
}

TEST(IntelHexTest, RefusesFilesThatAreNotRecordsOrHoldNoData) {
  const std::string good = HexRecord(0, 0, {0x12});
  struct Case {
    const char *name;
    std::string text;
    Error error;
    size_t line;
  };
  // "every data byte FF" is kNoData because the result cannot be told apart from the fill; "line
  // feeds only" never completes a line, so nothing is read at all.
  const Case cases[] = {
      {"a line of other text", Lines({good, "hello"}), Error::kNotARecord, 2},
      {"a colon alone", Lines({good, good, ":"}), Error::kNotARecord, 3},
      {"a character that is not a hex digit", Lines({":10G0"}), Error::kNotARecord, 1},
      {"a blank in a record", Lines({good + " "}), Error::kNotARecord, 1},
      {"a lone CR inside a line", Lines({good + "\r" + good}), Error::kNotARecord, 1},
      {"a line feed without CR before a CR LF", good + "\n" + Lines({good}), Error::kNotARecord, 1},
      {"line feeds only: nothing ends a line", Lines({good, good}, "\n"), Error::kNoData, 0},
      {"no line end at all", good, Error::kNoData, 0},
      {"every data byte FF", Lines({HexRecord(0, 0, {0xFF, 0xFF})}), Error::kNoData, 0},
      {"no data records", Lines({HexRecord(4, 0, {0, 1}), HexRecord(1, 0, {})}), Error::kNoData, 0},
      {"an empty text", "", Error::kNoData, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const IntelHexImage image = ReadIntelHex(c.text);
    EXPECT_EQ(image.error, c.error);
    EXPECT_EQ(image.line, c.line);
    EXPECT_TRUE(image.bytes.empty());
  }
}

// Lines of many megabytes are read in one linear pass; none of them is taken for data.
TEST(IntelHexTest, HugeLinesAreHandled) {
  const std::string good = HexRecord(0, 0, {0x12});
  // 16 << 20 is 16 MiB of '0': all hex digits, so the line is a record whose zero count cannot
  // match its length, and it is skipped like any record of the wrong length.
  const std::string digits = ":" + std::string(16 << 20, '0');
  IntelHexImage image = ReadIntelHex(Lines({good, digits}));
  ASSERT_EQ(image.error, Error::kNone);
  EXPECT_EQ(image.bytes, Bytes{0x12});

  // The same length of 'x' is not hex, so the second line is refused as kNotARecord.
  image = ReadIntelHex(Lines({good, ":" + std::string(16 << 20, 'x')}));
  EXPECT_EQ(image.error, Error::kNotARecord);
  EXPECT_EQ(image.line, 2u);

  // 16 MiB of CR after the last CR LF is trailing text, which is not checked.
  image = ReadIntelHex(Lines({good}) + std::string(16 << 20, '\r'));
  EXPECT_EQ(image.error, Error::kNone);
}

class IntelHexFromToolsTest : public ::testing::Test {
 protected:
  // Seeded with the size, so each run gets the same bytes and a failure can be reproduced.
  static Bytes RandomBinary(size_t size) {
    std::mt19937 random(size);
    Bytes bytes(size);
    for (uint8_t &byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
  }
  static std::string Text(const std::string &path) {
    const Bytes bytes = upload_test::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
  }
  upload_test::UploadTempDir dir_;
};

// objcopy writes 16-byte records with CR LF; above 64 KiB it uses segment address records, and
// with addresses from 1 MiB on extended linear address records.
TEST_F(IntelHexFromToolsTest, ObjcopyFiles) {
  K72_REQUIRE_TOOL("objcopy", "binutils");
  // 150000 bytes is past 64 KiB, so objcopy has to write segment address records.
  const Bytes binary = RandomBinary(150000);
  const std::string bin = dir_.Write("image.bin", binary);
  ASSERT_EQ(
      upload_test::RunTool({"objcopy", "-I", "binary", "-O", "ihex", bin, dir_.Path("a.hex")}), 0);
  // Moves the same data to 0x100000, which makes objcopy open with an extended linear address
  // record.
  ASSERT_EQ(upload_test::RunTool({"objcopy", "-I", "binary", "-O", "ihex", "--change-addresses",
                                  "0x100000", bin, dir_.Path("b.hex")}),
            0);

  const std::string segmented = Text(dir_.Path("a.hex"));
  // Makes sure the segmented path is really taken: a type 02 record after a CR LF.
  ASSERT_NE(segmented.find("\r\n:02000002"), std::string::npos);
  IntelHexImage image = ReadIntelHex(segmented);
  ASSERT_EQ(image.error, Error::kNone);
  EXPECT_EQ(image.bytes, binary);

  const std::string linear = Text(dir_.Path("b.hex"));
  // rfind with position 0 works as a starts-with test; upper address 0010 means a base of
  // 0x100000.
  ASSERT_EQ(linear.rfind(":020000040010", 0), 0u);
  image = ReadIntelHex(linear);
  ASSERT_EQ(image.error, Error::kNone);
  // The image starts at address 0, so the first MiB is all FF fill, followed by the binary.
  ASSERT_EQ(image.bytes.size(), 0x100000 + binary.size());
  EXPECT_TRUE(std::all_of(image.bytes.begin(), image.bytes.begin() + 0x100000,
                          [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(std::equal(binary.begin(), binary.end(), image.bytes.begin() + 0x100000));
}

// srec_cat packs 255 data bytes into a record, some running across 64 KiB, and ends lines with
// LF only: such a file must be converted to CR LF before it is a firmware file.
TEST_F(IntelHexFromToolsTest, SrecCatFilesWith255ByteRecords) {
  K72_REQUIRE_TOOL("srec_cat", "srecord");
  // 200000 bytes gives enough 255-byte records that some of them cross a 64 KiB line.
  const Bytes binary = RandomBinary(200000);
  const std::string bin = dir_.Write("image.bin", binary);
  ASSERT_EQ(upload_test::RunTool({"srec_cat", bin, "-binary", "-o", dir_.Path("lf.hex"), "-intel",
                                  "-Output_Block_Size", "255", "-Output_Block_Packing"}),
            0);
  const std::string lf = Text(dir_.Path("lf.hex"));
  // Proves that 255-byte records were written; the LF before them shows the LF-only line ends.
  ASSERT_NE(lf.find("\n:FF"), std::string::npos);
  // Without a single CR LF no line is complete, so the file gives no data.
  EXPECT_EQ(ReadIntelHex(lf).error, Error::kNoData);

  std::string crlf;
  // Turns each LF into CR LF; after that the image must equal the binary exactly.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const IntelHexImage image = ReadIntelHex(crlf);
  ASSERT_EQ(image.error, Error::kNone);
  EXPECT_EQ(image.bytes, binary);
}

}  // namespace
}  // namespace k72::toolbox
