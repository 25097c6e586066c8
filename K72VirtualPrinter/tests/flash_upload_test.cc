/*
 * Drives the flash upload path from end to end. The K72Tb_ upload sessions build the byte blocks a
 * host would send, a MemoryPrinter takes them as a printer would, and the tests then read the
 * printer's flash sectors, upload state, status reply and journal. Firmware must land in its
 * region padded with FF and set the version text. Spoiled or incomplete uploads must be refused
 * with a journal reason and leave the old image and version in place. Configuration and
 * manufacturing records, character sets and single protocol steps are checked the same way, and
 * the Flash file must keep its sectors and version code when it is opened again.
 */
#include "flash_upload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "K72TB.h"
#include "test_support.h"

namespace k72::vprinter {
namespace {

using testing::Bytes;
using testing::FromHex;
using testing::MemoryPrinter;
using testing::TempDir;
using testing::ToHex;

// The blocks an upload session hands out, in order.
template <typename Get>
std::vector<Bytes> Blocks(K72UploadSession *session, Get get) {
  // Passes first = 1 on the first call and 0 after that, and stops at the first call that returns
  // false; each piece is copied before the next call.
  std::vector<Bytes> blocks;
  uint8_t *piece = nullptr;
  uint16_t length = 0;
  for (int32_t first = 1; get(session, first, &piece, &length); first = 0)
    blocks.emplace_back(piece, piece + length);
  return blocks;
}

// Writes the image as a firmware file, takes every block of a session started with the given code,
// then ends the session; every call rewrites the same file path.
std::vector<Bytes> FirmwareBlocks(const TempDir &dir, uint16_t code, const Bytes &image) {
  const auto path = dir / "firmware.K72FW";
  testing::WriteFirmwareFile(path, image);
  K72UploadSession *session = K72Tb_UfStartFirmwareUpload(code, path.c_str());
  EXPECT_NE(session, nullptr);
  std::vector<Bytes> blocks = Blocks(session, K72Tb_UfGetFirmwareData);
  K72Tb_UfEndFirmwareUpload(session);
  return blocks;
}

Bytes Joined(const std::vector<Bytes> &blocks) {
  Bytes all;
  for (const Bytes &block : blocks) testing::Append(all, block);
  return all;
}

// The image as flash holds it from sector 0: the image, then FF to the end of the sector count.
Bytes AsFlash(const Bytes &image, size_t sectors) {
  // An image longer than the sector count is cut off there; for example, 30000 bytes over 25
  // sectors of 4096 become the 30000 image bytes and then 72400 FF bytes.
  Bytes bytes(image);
  bytes.resize(sectors * kSectorSize, 0xFF);
  return bytes;
}

Bytes FlashBytes(const Flash &flash, size_t first_sector, size_t sectors) {
  // Copies sectors * kSectorSize bytes from the start of first_sector; the range must lie inside
  // the flash image.
  const auto span = flash.Image().subspan(first_sector * kSectorSize, sectors * kSectorSize);
  return Bytes(span.begin(), span.end());
}

// Overwrites image bytes at offset at with K72FWVER and the code, with no terminator; at plus the
// stamp length must stay inside the image.
void Stamp(Bytes &image, size_t at, const char *code) {
  const std::string stamp = std::string("K72FWVER") + code;
  std::memcpy(image.data() + at, stamp.data(), stamp.size());
}

TEST(FlashUploadTest, FirmwareUploadsInstallTheirVersion) {
  struct Case {
    const char *name;
    uint16_t printer_code;  // what the printer ran before
    uint16_t upload_code;
    const char *stamp;  // nullptr: none
    size_t sectors;     // the firmware region that must now hold the image
    const char *version;
  };
  // Each expected version is the first three digits of the code that wins: upload 3000 gives V3.00
  // and a 3010 stamp gives V3.01, but a 2010 stamp below upload 3000 is ignored. The region is 25
  // sectors for upload code 3000 and 20 for the lower codes, whatever the printer ran before.
  const Case cases[] = {
      {"3000 from 2010", 2010, 3000, nullptr, 25, "V3.00"},
      {"3000 stamped 3010", 3000, 3000, "3010", 25, "V3.01"},
      {"3000 stamped with a lower class", 3000, 3000, "2010", 25, "V3.00"},
      {"2999 with the check at the end", 3000, 2999, nullptr, 20, "V2.99"},
      {"1300 stamped 1310", 3000, 1300, "1310", 20, "V1.31"},
      {"2010 without a stamp", 3000, 2010, nullptr, 20, "V2.01"},
  };
  TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes image = testing::FirmwareImage(30000, 7);  // 8 sectors, the last one partly
    // Offset 5000 lies in the second sector (4096 to 8191), so the stamp is inside the uploaded
    // image and is covered by the flash comparison.
    if (c.stamp != nullptr) Stamp(image, 5000, c.stamp);
    MemoryPrinter p(c.printer_code);
    for (const Bytes &block : FirmwareBlocks(dir, c.upload_code, image)) {
      // The printer acknowledges nothing: the monitor's acknowledgement paces the upload.
      EXPECT_TRUE(p.Send(block).empty());
    }
    EXPECT_FALSE(p.printer.upload().active());
    EXPECT_FALSE(p.printer.upload().refused()) << p.LastLine();
    EXPECT_EQ(p.printer.FirmwareText(), c.version);
    // The whole region is compared, so the sectors after the image's 8 must read FF.
    EXPECT_EQ(FlashBytes(p.flash, 0, c.sectors), AsFlash(image, c.sectors));
    // The version query 1D 61 01 answers with the five version characters and a zero byte; for
    // example, V3.01 comes back as 56 33 2E 30 31 00.
    EXPECT_EQ(
        p.Send("1D 61 01"),
        FromHex(ToHex(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(c.version), 5)) +
                "00"));
  }
}

