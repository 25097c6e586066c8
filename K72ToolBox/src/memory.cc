// The toolbox allocator: one heap for every block that crosses a library boundary, so a block
// allocated by one library of the suite can be freed by another.
#include <cstdlib>
#include <cstring>

#include "K72TB.h"

namespace k72::toolbox {
namespace {

size_t WideLength(const K72WChar *text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// One code point of the 8-bit code page (Windows-1252) for a UTF-16 unit, '?' when it has none.
char ToCodePage(K72WChar unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
  static constexpr K72WChar kHighHalf[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (int i = 0; i < 32; ++i)
    if (kHighHalf[i] != 0 && kHighHalf[i] == unit) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace
}  // namespace k72::toolbox

using k72::toolbox::WideLength;

extern "C" void *K72Tb_LmMemAlloc(uint32_t size) {
  // calloc(0) may answer null; a zero-byte request still gets a block of its own.
  return std::calloc(size == 0 ? 1 : size, 1);
}

extern "C" void K72Tb_LmMemFree(void *block) {
  std::free(block);
}

extern "C" char *K72Tb_LmMemAllocStrA(const char *text) {
  if (text == nullptr) return nullptr;
  const size_t bytes = std::strlen(text) + 1;
  if (bytes > UINT32_MAX) return nullptr;
  auto *copy = static_cast<char *>(K72Tb_LmMemAlloc(static_cast<uint32_t>(bytes)));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

extern "C" K72WChar *K72Tb_LmMemAllocStr(const K72WChar *wideText) {
  if (wideText == nullptr) return nullptr;
  const size_t bytes = 2 * WideLength(wideText) + 2;
  if (bytes > UINT32_MAX) return nullptr;
  auto *copy = static_cast<K72WChar *>(K72Tb_LmMemAlloc(static_cast<uint32_t>(bytes)));
  if (copy != nullptr) std::memcpy(copy, wideText, bytes);
  return copy;
}

extern "C" char *K72Tb_LmMemAllocStrWc2Mb(const K72WChar *wideText) {
  if (wideText == nullptr) return nullptr;
  const size_t length = WideLength(wideText);
  if (2 * length + 2 > UINT32_MAX) return nullptr;
  auto *text = static_cast<char *>(K72Tb_LmMemAlloc(static_cast<uint32_t>(2 * length + 2)));
  if (text == nullptr) return nullptr;
  size_t out = 0;
  for (size_t i = 0; i < length; ++i) {
    const K72WChar unit = wideText[i];
    // A surrogate pair is one character outside the code page: one '?'.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && wideText[i + 1] >= 0xDC00 &&
        wideText[i + 1] <= 0xDFFF)
      ++i;
    text[out++] = k72::toolbox::ToCodePage(unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFF : unit);
  }
  return text;
}

extern "C" char *K72Tb_LmAllocStrCat(const char *first, const char *second) {
  const size_t first_length = first ? std::strlen(first) : 0;
  const size_t second_length = second ? std::strlen(second) : 0;
  if (first_length + second_length + 1 > UINT32_MAX) return nullptr;
  auto *text = static_cast<char *>(
      K72Tb_LmMemAlloc(static_cast<uint32_t>(first_length + second_length + 1)));
  if (text == nullptr) return nullptr;
  if (first_length) std::memcpy(text, first, first_length);
  if (second_length) std::memcpy(text + first_length, second, second_length);
  return text;
}
