// Fuzzes the FileVersion text parser with arbitrary bytes: it must never read or write outside
// its texts, and whatever it accepts must keep to the record's field sizes and rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "version_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  auto parsed = k72::toolbox::ParseFileVersion(text);
  if (!parsed) return 0;
  const size_t version = strnlen(parsed->version, sizeof parsed->version);
  const size_t release = strnlen(parsed->release, sizeof parsed->release);
  const size_t beta = strnlen(parsed->beta, sizeof parsed->beta);
  if (version >= sizeof parsed->version || release == 0 || release >= sizeof parsed->release ||
      beta != 1 || std::strchr(parsed->version, '.') == nullptr)
    std::abort();
  if (parsed->is_beta != (parsed->beta[0] >= 'a' && parsed->beta[0] <= 'z')) std::abort();
  return 0;
}