TEST(FlashUploadTest, RefusedFirmwareLeavesTheOldOneInPlace) {
  struct Case {
    const char *name;
    void (*spoil)(std::vector<Bytes> &blocks);
    const char *journal;  // appears in the journal
  };
  // Block 24 is the last sector block and ends with the 15-byte region check, laid out like the
  // RegionCheck line in the journal test. Its size bytes 01 90 00 make 102400, which is 25
  // sectors, and setting that 01 to 02 asks for 167936 instead. Cutting 15 bytes removes the check
  // entirely.
  const Case cases[] = {
      {"a data byte in a protected sector",
       [](std::vector<Bytes> &b) { b[3][5 + 4 + 100] ^= 0x01; }, "refused=region-crc"},
      {"the CRC sent", [](std::vector<Bytes> &b) { b[24][b[24].size() - 1] ^= 0x80; },
       "refused=region-crc"},
      {"the region size", [](std::vector<Bytes> &b) { b[24][b[24].size() - 8] = 0x02; },
       "refused=region-size"},
      {"no region check", [](std::vector<Bytes> &b) { b[24].resize(b[24].size() - 15); },
       "dropped=unchecked-protected-sectors"},
      {"another command before the upload end",
       [](std::vector<Bytes> &b) { b.back() = FromHex("41 00"); },
       "dropped=firmware-without-upload-end"},
  };
  TempDir dir;
  const Bytes image = testing::FirmwareImage(30000, 9);
  // The stream is built once for upload code 3000, and each case spoils only its own copy.
  const std::vector<Bytes> good = FirmwareBlocks(dir, 3000, image);
  ASSERT_EQ(good.size(), 26u);  // sectors 67..7F (the check with the last), then the end
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The printer runs 2010, so a refused upload must keep V2.01 and its first 25 sectors, which
    // is the size of the 3000 region.
    MemoryPrinter p(2010);
    const Bytes before = FlashBytes(p.flash, 0, 25);
    std::vector<Bytes> blocks = good;
    c.spoil(blocks);
    for (const Bytes &block : blocks) p.Send(block);
    // Lines(1) gives every journal line still kept, from sequence 1 on.
    const auto lines = p.journal.Lines(1);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
      return line.find(c.journal) != std::string::npos;
    }));
    EXPECT_EQ(FlashBytes(p.flash, 0, 25), before);
    EXPECT_EQ(p.printer.FirmwareText(), "V2.01");
    EXPECT_EQ(ToHex(p.Send("1D 61 02")), "80001902");  // byte 3: last upload refused
  }
}

