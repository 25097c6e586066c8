/*
 * Checks that a firmware file in Intel HEX format becomes a stream of sector blocks. A session is
 * started from a file path; blocks are fetched with the first flag set once and then cleared,
 * until the get function returns 0. Each 4096-byte sector block is a 5-byte sector start followed
 * by 132-byte pieces: a 4-byte header and 128 data bytes, with FF where nothing is written. The
 * stream ends with a 4-byte upload end block. The version code decides whether sectors without
 * data are skipped, and whether a protected region is sent renumbered and followed by a 15-byte
 * CRC check block.
 */
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "K72TB.h"
#include "upload_test_support.h"

namespace {

using k72::upload_test::Block;
using k72::upload_test::Bytes;
using k72::upload_test::ExpectNoBlock;
using k72::upload_test::HexRecord;
using k72::upload_test::UploadTempDir;

std::string Crlf(std::initializer_list<std::string> lines) {
  std::string text;
  // Every line, the last one included, ends in CR LF; RefusedFiles shows that a file with bare
  // line feeds is refused.
  for (const std::string &line : lines) text += line + "\r\n";
  return text;
}

Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  // Byte i is (seed + 3 * i) mod 256; for example Pattern(16, 0x10) begins 10 13 16.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + 3 * i);
  return bytes;
}

// 16 bytes at 0000, 16 at 2000 and 8 at 5010: sectors 0, 2 and 5 hold data.
const Bytes kAt0000 = Pattern(16, 0x10);
const Bytes kAt2000 = Pattern(16, 0x40);
const Bytes kAt5010 = Pattern(8, 0x70);
// The final type-1 record marks the end of the file and carries no data.
const std::string kSparseFile = Crlf({HexRecord(0, 0x0000, kAt0000), HexRecord(0, 0x2000, kAt2000),
                                      HexRecord(0, 0x5010, kAt5010), HexRecord(1, 0, {})});

// The image that file describes, as the printer's flash holds it (FF where nothing is written).
Bytes SparseFlash(size_t size) {
  // The caller picks the size. 0x5018 is one past the last written byte (0x5010 + 8); the
  // protected tests pass whole sectors instead.
  Bytes flash(size, 0xFF);
  std::copy(kAt0000.begin(), kAt0000.end(), flash.begin());
  std::copy(kAt2000.begin(), kAt2000.end(), flash.begin() + 0x2000);
  std::copy(kAt5010.begin(), kAt5010.end(), flash.begin() + 0x5010);
  return flash;
}

std::vector<Block> Stream(K72UploadSession *session) {
  return k72::upload_test::Collect(session, K72Tb_UfGetFirmwareData);
}

class FirmwareUploadTest : public ::testing::Test {
 protected:
  // Null sessions are kept too, so TearDown ends every session a test started. Each call writes
  // the same file name again.
  K72UploadSession *Start(uint16_t code, const std::string &text) {
    K72UploadSession *session =
        K72Tb_UfStartFirmwareUpload(code, dir_.Write("fw.K72FW", text).c_str());
    sessions_.push_back(session);
    return session;
  }
  void TearDown() override {
    // This relies on the end function accepting null, as NullSessionAndNullOutputs checks.
    for (K72UploadSession *session : sessions_) K72Tb_UfEndFirmwareUpload(session);
  }
  UploadTempDir dir_;
  std::vector<K72UploadSession *> sessions_;
};

// A sector block: the sector start, then the sector's data in 128-byte pieces.
void ExpectSector(const Block &block, uint8_t number, const Bytes &data) {
  // The piece count is rounded up: 0x18 bytes make one piece (a 137-byte block), 4096 bytes make
  // 32 pieces (4229 bytes), and no data makes a 5-byte block.
  const size_t pieces = (data.size() + 127) / 128;
  ASSERT_EQ(block.size(), 5 + 132 * pieces);
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 5), (Bytes{0x1B, 0xCD, 0x01, 0xF6, number}));
  for (size_t p = 0; p < pieces; ++p) {
    SCOPED_TRACE("piece " + std::to_string(p));
    const auto at = block.begin() + 5 + 132 * p;
    EXPECT_EQ(Bytes(at, at + 4), (Bytes{0x1B, 0xCD, 0x80, 0xF7}));
    // The tail of the last piece is padded with FF, just like the unwritten flash.
    Bytes expected(128, 0xFF);
    std::copy(data.begin() + 128 * p, data.begin() + std::min(data.size(), 128 * p + 128),
              expected.begin());
    EXPECT_EQ(Bytes(at + 4, at + 132), expected);
  }
}

