#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "K72TB.h"
#include "upload_test_support.h"

namespace {

using k72::upload_test::Bytes;
using k72::upload_test::HexRecord;
using k72::upload_test::UploadTempDir;

// A saved stream is the concatenation of every block; sending it back sends the same bytes.
TEST(BinaryUploadTest, SendsASavedStreamUnchanged) {
  UploadTempDir dir;
  const std::string hex =
      HexRecord(0, 0x1000, {1, 2, 3}) + "\r\n" + HexRecord(0, 0x9000, {4}) + "\r\n";
  K72UploadSession *firmware =
      K72Tb_UfStartFirmwareUpload(3000, dir.Write("fw.K72FW", hex).c_str());
  ASSERT_NE(firmware, nullptr);
  const Bytes stream =
      k72::upload_test::Concat(k72::upload_test::Collect(firmware, K72Tb_UfGetFirmwareData));
  K72Tb_UfEndFirmwareUpload(firmware);

  K72UploadSession *binary = K72Tb_UbStartBinaryUpload(dir.Write("fw.K72BIN", stream).c_str());
  ASSERT_NE(binary, nullptr);
  uint8_t *data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(K72Tb_UbGetBinaryData(binary, &data, &length), 1);
  ASSERT_EQ(length, stream.size());
  EXPECT_EQ(Bytes(data, data + length), stream);
  EXPECT_EQ(data[length], 0);  // a zero byte follows, not counted
  // The whole file again, as often as asked; either output may be left out.
  length = 0;
  EXPECT_EQ(K72Tb_UbGetBinaryData(binary, nullptr, &length), 1);
  EXPECT_EQ(length, stream.size());
  K72Tb_UbEndBinaryUpload(binary);
}

TEST(BinaryUploadTest, RefusedFiles) {
  UploadTempDir dir;
  EXPECT_EQ(K72Tb_UbStartBinaryUpload(dir.Write("empty.K72BIN", "").c_str()), nullptr);
  EXPECT_EQ(K72Tb_UbStartBinaryUpload(dir.Path("missing.K72BIN").c_str()), nullptr);
  EXPECT_EQ(K72Tb_UbStartBinaryUpload(dir.Path("").c_str()), nullptr);  // a folder
  EXPECT_EQ(K72Tb_UbStartBinaryUpload(nullptr), nullptr);

  uint8_t *data = reinterpret_cast<uint8_t *>(1);
  uint32_t length = 4;
  EXPECT_EQ(K72Tb_UbGetBinaryData(nullptr, &data, &length), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0u);
  K72Tb_UbEndBinaryUpload(nullptr);
}

}  // namespace