// A saved upload stream sent in pieces of 1024 bytes, cutting commands anywhere, is taken like
// the upload itself.
TEST(FlashUploadTest, BinaryUploadInPiecesEqualsTheDirectUpload) {
  TempDir dir;
  // 120000 bytes need 30 sectors, which is more than the 25 in the region for code 3000.
  Bytes image = testing::FirmwareImage(120000, 3);  // beyond the protected region
  const Bytes stream = Joined(FirmwareBlocks(dir, 3000, image));
  MemoryPrinter direct(3000);
  direct.Send(stream);
  MemoryPrinter pieces(3000);
  // Sends the stream in 1024-byte sends, so commands and their data straddle the send boundaries;
  // both printers must still end with the same flash, byte for byte.
  pieces.Send(stream, 1024);
  EXPECT_FALSE(pieces.printer.upload().refused());
  EXPECT_EQ(pieces.flash.Image().size(), direct.flash.Image().size());
  EXPECT_TRUE(std::equal(pieces.flash.Image().begin(), pieces.flash.Image().end(),
                         direct.flash.Image().begin()));
  EXPECT_EQ(FlashBytes(pieces.flash, 0, 30), AsFlash(image, 30));
}

TEST(FlashUploadTest, RecordsAreWrittenOnlyWithARightCrc) {
  struct Case {
    const char *name;
    uint16_t printer_code;
    K72UploadSession *(*start)(uint16_t code);
    uint8_t sector;
    size_t record_length;
  };
  // Eleven correction values, as many as the BurnTimeCorr command decoded in the journal test
  // carries.
  static const int16_t kCorrections[11] = {1, -2, 3, -4, 5, -6, 7, -8, 9, -10, 125};
  // Configuration records go to sector 35 on a 3000 printer and to sector 30 on a 2010 one, and
  // manufacturing records go to sector 36; record_length is the size of the record at the end of
  // the piece.
  const Case cases[] = {
      {"configuration format 1", 3000,
       [](uint16_t code) { return K72Tb_UcfStartConfigUpload(code, 2, 1, 0, 1, 2); }, 35, 12},
      {"configuration format 2", 3000,
       [](uint16_t code) {
         return K72Tb_UcfStartConfigUpload2(code, 2, 2, 1, 0, 1, 300, 4, 100, 2, kCorrections,
                                            "TEXT ONE", "TEXT TWO", 0x1234);
       },
       35, 94},
      {"configuration on an older printer", 2010,
       [](uint16_t code) { return K72Tb_UcfStartConfigUpload(code, 0, 0, 0, 0, 0); }, 30, 12},
      {"manufacturing", 3000,
       [](uint16_t code) { return K72Tb_UmfStartManufUpload(code, "SN 0042", "2024-01-01", "X"); },
       36, 90},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    K72UploadSession *session = c.start(c.printer_code);
    ASSERT_NE(session, nullptr);
    uint8_t *data = nullptr;
    uint16_t length = 0;
    // Only the first piece is taken, and sending that piece alone must be enough to write the
    // record.
    ASSERT_EQ(K72Tb_UcfGetConfigData(session, &data, &length), 1);
    const Bytes piece(data, data + length);
    K72Tb_UcfEndConfigUpload(session);

    MemoryPrinter p(c.printer_code);
    EXPECT_TRUE(p.Send(piece).empty());
    EXPECT_FALSE(p.printer.upload().refused()) << p.LastLine();
    // The record is the last record_length bytes of the piece, such as the last 12 of a format 1
    // configuration piece; the sector holds it from byte 0, with FF after it.
    Bytes expected(piece.end() - static_cast<std::ptrdiff_t>(c.record_length), piece.end());
    expected.resize(kSectorSize, 0xFF);
    EXPECT_EQ(FlashBytes(p.flash, c.sector, 1), expected);

    // The same record with one byte changed is refused; the good one stays.
    for (const size_t at : {piece.size() - c.record_length + 6, piece.size() - 1}) {
      Bytes spoiled = piece;
      spoiled[at] ^= 0x04;
      p.Send(spoiled);
      EXPECT_NE(p.LastLine().find("refused=record-crc"), std::string::npos) << p.LastLine();
      EXPECT_EQ(FlashBytes(p.flash, c.sector, 1), expected);
      EXPECT_TRUE(p.printer.upload().refused());
    }
  }
}

