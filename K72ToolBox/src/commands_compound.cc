// Encoders of the printer's compound and parameterised commands: tab positions, graphics lines,
// bar codes with their data checks, registered characters and images, and the extended tuning,
// cutter and host control commands (1B CD count code data...).
//
// They keep the toolbox convention (see K72TB.h). Where a command carries the caller's data
// (bar code, glyphs, image, graphics bits), the fixed part and the data are copied straight into
// the caller's buffer, once; nothing is written unless the whole command fits and every argument
// is accepted.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "K72TB.h"
#include "encoder.h"

namespace k72::toolbox {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kGs = 0x1D;
constexpr uint8_t kExtended = 0xCD;  // 1B CD count code data...

constexpr int kMaxTabPositions = 32;

// A buffer of 2^31 bytes or more cannot be handed to the copy routine (its sizes are signed), so
// such a buffer is refused like one that is too small.
bool HasRoom(uint32_t size, uint64_t need) {
  return need <= size && size <= INT32_MAX;
}

// Copies the fixed part and then length bytes of data to buffer, which has room for both.
// Returns the bytes written.
uint32_t WriteWithData(uint8_t *buffer, std::span<const uint8_t> fixed, const uint8_t *data,
                       uint32_t length) {
  const auto fixed_size = static_cast<int32_t>(fixed.size());
  K72Tb_LsMemCpy(buffer, fixed_size, fixed.data(), fixed_size);
  if (length > 0) {
    K72Tb_LsMemCpy(buffer + fixed_size, static_cast<int32_t>(length), data,
                   static_cast<int32_t>(length));
  }
  return static_cast<uint32_t>(fixed_size) + length;
}

uint32_t WriteWithData(uint8_t *buffer, std::initializer_list<uint8_t> fixed, const uint8_t *data,
                       uint32_t length) {
  return WriteWithData(buffer, std::span<const uint8_t>(fixed.begin(), fixed.size()), data, length);
}

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

bool AllDigits(std::span<const uint8_t> data) {
  return std::all_of(data.begin(), data.end(), IsDigit);
}

bool IsCode39Character(uint8_t c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || c == ' ' || c == '$' || c == '%' || c == '*' ||
         c == '-' || c == '.' || c == '/';
}

bool IsCodabarCharacter(uint8_t c) {
  return IsDigit(c) || (c >= 'A' && c <= 'D') || c == '-' || c == '$' || c == ':' || c == '/' ||
         c == '.' || c == '+';
}

// The data rules of the bar code types the printer checks. A type outside 41..49 (compared as
// the whole 32-bit value) is not checked.
bool BarCodeDataAccepted(uint32_t type, std::span<const uint8_t> data) {
  const size_t n = data.size();
  const bool variable_length = n >= 2 && n <= 128;
  switch (type) {
    case 0x41:  // UPC-A
    case 0x42:  // UPC-E
      return (n == 11 || n == 12) && AllDigits(data);
    case 0x43:  // EAN-13
      return (n == 12 || n == 13) && AllDigits(data);
    case 0x44:  // EAN-8
      return (n == 7 || n == 8) && AllDigits(data);
    case 0x45:  // Code 39, with its start and stop characters
      return variable_length && data.front() == '*' && data.back() == '*' &&
             std::all_of(data.begin(), data.end(), IsCode39Character);
    case 0x46:  // Interleaved 2 of 5: digits in pairs
      return variable_length && n % 2 == 0 && AllDigits(data);
    case 0x47:  // Codabar
      return variable_length && std::all_of(data.begin(), data.end(), IsCodabarCharacter);
    case 0x48:  // free data
      return true;
    case 0x49:
      return variable_length && data.front() >= 'g' && data.front() <= 'i' &&
             std::all_of(data.begin(), data.end(), [](uint8_t c) { return c <= 'i'; });
    default:
      return true;
  }
}

// Black mark sizes go out in printer dots: 3.937 per unit, at most 255.
uint8_t BlackMarkDots(uint32_t value) {
  const double dots = static_cast<double>(value) * 3.937;
  return dots >= 255.0 ? 255 : static_cast<uint8_t>(dots);
}

uint8_t BurnTimeByte(int8_t value) {
  return static_cast<uint8_t>(std::clamp<int8_t>(value, -125, 125));
}

}  // namespace
}  // namespace k72::toolbox

using k72::toolbox::Emit;
using k72::toolbox::HasRoom;
using k72::toolbox::kEsc;
using k72::toolbox::kExtended;
using k72::toolbox::kGs;
using k72::toolbox::WriteWithData;

