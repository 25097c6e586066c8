// Fuzzes the escape-command text encoder: any text, any buffer size. The encoder must never write
// outside the buffer it is given (the buffer is a heap block of exactly that size, so the address
// sanitizer sees every overrun), never report more bytes than the size or the text allow, and
// never touch the buffer when it refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "K72TB.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the buffer size (0 to 255), the rest is the text. The text ends at its
  // first zero byte, as a C text does.
  const uint32_t buffer_size = data[0];
  const size_t text_size = size - 1;
  auto text = std::make_unique<char[]>(text_size + 1);
  std::memcpy(text.get(), data + 1, text_size);
  text[text_size] = '\0';
  const size_t length = std::strlen(text.get());

  const uint32_t need = K72Tb_LcSetEscapeCmd(nullptr, 0, text.get());
  if (need != length + 1) std::abort();

  // A zero-sized block still gets a distinct pointer that must not be written.
  auto buffer = std::make_unique<uint8_t[]>(buffer_size == 0 ? 1 : buffer_size);
  std::memset(buffer.get(), 0xA5, buffer_size == 0 ? 1 : buffer_size);
  const uint32_t written = K72Tb_LcSetEscapeCmd(buffer.get(), buffer_size, text.get());
  if (written > buffer_size || written > length) std::abort();
  if (buffer_size < need || length == 0) {
    if (written != 0) std::abort();
    for (uint32_t i = 0; i < (buffer_size == 0 ? 1 : buffer_size); ++i)
      if (buffer[i] != 0xA5) std::abort();
  }

  // Encoding is a pure function of the text: a second, larger buffer gets the same bytes.
  if (written > 0) {
    auto again = std::make_unique<uint8_t[]>(need);
    if (K72Tb_LcSetEscapeCmd(again.get(), need, text.get()) != written ||
        std::memcmp(again.get(), buffer.get(), written) != 0)
      std::abort();
  }
  return 0;
}