TEST(FlashUploadTest, RecordOfAnUnknownFormatIsRefused) {
  MemoryPrinter p(3000);
  // Format 3, length 12, CRC right or not: the printer does not know the format.
  p.Send("1B CD 01 F6 23 1B CD 0C F7 03 00 0C 00 00 00 00 01 00 00 00 00");
  EXPECT_NE(p.LastLine().find("refused=record-format"), std::string::npos);
  // Sector 0x23, picked by F6 23, is 35, and the refusal must leave it erased.
  EXPECT_EQ(FlashBytes(p.flash, 35, 1), Bytes(kSectorSize, 0xFF));
}

// A 1-bit character set picture with the left column of character 41 inked.
Bytes CharsetPicture() {
  // A grid of 32 by 8 cells, each 9 by 17 pixels, one cell per character code; at 1 bit per pixel,
  // 288 pixels make 36 bytes a row, already a multiple of 4, so the rows need no padding.
  constexpr uint32_t kWidth = 288, kHeight = 136, kRow = 36;
  Bytes bmp(14 + 40 + 8 + kRow * kHeight, 0);
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(bmp.size()));
  // Pixels start at byte 62, after the 14-byte file header, the 40-byte info header and the two
  // 4-byte palette entries.
  put32(10, 14 + 40 + 8);
  put32(14, 40);
  put32(18, kWidth);
  put32(22, kHeight);
  bmp[26] = 1;          // planes
  bmp[28] = 1;          // bits per pixel
  put32(54, 0x000000);  // colour 0 black
  put32(58, 0xFFFFFF);  // colour 1 white
  // Every pixel starts as 1, which is white; clearing a bit inks that pixel black.
  std::fill(bmp.begin() + 62, bmp.end(), 0xFF);
  // Character 0x41 is 65: column 65 % 32 = 1 gives x = 9, and row 65 / 32 = 2 gives y = 34 to 49.
  // BMP rows run bottom-up, so y = 34 is stored at 62 + (135 - 34) * 36 = 3698, and bit 0x80 >> 1
  // of that row's byte 1 is cleared.
  const uint32_t x = (0x41 % 32) * 9;
  for (uint32_t j = 0; j < 16; ++j) {
    const uint32_t y = (0x41 / 32) * 17 + j;
    const size_t row = 62 + (kHeight - 1 - y) * kRow;
    bmp[row + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  }
  return bmp;
}

TEST(FlashUploadTest, CharacterSetLandsInItsSector) {
  TempDir dir;
  testing::WriteFile(dir / "set.08X16.K72CS", CharsetPicture());
  // Character sets go to sector 30 on a 3000 printer and to sector 25 on a 2010 one.
  for (const auto &[code, sector] : {std::pair<uint16_t, size_t>{3000, 30}, {2010, 25}}) {
    SCOPED_TRACE(code);
    K72UploadSession *session =
        K72Tb_UcStartCharsetUpload(code, (dir / "set.08X16.K72CS").c_str(), 1, 0);
    ASSERT_NE(session, nullptr);
    MemoryPrinter p(code);
    for (const Bytes &block : Blocks(session, K72Tb_UcGetCharsetData)) p.Send(block);
    K72Tb_UcEndCharsetUpload(session);
    // The stream has no end: the sector is complete and the upload is over with the next command.
    EXPECT_FALSE(p.printer.upload().refused());
    // Each character takes 16 bytes, one per pixel row. The inked left column must become 0x80 in
    // every row, and the blank 0x42 must start with 0, so ink becomes 1 bits.
    const Bytes glyph = FlashBytes(p.flash, sector, 1);
    EXPECT_EQ(ToHex(std::span<const uint8_t>(glyph).subspan(0x41 * 16, 16)),
              "80808080808080808080808080808080");
    EXPECT_EQ(glyph[0x42 * 16], 0x00);
  }
}