extern "C" {

uint32_t K72Tb_LcSetHorizontalTabPos(uint8_t *buffer, uint32_t size, ...) {
  std::array<uint8_t, k72::toolbox::kMaxTabPositions + 3> command{kEsc, 0x44};
  size_t n = 0;
  va_list positions;
  va_start(positions, size);
  while (n < k72::toolbox::kMaxTabPositions) {
    const auto position = static_cast<uint32_t>(va_arg(positions, int));
    if (position == 0) break;
    command[2 + n++] = static_cast<uint8_t>(std::min<uint32_t>(position, 0xFF));
  }
  va_end(positions);
  command[2 + n] = 0x00;
  return Emit(buffer, size, std::span<const uint8_t>(command.data(), n + 3));
}

uint32_t K72Tb_LcSetGraphicsLine(uint8_t *buffer, uint32_t size, const uint8_t *bits,
                                 int32_t bitCount) {
  // A line of negative length has no size; the printer needs at least 448 bits (56 bytes).
  if (bitCount < 0) return 0;
  const auto data_bytes = static_cast<uint32_t>((static_cast<int64_t>(bitCount) + 7) / 8);
  const uint32_t need = 4 + data_bytes;
  if (buffer == nullptr) return need;
  if (!HasRoom(size, need) || bits == nullptr || bitCount < 448) return 0;
  return WriteWithData(buffer, {kEsc, kExtended, 0x38, 0x08}, bits, data_bytes);
}

uint32_t K72Tb_LcSetBarCodePrint(uint8_t *buffer, uint32_t size, uint32_t type, uint8_t length,
                                 const uint8_t *data, int32_t check) {
  // The printer wants 50 bytes of room beyond the command itself.
  const uint32_t need = length + 54u;
  if (buffer == nullptr) return need;
  if (!HasRoom(size, need)) return 0;
  if (length > 0 && data == nullptr) return 0;
  if (check != 0 &&
      !k72::toolbox::BarCodeDataAccepted(type, std::span<const uint8_t>(data, length))) {
    return 0;
  }
  return WriteWithData(buffer, {kGs, 0x6B, static_cast<uint8_t>(type & 0xFF), length}, data,
                       length);
}

uint32_t K72Tb_LcSetExtRegCharSet(uint8_t *buffer, uint32_t size, int32_t on) {
  return Emit(buffer, size, {kEsc, 0x25, static_cast<uint8_t>(on != 0 ? 0x01 : 0x00)});
}

uint32_t K72Tb_LcSetExtRegCharDef(uint8_t *buffer, uint32_t size, uint32_t font, uint8_t first,
                                  uint8_t last, const uint8_t *glyphs) {
  // Fonts whose low two bits are 0 have 16-byte glyphs, the others 48-byte glyphs.
  const uint32_t glyph_bytes = (font & 0x03) == 0 ? 16 : 48;
  if (first == 0) {
    // Character 0 cannot be registered; its glyph, which the data starts with, is skipped.
    first = 1;
    if (glyphs != nullptr) glyphs += glyph_bytes;
  }
  if (first > last) return 0;
  const uint32_t data_bytes = (static_cast<uint32_t>(last) - first + 1) * glyph_bytes;
  const uint32_t need = 9 + data_bytes;
  if (buffer == nullptr) return need;
  if (!HasRoom(size, need) || glyphs == nullptr) return 0;
  return WriteWithData(
      buffer, {kEsc, 0x21, static_cast<uint8_t>(font & 0xFF), kEsc, 0x26, 0x00, first, last, 0x00},
      glyphs, data_bytes);
}

uint32_t K72Tb_LcSetExtRegCharDel(uint8_t *buffer, uint32_t size, uint8_t font, uint8_t first,
                                  uint8_t last) {
  if (first == 0) first = 1;
  if (first > last) return 0;
  std::array<uint8_t, 3 + 3 * 255> command{kEsc, 0x21, font};
  size_t used = 3;
  for (uint32_t code = first; code <= last; ++code) {
    command[used++] = kEsc;
    command[used++] = 0x3F;
    command[used++] = static_cast<uint8_t>(code);
  }
  return Emit(buffer, size, std::span<const uint8_t>(command.data(), used));
}

uint32_t K72Tb_LcSetExtRegCharClr(uint8_t *buffer, uint32_t size, uint8_t font) {
  return Emit(buffer, size, {kEsc, 0x21, font, kEsc, 0x3F, 0x00});
}

uint32_t K72Tb_LcSetRegImgDef(uint8_t *buffer, uint32_t size, uint8_t number, uint8_t size1,
                              uint32_t size2, const uint8_t *image) {
  // The command carries size2 in two bytes; a larger image cannot be described to the printer.
  if (size2 > 0xFFFF) return 0;
  const uint32_t data_bytes = size1 * size2;
  const uint32_t need = data_bytes + 6;
  if (buffer == nullptr) return need;
  if (size1 == 0 || size2 == 0 || image == nullptr || !HasRoom(size, need)) return 0;
  return WriteWithData(buffer,
                       {kGs, 0x26, number, size1, static_cast<uint8_t>(size2 & 0xFF),
                        static_cast<uint8_t>((size2 >> 8) & 0xFF)},
                       image, data_bytes);
}

uint32_t K72Tb_LcSetRegImgClr(uint8_t *buffer, uint32_t size, uint32_t /*unused*/) {
  return Emit(buffer, size, {kGs, 0x26, 0x00, 0x00, 0x00, 0x00});
}

uint32_t K72Tb_LcSetRegImgPrint(uint8_t *buffer, uint32_t size, uint8_t a, uint8_t b) {
  return Emit(buffer, size, {kGs, 0x27, a, b});
}

uint32_t K72Tb_LcSetBlackMarkSize(uint8_t *buffer, uint32_t size, uint32_t a, uint32_t b) {
  using k72::toolbox::BlackMarkDots;
  return Emit(buffer, size, {kEsc, kExtended, 0x02, 0x88, BlackMarkDots(a), BlackMarkDots(b)});
}

uint32_t K72Tb_LcSetBurnTimeCorr(uint8_t *buffer, uint32_t size, int8_t v1, int8_t v2, int8_t v3,
                                 int8_t v4, int8_t v5, int8_t v6, int8_t v7, int8_t v8, int8_t v9,
                                 int8_t v10, int8_t v11) {
  using k72::toolbox::BurnTimeByte;
  // The count byte says 11 although twelve data bytes follow: the printer expects it so.
  return Emit(
      buffer, size,
      {kEsc, kExtended, 0x11, 0xE2, 0x00, BurnTimeByte(v1), BurnTimeByte(v2), BurnTimeByte(v3),
       BurnTimeByte(v4), BurnTimeByte(v5), BurnTimeByte(v6), BurnTimeByte(v7), BurnTimeByte(v8),
       BurnTimeByte(v9), BurnTimeByte(v10), BurnTimeByte(v11)});
}

uint32_t K72Tb_LcSetDHisPreBurnFac(uint8_t *buffer, uint32_t size, uint8_t factor) {
  return Emit(buffer, size, {kEsc, kExtended, 0x02, 0xE0, 0x00, std::min<uint8_t>(factor, 100)});
}

uint32_t K72Tb_LcSetMultiStrobeFac(uint8_t *buffer, uint32_t size, uint8_t factor) {
  return Emit(buffer, size, {kEsc, kExtended, 0x02, 0xE6, 0x00, std::min<uint8_t>(factor, 2)});
}

uint32_t K72Tb_LcSetWideCharset(uint8_t *buffer, uint32_t size, uint8_t selection) {
  return Emit(buffer, size,
              {kEsc, kExtended, 0x02, 0xE1, 0x00, static_cast<uint8_t>(selection & 0x0F)});
}

uint32_t K72Tb_LcSetBarCodeSubTitle(uint8_t *buffer, uint32_t size, int32_t on, uint8_t position) {
  const auto setting = static_cast<uint8_t>(((position & 0x03) << 1) | (on != 0 ? 1 : 0));
  return Emit(buffer, size, {kEsc, kExtended, 0x01, 0xE7, setting});
}

uint32_t K72Tb_LcSetPositionStampSet(uint8_t *buffer, uint32_t size) {
  return Emit(buffer, size, {kEsc, kExtended, 0x00, 0xEB});
}

uint32_t K72Tb_LcSetPositionStampFeed(uint8_t *buffer, uint32_t size, uint32_t distance) {
  return Emit(buffer, size,
              {kEsc, kExtended, 0x02, 0xEC, static_cast<uint8_t>((distance >> 8) & 0xFF),
               static_cast<uint8_t>(distance & 0xFF)});
}

uint32_t K72Tb_LcSetFlashWriteProtect(uint8_t *buffer, uint32_t size, int32_t protect) {
  // 'E' enables the write protection, 'D' disables it.
  return Emit(buffer, size,
              {kEsc, kExtended, 0x01, 0xEA, static_cast<uint8_t>(protect != 0 ? 'E' : 'D')});
}

uint32_t K72Tb_LcSetCutterCommand(uint8_t *buffer, uint32_t size, int32_t fullCut,
                                  int32_t secondFlag, uint32_t value) {
  // The printer reads 00 as "yes": 00 in the fifth byte is a full cut, 01 a partial cut.
  return Emit(buffer, size,
              {kEsc, kExtended, 0x04, 0xE8, static_cast<uint8_t>(fullCut != 0 ? 0x00 : 0x01),
               static_cast<uint8_t>(secondFlag != 0 ? 0x00 : 0x01),
               static_cast<uint8_t>((value >> 8) & 0xFF), static_cast<uint8_t>(value & 0xFF)});
}

uint32_t K72Tb_LcSetHostControlCommand(uint8_t *buffer, uint32_t size, uint8_t command,
                                       uint32_t value) {
  return Emit(buffer, size,
              {kEsc, kExtended, 0x05, 0xE9, command, static_cast<uint8_t>(value >> 24),
               static_cast<uint8_t>((value >> 16) & 0xFF),
               static_cast<uint8_t>((value >> 8) & 0xFF), static_cast<uint8_t>(value & 0xFF)});
}

}  // extern "C"
