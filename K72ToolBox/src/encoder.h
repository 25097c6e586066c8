// Shared steps of the command encoders: the size-query / too-small / copy convention that every
// K72Tb_LcSet... function follows.
//
//   uint32_t K72Tb_LcSetPrinterReset(uint8_t *buffer, uint32_t size) {
//     return k72::toolbox::Emit(buffer, size, {0x1B, 0x40});
//   }
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "K72TB.h"

namespace k72::toolbox {

// Writes command into buffer by the encoder convention: a null buffer answers the command's
// length, too small a buffer gives 0, otherwise the bytes are copied through K72Tb_LsMemCpy and
// its count is returned (0 for sizes of 2^31 and more, which the copy treats as negative).
inline uint32_t Emit(uint8_t *buffer, uint32_t size, std::span<const uint8_t> command) {
  const auto need = static_cast<uint32_t>(command.size());
  if (buffer == nullptr) return need;
  if (size < need) return 0;
  return static_cast<uint32_t>(K72Tb_LsMemCpy(buffer, static_cast<int32_t>(size), command.data(),
                                              static_cast<int32_t>(need)));
}

inline uint32_t Emit(uint8_t *buffer, uint32_t size, std::initializer_list<uint8_t> command) {
  return Emit(buffer, size, std::span<const uint8_t>(command.begin(), command.size()));
}

}  // namespace k72::toolbox