Bytes RegionCheck(uint32_t size, uint16_t crc) {
  // The size is sent as three bytes and the CRC as two, both high byte first. This is the opposite
  // order to the CRCs of the configuration records. For example, 25 sectors = 0x19000 is sent as
  // 01 90 00.
  return {0x1B,
          0xCD,
          0x0B,
          0xFA,
          0x06,
          0x70,
          0x00,
          static_cast<uint8_t>(size >> 16),
          static_cast<uint8_t>(size >> 8),
          static_cast<uint8_t>(size),
          0x00,
          0x00,
          0x00,
          static_cast<uint8_t>(crc >> 8),
          static_cast<uint8_t>(crc)};
}
const Bytes kUploadEnd = {0x1B, 0xCD, 0x00, 0xF8};

TEST_F(FirmwareUploadTest, SkipsSectorsWithoutDataBelowCode2999) {
  // Below 2999 only sectors 0, 2 and 5 are sent. Sectors 0 and 2 are sent whole, although each
  // holds only 16 data bytes. Sector 5, the last, stops at its last written byte, 0x18 bytes into
  // it.
  K72UploadSession *session = Start(1300, kSparseFile);
  ASSERT_NE(session, nullptr);
  const Bytes flash = SparseFlash(0x5018);
  const std::vector<Block> blocks = Stream(session);
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].size(), 4229u);
  ExpectSector(blocks[0], 0x00, Bytes(flash.begin(), flash.begin() + 0x1000));
  ExpectSector(blocks[1], 0x02, Bytes(flash.begin() + 0x2000, flash.begin() + 0x3000));
  EXPECT_EQ(blocks[2].size(), 137u);
  ExpectSector(blocks[2], 0x05, Bytes(flash.begin() + 0x5000, flash.end()));
  EXPECT_EQ(blocks[3], kUploadEnd);

  // The stream stays finished, outputs cleared, until it is started over.
  ExpectNoBlock(K72Tb_UfGetFirmwareData, session, 0);
  EXPECT_EQ(Stream(session), blocks);
}

// From 3000 sectors 0 to 24 are protected: all are sent as 67..7F, the region check right after
// the last one. For 2999 sectors 0 to 19 (67..7A), the check just before the upload end. The
// CRC covers the region as the flash holds it afterwards.
TEST_F(FirmwareUploadTest, ProtectedRegionAndItsCheck) {
  struct Case {
    uint16_t code;
    size_t protected_sectors;
  };
  for (const Case c : {Case{3000, 25}, Case{3010, 25}, Case{2999, 20}}) {
    SCOPED_TRACE(c.code);
    const std::vector<Block> blocks = Stream(Start(c.code, kSparseFile));
    ASSERT_EQ(blocks.size(), c.protected_sectors + 1);
    const Bytes flash = SparseFlash(c.protected_sectors * 4096);
    for (size_t i = 0; i < c.protected_sectors; ++i) {
      SCOPED_TRACE("sector " + std::to_string(i));
      Block sector = blocks[i];
      // From 3000 the check is appended to sector 24's block, so it is removed before the sector
      // itself is compared.
      if (c.code >= 3000 && i == 24) {
        ASSERT_GT(sector.size(), 15u);
        sector.resize(sector.size() - 15);
      }
      const auto begin = flash.begin() + static_cast<ptrdiff_t>(4096 * i);
      const bool has_data = i == 0 || i == 2 || i == 5;
      // Protected sectors without data are still sent, each as a 5-byte sector start with no
      // pieces. Sector 5 is cut at 0x5018, the end of the written data.
      const Bytes data = !has_data ? Bytes{}
                         : i == 5  ? Bytes(begin, begin + 0x18)
                                   : Bytes(begin, begin + 4096);
      ExpectSector(sector, static_cast<uint8_t>(0x67 + i), data);
    }
    // For example, 25 sectors give 102400 = 0x19000 bytes. The CRC covers the FF-filled image, not
    // just the written bytes.
    const uint32_t size = static_cast<uint32_t>(c.protected_sectors * 4096);
    const Bytes check = RegionCheck(size, K72Tb_CsmCalcCrc16Bit(0, flash.data(), 0, size));
    Bytes tail = check;
    tail.insert(tail.end(), kUploadEnd.begin(), kUploadEnd.end());
    if (c.code >= 3000) {
      EXPECT_EQ(Bytes(blocks[24].end() - 15, blocks[24].end()), check);
      EXPECT_EQ(blocks.back(), kUploadEnd);
    } else {
      // Below 3000 the check and the upload end travel together in one 19-byte block (15 + 4).
      EXPECT_EQ(blocks.back(), tail);
      EXPECT_EQ(blocks.back().size(), 19u);
    }
  }
}

