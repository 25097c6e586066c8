// CRC-16 with polynomial 1021, most significant bit first and no final inversion (CRC-16/XMODEM
// when started from 0): the firmware region check, the configuration and manufacturing records
// and the properties text carry it.
#include <array>

#include "upload_session.h"

namespace k72::toolbox {
namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    auto crc = static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    table[byte] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

inline uint16_t Step(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ byte) & 0xFF]);
}

}  // namespace

uint16_t Crc16(uint16_t crc, std::span<const uint8_t> data) noexcept {
  for (const uint8_t byte : data) crc = Step(crc, byte);
  return crc;
}

uint16_t Crc16Fill(uint16_t crc, uint8_t fill, size_t count) noexcept {
  for (size_t i = 0; i < count; ++i) crc = Step(crc, fill);
  return crc;
}

}  // namespace k72::toolbox

extern "C" uint16_t K72Tb_CsmCalcCrc16Bit(uint16_t crc, const uint8_t *data, uint8_t fill,
                                          uint32_t length) {
  if (data == nullptr) return k72::toolbox::Crc16Fill(crc, fill, length);
  return k72::toolbox::Crc16(crc, std::span<const uint8_t>(data, length));
}
