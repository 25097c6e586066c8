// Checks shared by the command encoder tests: the size query, an exact buffer, a buffer one byte
// short, and that nothing is written past the bytes an encoder reports.
//
//   ExpectEncodes([](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrinterReset(b, s); }, "1B 40");
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k72::toolbox::testing {

using Encoder = uint32_t (*)(uint8_t *buffer, uint32_t size);

// Fills every test buffer, so that a byte an encoder should not have touched stands out.
inline constexpr uint8_t kSentinel = 0xA5;

// "1B 40" -> {0x1B, 0x40}
inline std::vector<uint8_t> FromHex(std::string_view hex) {
  std::vector<uint8_t> bytes;
  unsigned value = 0;
  int digits = 0;
  for (const char c : hex) {
    if (c == ' ') continue;
    const unsigned digit = c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10;
    value = value << 4 | digit;
    if (++digits == 2) {
      bytes.push_back(static_cast<uint8_t>(value));
      value = 0;
      digits = 0;
    }
  }
  return bytes;
}

// {0x1B, 0x40} -> "1B 40", for readable failure messages.
inline std::string ToHex(std::span<const uint8_t> bytes) {
  std::string text;
  for (const uint8_t b : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X", b);
    if (!text.empty()) text += ' ';
    text += pair;
  }
  return text;
}

inline bool AllSentinel(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == kSentinel; });
}

// The whole convention for one accepted call: a null buffer answers need; a buffer of exactly need
// bytes receives expected and nothing after it; a buffer one byte short is refused untouched.
template <typename Encode>
void ExpectEncodes(Encode encode, std::span<const uint8_t> expected, uint32_t need) {
  EXPECT_EQ(encode(nullptr, 0), need) << "size query";
  EXPECT_EQ(encode(nullptr, 4096), need) << "size query with a size";

  std::vector<uint8_t> buffer(need + 8, kSentinel);
  ASSERT_EQ(encode(buffer.data(), need), expected.size()) << "exact buffer";
  EXPECT_EQ(ToHex(std::span(buffer).first(expected.size())), ToHex(expected));
  EXPECT_TRUE(AllSentinel(std::span(buffer).subspan(expected.size())))
      << "written past the command: " << ToHex(buffer);

  if (need > 0) {
    std::vector<uint8_t> small(need + 8, kSentinel);
    EXPECT_EQ(encode(small.data(), need - 1), 0u) << "one byte short";
    EXPECT_TRUE(AllSentinel(small)) << "a refused call wrote " << ToHex(small);
  }
}

template <typename Encode>
void ExpectEncodes(Encode encode, std::string_view expected_hex) {
  const std::vector<uint8_t> expected = FromHex(expected_hex);
  ExpectEncodes(encode, expected, static_cast<uint32_t>(expected.size()));
}

// A refused call: the size query answers query, and a call with size bytes of room returns 0
// and leaves the buffer as it was.
template <typename Encode>
void ExpectRefused(Encode encode, uint32_t query, uint32_t size = 4096) {
  EXPECT_EQ(encode(nullptr, 0), query) << "size query";
  std::vector<uint8_t> buffer(4096, kSentinel);
  EXPECT_EQ(encode(buffer.data(), size), 0u);
  EXPECT_TRUE(AllSentinel(buffer)) << "a refused call wrote " << ToHex(buffer);
}

// One accepted call of a table: what it is, the call, and the bytes it writes. need is the size
// query's answer when that differs from the bytes written (0: the same).
struct EncoderCase {
  const char *name;
  Encoder encode;
  std::string_view bytes;
  uint32_t need = 0;
};

inline void ExpectEncodes(const EncoderCase &c) {
  const std::vector<uint8_t> expected = FromHex(c.bytes);
  ExpectEncodes(c.encode, expected, c.need != 0 ? c.need : static_cast<uint32_t>(expected.size()));
}

// One refused call of a table: the size query's answer and the room given to the call.
struct RefusalCase {
  const char *name;
  Encoder encode;
  uint32_t query;
  uint32_t size = 4096;
};

inline void ExpectRefused(const RefusalCase &c) {
  ExpectRefused(c.encode, c.query, c.size);
}

}  // namespace k72::toolbox::testing
