// A firmware file for the tests: an Intel HEX file of random flash sectors, with the extended
// address records past 64 KiB, CR LF lines unless told otherwise.
//
//   Bytes image;
//   std::string path = FirmwareFile(dir, 25, image);   // image: the 25 sectors' bytes
#pragma once

#include <random>
#include <string>

#include "upload_test_support.h"

namespace k72::uploadtool::testing {

inline std::string FirmwareFile(const k72::upload_test::UploadTempDir &dir, size_t sectors,
                                k72::upload_test::Bytes &image,
                                const std::string &line_end = "\r\n") {
  using k72::upload_test::Bytes;
  using k72::upload_test::HexRecord;
  std::mt19937 random(static_cast<unsigned>(sectors));
  image.resize(sectors * 4096);
  for (uint8_t &byte : image) byte = static_cast<uint8_t>(random());
  std::string text;
  for (size_t at = 0; at < image.size(); at += 32) {
    if (at % 0x10000 == 0) {
      const auto upper = static_cast<uint16_t>(at >> 16);
      text += HexRecord(4, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)}) +
              line_end;
    }
    text += HexRecord(0, static_cast<uint16_t>(at),
                      Bytes(image.begin() + static_cast<ptrdiff_t>(at),
                            image.begin() + static_cast<ptrdiff_t>(at + 32))) +
            line_end;
  }
  text += HexRecord(1, 0, {}) + line_end;
  return dir.Write("main.K72FW", text);
}

}  // namespace k72::uploadtool::testing