// Past the protected region sectors are numbered by their index again.
TEST_F(FirmwareUploadTest, SectorsAfterTheProtectedRegion) {
  // Beyond 64 KiB the records need a base: an extended linear address record every 64 KiB.
  const Bytes image = Pattern(27 * 4096 + 10, 0x01);
  std::string text;
  for (size_t at = 0; at < image.size(); at += 32) {
    // 0x10000 is a multiple of 32, so every 64 KiB boundary falls on a record start. The type-4
    // record carries the upper 16 address bits, high byte first.
    if (at % 0x10000 == 0) text += HexRecord(4, 0, {0x00, static_cast<uint8_t>(at >> 16)}) + "\r\n";
    const size_t n = std::min<size_t>(32, image.size() - at);
    text +=
        HexRecord(0, static_cast<uint16_t>(at), Bytes(image.begin() + at, image.begin() + at + n)) +
        "\r\n";
  }
  const std::vector<Block> blocks = Stream(Start(3000, text));
  // 25 protected sectors plus sectors 25, 26 and 27 plus the end block give 29.
  ASSERT_EQ(blocks.size(), 29u);
  EXPECT_EQ(blocks[24].size(), 4229u + 15u);
  EXPECT_EQ(Bytes(blocks[24].end() - 15, blocks[24].end()),
            RegionCheck(0x19000, K72Tb_CsmCalcCrc16Bit(0, image.data(), 0, 0x19000)));
  // Byte 4 holds the sector number: 25, where the protected numbering would give 0x67 + 25.
  EXPECT_EQ(blocks[25][4], 25);
  ExpectSector(blocks[26], 26, Bytes(image.begin() + 26 * 4096, image.begin() + 27 * 4096));
  ExpectSector(blocks[27], 27, Bytes(image.begin() + 27 * 4096, image.end()));
  EXPECT_EQ(blocks[28], kUploadEnd);
}

TEST_F(FirmwareUploadTest, ExtendedLinearAddress) {
  const std::string text =
      Crlf({HexRecord(4, 0, {0x00, 0x01}), HexRecord(0, 0x0010, {1, 2, 3, 4})});
  const std::vector<Block> blocks = Stream(Start(1300, text));
  ASSERT_EQ(blocks.size(), 2u);
  Bytes data(0x14, 0xFF);
  std::copy_n(Bytes{1, 2, 3, 4}.begin(), 4, data.begin() + 0x10);
  ExpectSector(blocks[0], 0x10, data);
  EXPECT_EQ(blocks[1], kUploadEnd);
}

TEST_F(FirmwareUploadTest, LowerCaseDigitsReadLikeUpperCase) {
  std::string lower = kSparseFile;
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_NE(lower, kSparseFile);
  EXPECT_EQ(Stream(Start(3000, lower)), Stream(Start(3000, kSparseFile)));
}

