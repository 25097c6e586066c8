// Bounded string copies and hex text. Every routine writes at most the given buffer size,
// terminator included, and reports impossible requests by its result.
#include <cstring>

#include "K72TB.h"

extern "C" int32_t K72Tb_LsMemCpy(uint8_t *destination, int32_t destinationSize,
                                  const uint8_t *source, int32_t sourceSize) {
  if (destination == nullptr || source == nullptr || destinationSize <= 0 || sourceSize <= 0)
    return 0;
  const int32_t count = sourceSize < destinationSize ? sourceSize : destinationSize;
  std::memmove(destination, source, static_cast<size_t>(count));
  return count;
}

extern "C" int32_t K72Tb_LsStrCpy(char *destination, int32_t destinationSize, const char *source,
                                  int32_t sourceLength) {
  if (destination == nullptr || source == nullptr || destinationSize <= 0) return 1;
  if (sourceLength < 0) {
    // Only as much of the source is looked at as can be stored.
    sourceLength = static_cast<int32_t>(strnlen(source, static_cast<size_t>(destinationSize - 1)));
  }
  const int32_t n = sourceLength < destinationSize - 1 ? sourceLength : destinationSize - 1;
  strncpy(destination, source, static_cast<size_t>(n));  // zero-fills after an early terminator
  destination[n] = '\0';
  return n + 1;
}

extern "C" int32_t K72Tb_LsStrCat(char *destination, int32_t destinationSize, const char *source,
                                  int32_t sourceLength) {
  if (destination == nullptr || source == nullptr || destinationSize <= 0) return 0;
  // The existing text is looked for only inside the buffer; without a terminator there is no room.
  const auto k = static_cast<int32_t>(strnlen(destination, static_cast<size_t>(destinationSize)));
  if (destinationSize - k <= 0) return 0;
  return k + K72Tb_LsStrCpy(destination + k, destinationSize - k, source, sourceLength);
}

extern "C" char K72Tb_LsNibble2Hex(uint8_t value) {
  return "0123456789ABCDEF"[value & 0x0F];
}

extern "C" int32_t K72Tb_LsByte2Hex(char *output, int32_t outputSize, uint8_t value) {
  if (output == nullptr || outputSize < 3) return 0;
  output[0] = K72Tb_LsNibble2Hex(static_cast<uint8_t>(value >> 4));
  output[1] = K72Tb_LsNibble2Hex(value);
  output[2] = '\0';
  return 3;
}

extern "C" int32_t K72Tb_LsData2Hex(char *output, int32_t outputSize, const uint8_t *data,
                                    int32_t dataLength, const char *prefix, const char *suffix) {
  if (output == nullptr || outputSize <= 0) return 0;
  output[0] = '\0';
  if (data == nullptr || dataLength <= 0) return 0;
  const size_t prefix_length = prefix ? std::strlen(prefix) : 0;
  const size_t suffix_length = suffix ? std::strlen(suffix) : 0;
  const uint64_t per = prefix_length + suffix_length + 2;
  const uint64_t total = per * static_cast<uint64_t>(dataLength);
  if (static_cast<uint64_t>(outputSize) <= total) return 0;
  char *out = output;
  for (int32_t i = 0; i < dataLength; ++i) {
    if (prefix_length)
      out = static_cast<char *>(std::memcpy(out, prefix, prefix_length)) + prefix_length;
    *out++ = K72Tb_LsNibble2Hex(static_cast<uint8_t>(data[i] >> 4));
    *out++ = K72Tb_LsNibble2Hex(data[i]);
    if (suffix_length)
      out = static_cast<char *>(std::memcpy(out, suffix, suffix_length)) + suffix_length;
  }
  *out = '\0';
  return static_cast<int32_t>(total);
}