TEST(FlashUploadTest, RefusedSteps) {
  struct Case {
    const char *name;
    const char *hex;
    const char *journal;
  };
  // In these streams, 1B CD n F7 carries n data bytes, 1B CD 01 F6 picks a sector, and 1B CD 01 EA
  // 45 turns write protection on.
  const Case cases[] = {
      {"data piece without a sector", "1B CD 02 F7 01 02", "refused=no-open-sector"},
      {"write-protected flash", "1B CD 01 EA 45 1B CD 01 F6 30", "refused=write-protected"},
      {"region descriptor", "1B CD 0B FA 07 70 00 01 90 00 00 00 00 12 34",
       "refused=region-descriptor"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MemoryPrinter p;
    p.Send(c.hex);
    EXPECT_NE(p.LastLine().find(c.journal), std::string::npos) << p.LastLine();
    EXPECT_TRUE(p.printer.upload().refused());
  }
  // A sector takes 4096 bytes: a 33rd piece of 128 bytes is refused.
  MemoryPrinter p;
  // Piece i is filled with byte i. The first 32 pieces fill the 4096-byte sector exactly, so byte
  // 4095 comes from piece 31, and the 33rd piece must be refused without reaching the flash.
  Bytes stream = FromHex("1B CD 01 F6 30");
  for (int i = 0; i < 33; ++i) {
    testing::Append(stream, FromHex("1B CD 80 F7"));
    stream.resize(stream.size() + 128, static_cast<uint8_t>(i));
  }
  p.Send(stream);
  EXPECT_NE(p.LastLine().find("refused=sector-overflow"), std::string::npos);
  EXPECT_EQ(p.flash.Sector(0x30)[4095], 31);
  // Protection off again: the same sector is taken.
  MemoryPrinter q;
  // EA 44 after EA 45 lifts the protection, so the 2-byte piece lands at the start of sector 0x30.
  q.Send("1B CD 01 EA 45 1B CD 01 EA 44 1B CD 01 F6 30 1B CD 02 F7 01 02");
  EXPECT_FALSE(q.printer.upload().refused());
  EXPECT_EQ(q.flash.Sector(0x30)[1], 0x02);
}

TEST(FlashTest, FileKeepsSectorsAndVersionAcrossRestarts) {
  TempDir dir;
  const std::string path = (dir / "printer.flash").string();
  std::string error;
  {
    // Opening a path in the fresh directory must create the file at the full flash size.
    auto flash = Flash::Open(path, 3000, error);
    ASSERT_NE(flash, nullptr) << error;
    EXPECT_EQ(std::filesystem::file_size(path), kFlashSize);
    const Bytes data = FromHex("01 02 03");
    // The sector is erased before the write, and bytes 10 to 12 get 01 02 03; after reopening,
    // byte 11 must read 02 and byte 13 must stay FF.
    ASSERT_TRUE(flash->EraseSector(200));
    ASSERT_TRUE(flash->Write(200, 10, data));
    ASSERT_TRUE(flash->SetVersionCode(2010));
  }
  // Although the file is reopened with code 3000, the stored version 2010 must win, and the layout
  // must follow it, with configuration in sector 30 as on a 2010 printer.
  auto again = Flash::Open(path, 3000, error);
  ASSERT_NE(again, nullptr) << error;
  EXPECT_EQ(again->version_code(), 2010);
  EXPECT_EQ(again->Sector(200)[11], 0x02);
  EXPECT_EQ(again->Sector(200)[13], 0xFF);
  EXPECT_EQ(again->layout().configuration, 30);
}

TEST(FlashTest, FileOfAnotherSizeIsRefusedAndLeftAlone) {
  TempDir dir;
  const auto path = dir / "other.bin";
  testing::WriteFile(path, FromHex("11 22 33"));
  std::string error;
  // A 3-byte file must be refused with its size named in the error, and it must not be resized.
  EXPECT_EQ(Flash::Open(path.string(), 3000, error), nullptr);
  EXPECT_NE(error.find("has 3 bytes"), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(path), 3u);
}

}  // namespace
}  // namespace k72::vprinter
