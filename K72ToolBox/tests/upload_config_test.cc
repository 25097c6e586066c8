/*
 * Checks the single-piece uploads of configuration data (formats 1 and 2) and manufacturing data.
 * Each start function either returns a handle that holds one piece, or returns null with last
 * error 87 when an argument is out of range. The piece is read through a get function that returns
 * 1 when it hands out data, and the handle is released with the matching end function. The
 * expected piece is rebuilt here: a sector start 1B CD 01 F6 with a sector number, then a 1B CD
 * length F7 header, then the record with its 16-bit CRC. The sector number depends on the version
 * code.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "K72Platform/last_error.h"
#include "K72TB.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The piece a handle holds, through the given get function; empty for a null handle.
template <typename Get>
Bytes PieceOf(K72UploadSession *piece, Get get) {
  uint8_t *data = nullptr;
  uint16_t length = 0;
  // A get function that does not return 1 (for example on a null handle) gives an empty result, so
  // a refused start shows up as an empty piece rather than a crash.
  if (get(piece, &data, &length) != 1) return {};
  return Bytes(data, data + length);
}

// Fetches the piece and then ends the handle, even when it is null; GetAndEndConventions shows
// that both get and end accept null.
Bytes Take(K72UploadSession *piece) {
  Bytes bytes = PieceOf(piece, K72Tb_UcfGetConfigData);
  K72Tb_UcfEndConfigUpload(piece);
  return bytes;
}

// The record's CRC, low byte first, appended to its bytes.
Bytes WithCrc(Bytes record) {
  // The CRC is computed over every byte of the record as built so far, that is, before the two CRC
  // bytes are appended.
  const uint16_t crc =
      K72Tb_CsmCalcCrc16Bit(0, record.data(), 0, static_cast<uint32_t>(record.size()));
  record.push_back(static_cast<uint8_t>(crc));
  record.push_back(static_cast<uint8_t>(crc >> 8));
  return record;
}

// The length byte counts the record together with its CRC: 10 record bytes plus 2 CRC bytes give
// 0x0C. It is a single byte, so this layout only fits records under 256 bytes. The expected
// records also carry that same length at their offsets 2 and 3.
Bytes Piece(uint8_t sector, const Bytes &record) {
  Bytes piece = {0x1B, 0xCD, 0x01, 0xF6, sector, 0x1B, 0xCD, static_cast<uint8_t>(record.size()),
                 0xF7};
  piece.insert(piece.end(), record.begin(), record.end());
  return piece;
}

TEST(ConfigUploadTest, Format1Records) {
  // Default arguments: a 9-byte header plus a 12-byte record gives 21 bytes. Offset 7 is 1 here,
  // even though none of the five values is 1.
  EXPECT_EQ(Take(K72Tb_UcfStartConfigUpload(3000, 0, 0, 0, 0, 0)),
            (Bytes{0x1B, 0xCD, 0x01, 0xF6, 0x23, 0x1B, 0xCD, 0x0C, 0xF7, 0x01, 0x00,
                   0x0C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xC2, 0x49}));
  struct Case {
    const char *name;
    uint16_t code;
    int32_t v1, v2, v3, v4, v5;
    uint8_t sector;
    // Offsets 4 to 9 of the record. value2 takes two bytes (2 sets both to 1), value4 and value5
    // sit at offsets 8 and 9, and value3 leaves no trace.
    Bytes values;  // record offsets 4 to 9
  };
  // Version codes from 3000 put the record in sector 0x23; the 2010 case gives 0x1E.
  const Case cases[] = {
      {"value1 7 is stored as 5", 3000, 7, 0, 0, 0, 0, 0x23, {5, 0, 0, 1, 0, 0}},
      {"value2 1", 3000, 0, 1, 0, 0, 0, 0x23, {0, 1, 0, 1, 0, 0}},
      {"value2 2", 3000, 0, 2, 0, 0, 0, 0x23, {0, 1, 1, 1, 0, 0}},
      {"value3 is not stored", 3000, 3, 0, 1, 0, 0, 0x23, {3, 0, 0, 1, 0, 0}},
      {"value4 and value5", 3000, 0, 0, 0, 1, 2, 0x23, {0, 0, 0, 1, 1, 2}},
      {"before 3000 the configuration sector is 1E", 2010, 4, 2, 1, 1, 1, 0x1E, {4, 1, 1, 1, 1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes record = {0x01, 0x00, 0x0C, 0x00};
    record.insert(record.end(), c.values.begin(), c.values.end());
    EXPECT_EQ(Take(K72Tb_UcfStartConfigUpload(c.code, c.v1, c.v2, c.v3, c.v4, c.v5)),
              Piece(c.sector, WithCrc(record)));
  }
}

TEST(ConfigUploadTest, Format1RangeErrors) {
  // Each row breaks one limit. The accepted ranges are value1 0 to 7, value2 0 to 2, value3 and
  // value4 0 to 1, and value5 0 to 2; negatives are refused.
  const int32_t cases[][5] = {{8, 0, 0, 0, 0},  {-1, 0, 0, 0, 0}, {0, 3, 0, 0, 0},
                              {0, 0, 2, 0, 0},  {0, 0, 0, 2, 0},  {0, 0, 0, 0, 3},
                              {0, -1, 0, 0, 0}, {0, 0, 0, 0, -1}};
  for (const auto &v : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<int32_t>(v, v + 5)));
    k72::platform::SetLastError(0);
    EXPECT_EQ(K72Tb_UcfStartConfigUpload(3000, v[0], v[1], v[2], v[3], v[4]), nullptr);
    EXPECT_EQ(k72::platform::LastError(), 87u);
  }
}

struct Format2 {
  uint16_t code = 3000;
  // The default arguments all lie inside the accepted ranges, so each case below can change
  // exactly one field and expect a refusal.
  int32_t v1 = 6, v2 = 2, v3 = 1, v4 = 1, v5 = 2, v6 = 0x1FE, v7 = 4, v8 = 100, v9 = 2;
  int16_t corrections[11] = {-125, 125, 0, 1, -1, 2, -2, 50, -50, 100, -100};
  const char *text1 = "SIXTEEN CHARS!!!";
  const char *text2 = "short";
  int32_t v10 = 0xBEEF;
  K72UploadSession *Start() const {
    return K72Tb_UcfStartConfigUpload2(code, v1, v2, v3, v4, v5, v6, v7, v8, v9, corrections, text1,
                                       text2, v10);
  }
};

TEST(ConfigUploadTest, Format2Record) {
  const Format2 f;
  Bytes record(92, 0);
  // 0x5E = 94, which is the 92 record bytes plus the CRC. value1 6 appears as 5, value2 2 as the
  // pair 1 1, and value6 0x1FE only as its low byte FE.
  const Bytes head = {0x02, 0x00, 0x5E, 0x00, 5, 1, 1, 1, 1, 2, 0xFE, 4, 100, 2};
  std::copy(head.begin(), head.end(), record.begin());
  // The eleven corrections are stored at offsets 14 to 24 as signed bytes, so -125 is stored as
  // 0x83.
  for (int i = 0; i < 11; ++i) record[14 + i] = static_cast<uint8_t>(f.corrections[i]);
  std::memcpy(&record[25], "SIXTEEN CHARS!!!", 16);  // 16 characters fill the field
  // text1 fills offsets 25 to 40 with no terminator; text2 starts at offset 42 and is zero-padded.
  // value10 follows at offsets 60 and 61, low byte first.
  std::memcpy(&record[42], "short", 5);
  record[60] = 0xEF;
  record[61] = 0xBE;
  const Bytes piece = Take(f.Start());
  EXPECT_EQ(piece, Piece(0x23, WithCrc(record)));
  // The 9-byte header plus 94 bytes of record and CRC gives 103.
  EXPECT_EQ(piece.size(), 103u);
}

TEST(ConfigUploadTest, Format2ChecksAndFallsBackToFormat1) {
  // From 2000 to 2999 the format-1 record is made from the first six arguments.
  Format2 old;
  old.code = 2010;
  old.text1 = nullptr;
  // With code 2010 a null text1 is not refused, because only the first six arguments are used to
  // build a format-1 record.
  EXPECT_EQ(Take(old.Start()), Take(K72Tb_UcfStartConfigUpload(2010, 6, 2, 1, 1, 2)));

  Format2 edge;
  // -125 is accepted as the lower bound, while -126 below is refused; 125 and 126 show the same
  // boundary at the top.
  edge.corrections[3] = -125;
  EXPECT_EQ(Take(edge.Start()).size(), 103u);

  struct Case {
    const char *name;
    void (*change)(Format2 &);
  };
  const Case cases[] = {
      {"version code below 2000", [](Format2 &f) { f.code = 1300; }},
      {"correction 126", [](Format2 &f) { f.corrections[10] = 126; }},
      {"correction -126", [](Format2 &f) { f.corrections[0] = -126; }},
      {"text1 of 17 characters", [](Format2 &f) { f.text1 = "SEVENTEEN CHARS!!"; }},
      {"no text2", [](Format2 &f) { f.text2 = nullptr; }},
      {"value7 5", [](Format2 &f) { f.v7 = 5; }},
      {"value8 101", [](Format2 &f) { f.v8 = 101; }},
      {"value8 -1 is 65535", [](Format2 &f) { f.v8 = -1; }},
      {"value9 3", [](Format2 &f) { f.v9 = 3; }},
      {"value1 8", [](Format2 &f) { f.v1 = 8; }},
      {"value3 2", [](Format2 &f) { f.v3 = 2; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Format2 f;
    c.change(f);
    k72::platform::SetLastError(0);
    EXPECT_EQ(f.Start(), nullptr);
    EXPECT_EQ(k72::platform::LastError(), 87u);
  }
  k72::platform::SetLastError(0);
  // A null corrections array is refused even though every other value is zero and in range.
  EXPECT_EQ(K72Tb_UcfStartConfigUpload2(3000, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, "a", "b", 0),
            nullptr);
  EXPECT_EQ(k72::platform::LastError(), 87u);
}

TEST(ManufacturingUploadTest, Record) {
  Bytes record(88, 0);
  const Bytes head = {0x02, 0x00, 0x5A, 0x00};
  std::copy(head.begin(), head.end(), record.begin());
  // The three texts go to offsets 4, 21 and 38, each in a 16-byte field. A longer third text is
  // cut to 16 characters, whereas a 17-character first or second text is refused.
  std::memcpy(&record[4], "K-72 SERIAL 0001", 16);
  std::memcpy(&record[21], "2007-01-31", 10);
  std::memcpy(&record[38], "A THIRD TEXT CUT", 16);  // of "A THIRD TEXT CUT HERE"

  K72UploadSession *piece =
      K72Tb_UmfStartManufUpload(3000, "K-72 SERIAL 0001", "2007-01-31", "A THIRD TEXT CUT HERE");
  const Bytes bytes = PieceOf(piece, K72Tb_UmfGetManufData);
  K72Tb_UmfEndManufUpload(piece);
  // The 9-byte header plus 88 record bytes plus 2 CRC bytes gives 99.
  ASSERT_EQ(bytes.size(), 99u);
  EXPECT_EQ(bytes, Piece(0x24, WithCrc(record)));

  piece = K72Tb_UmfStartManufUpload(2000, "", "", "");
  // Byte 4 is the sector number: code 2000 gives 0x1F, whereas 3000 above gives 0x24.
  EXPECT_EQ(PieceOf(piece, K72Tb_UmfGetManufData)[4], 0x1F);
  K72Tb_UmfEndManufUpload(piece);
}

TEST(ManufacturingUploadTest, Errors) {
  struct Case {
    const char *name;
    uint16_t code;
    const char *text1, *text2, *text3;
  };
  const Case cases[] = {
      {"version code 1999", 1999, "a", "b", "c"},
      {"text1 of 17 characters", 3000, "SEVENTEEN CHARS!!", "b", "c"},
      {"text2 of 17 characters", 3000, "a", "SEVENTEEN CHARS!!", "c"},
      {"no text1", 3000, nullptr, "b", "c"},
      {"no text3", 3000, "a", "b", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    k72::platform::SetLastError(0);
    EXPECT_EQ(K72Tb_UmfStartManufUpload(c.code, c.text1, c.text2, c.text3), nullptr);
    EXPECT_EQ(k72::platform::LastError(), 87u);
  }
}

TEST(ConfigUploadTest, GetAndEndConventions) {
  // Both outputs are first set to non-zero values, so the test can see that a failing get really
  // clears them.
  uint8_t *data = reinterpret_cast<uint8_t *>(1);
  uint16_t length = 5;
  EXPECT_EQ(K72Tb_UcfGetConfigData(nullptr, &data, &length), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0);
  K72Tb_UcfEndConfigUpload(nullptr);
  K72Tb_UmfEndManufUpload(nullptr);

  // The piece can be fetched any number of times; either output may be left out.
  K72UploadSession *piece = K72Tb_UcfStartConfigUpload(3000, 1, 1, 1, 1, 1);
  // Either output pointer may be null; the other one is still filled in.
  EXPECT_EQ(K72Tb_UcfGetConfigData(piece, nullptr, &length), 1);
  EXPECT_EQ(length, 21);
  EXPECT_EQ(K72Tb_UcfGetConfigData(piece, &data, nullptr), 1);
  EXPECT_EQ(data[0], 0x1B);
  // The two families' pieces are alike: each get and end function takes the other's.
  EXPECT_EQ(K72Tb_UmfGetManufData(piece, nullptr, &length), 1);
  EXPECT_EQ(length, 21);
  K72Tb_UmfEndManufUpload(piece);
}

}  // namespace