TEST_F(FirmwareUploadTest, RefusedFiles) {
  std::string lf_only = kSparseFile;
  lf_only.erase(std::remove(lf_only.begin(), lf_only.end(), '\r'), lf_only.end());
  struct Case {
    const char *name;
    std::string text;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"line feeds only", lf_only},
      {"every data byte FF",
       Crlf({HexRecord(0, 0, Bytes(16, 0xFF)), HexRecord(0, 0x5000, {0xFF})})},
      {"a line that is not a record", Crlf({HexRecord(0, 0, {1}), "garbage"})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Start(3000, c.text), nullptr);
  }
  EXPECT_EQ(K72Tb_UfStartFirmwareUpload(3000, dir_.Path("missing.K72FW").c_str()), nullptr);
  // Path("") names the scratch folder itself, not a file.
  EXPECT_EQ(K72Tb_UfStartFirmwareUpload(3000, dir_.Path("").c_str()), nullptr);  // a folder
  EXPECT_EQ(K72Tb_UfStartFirmwareUpload(3000, nullptr), nullptr);
}

TEST_F(FirmwareUploadTest, NullSessionAndNullOutputs) {
  ExpectNoBlock(K72Tb_UfGetFirmwareData, nullptr, 1);
  K72Tb_UfEndFirmwareUpload(nullptr);

  K72UploadSession *session = Start(1300, kSparseFile);
  int blocks = 0;
  // Null outputs do not stop the stream: the same four blocks as in the first test are still
  // counted.
  for (int32_t first = 1; K72Tb_UfGetFirmwareData(session, first, nullptr, nullptr); first = 0)
    ++blocks;
  EXPECT_EQ(blocks, 4);
}

// Files written by outside tools give the same stream as the same image written record by
// record: objcopy (16-byte records, CR LF) and srec_cat (255-byte records, LF made CR LF).
TEST_F(FirmwareUploadTest, FilesFromObjcopyAndSrecCatGiveTheSameStream) {
  // The test fails, rather than being skipped, when either tool is not on PATH.
  K72_REQUIRE_TOOL("objcopy", "binutils");
  K72_REQUIRE_TOOL("srec_cat", "srecord");
  std::mt19937 random(72);
  Bytes binary(40 * 4096 + 100, 0xFF);
  for (size_t i = 0; i < binary.size(); ++i)
    if (i / 4096 % 3 != 2) binary[i] = static_cast<uint8_t>(random());  // every third sector empty
  const std::string bin = dir_.Write("image.bin", binary);
  ASSERT_EQ(
      k72::upload_test::RunTool({"objcopy", "-I", "binary", "-O", "ihex", bin, dir_.Path("o.hex")}),
      0);
  ASSERT_EQ(
      k72::upload_test::RunTool({"srec_cat", bin, "-binary", "-o", dir_.Path("s.hex"), "-intel",
                                 "-Output_Block_Size", "255", "-Output_Block_Packing"}),
      0);
  const Bytes objcopy_text = k72::upload_test::ReadFile(dir_.Path("o.hex"));
  std::string srec_text;
  for (uint8_t c : k72::upload_test::ReadFile(dir_.Path("s.hex")))
    srec_text += c == '\n' ? std::string("\r\n") : std::string(1, static_cast<char>(c));

  const std::vector<Block> from_objcopy =
      Stream(Start(3000, std::string(objcopy_text.begin(), objcopy_text.end())));
  const std::vector<Block> from_srec_cat = Stream(Start(3000, srec_text));
  // Sectors 25 to 40 are 16 sectors; 26, 29, 32, 35 and 38 are empty, which leaves 11.
  ASSERT_EQ(from_objcopy.size(), 25u + 11u + 1u);  // 25 protected, 11 of 16 later sectors, end
  EXPECT_EQ(from_objcopy, from_srec_cat);
  EXPECT_EQ(from_objcopy[25][4], 25);
  // Sector 26 is all FF and skipped, so block 26 is already sector 27.
  EXPECT_EQ(from_objcopy[26][4], 27);
  // Block 35 is the last data block: sector 40 holds only the trailing 100 bytes.
  ExpectSector(from_objcopy[35], 40, Bytes(binary.begin() + 40 * 4096, binary.end()));
}

}  // namespace
