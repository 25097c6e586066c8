// Where the printer finds the glyph of a character: registered characters, the character sets in
// flash, and the built-in sets where flash holds none.
//
//   k72::vprinter::CharacterSets sets(flash);
//   Bitmap a = sets.SingleByte('A', /*large=*/false, /*registered=*/false);   // 8 x 16 dots
//   sets.Define(/*large=*/false, 'A', 'A', sixteen_bytes);
//   Bitmap mine = sets.SingleByte('A', false, /*registered=*/true);          // the registered one
//   Bitmap wide = sets.Wide(1, 0xE0, 0x41);                                   // 24 x 24 dots
//
// One-byte characters:
// - registered set off: the primary set in flash, 8 x 16 or 12 x 24;
// - registered set on: a registered character (1B 26) of that size and code if there is one,
//   else the secondary set in flash.
// A set counts as held in flash when any byte of its sectors is not FF (erased); a set that is
// not held is replaced as a whole by the built-in set of its size. Glyphs are used exactly as
// the upload wrote them.
// Wide characters (selections 1 to 4): the wide set in flash sectors 128-255 when any byte there
// is not FF, else the built-in glyphs (16 x 16, centred in the cell). Selections 1 and 2 have
// 24 x 24 glyphs (7280 in flash), 3 and 4 20 x 20 glyphs (8640). Code numbers: selections 1 and 3
// (high - E0) * 256 + low, high byte E0-FF; selections 2 and 4 (high - A0) * 96 + (low - A0),
// both bytes A0-FF. A code outside its set is a blank cell.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>

#include "bitmap.h"
#include "flash.h"

namespace k72::vprinter {

inline constexpr int kSmallGlyphWidth = 8;
inline constexpr int kSmallGlyphHeight = 16;
inline constexpr int kLargeGlyphWidth = 12;
inline constexpr int kLargeGlyphHeight = 24;

class CharacterSets {
 public:
  explicit CharacterSets(const Flash &flash) : flash_(flash) {}

  // The 8 x 16 (large false) or 12 x 24 glyph of code.
  Bitmap SingleByte(uint8_t code, bool large, bool registered);
  // The glyph of the two-byte code in wide set selection (1 to 4), 24 x 24 or 20 x 20 dots.
  Bitmap Wide(int selection, uint8_t high, uint8_t low);
  // Glyph size of a wide selection: 24 or 20.
  static int WideSize(int selection);
  // The number of a two-byte code in its set, or nothing for a code outside it.
  static std::optional<size_t> WideIndex(int selection, uint8_t high, uint8_t low);

  // Registered characters first..last of one size, glyph_bytes each (16 for 8 x 16, 48 for
  // 12 x 24: two bytes a row); glyphs that the data does not reach are not defined.
  void Define(bool large, uint8_t first, uint8_t last, std::span<const uint8_t> glyphs);
  void Delete(bool large, uint8_t code);
  void Clear(bool large);
  size_t RegisteredCount(bool large) const { return defined_[large ? 1 : 0].count(); }

  // Flash may have changed (an upload step, new firmware with another layout): look again.
  void FlashChanged();
  bool SetInFlash(bool large, bool secondary);
  bool WideSetInFlash();

 private:
  static constexpr size_t kSmallSlot = 16;  // flash: one byte a row, 16 rows
  static constexpr size_t kLargeSlot = 64;  // flash: two bytes a row, 24 rows and 8 empty ones
  static constexpr size_t kRegisteredLarge = 48;

  bool AnyWritten(size_t first_sector, size_t sectors) const;

  const Flash &flash_;
  // [large][secondary]: whether the set is in flash, when known.
  std::optional<bool> in_flash_[2][2];
  std::optional<bool> wide_in_flash_;
  std::array<std::array<uint8_t, kRegisteredLarge>, 256> registered_[2]{};
  std::bitset<256> defined_[2];
};

}  // namespace k72::vprinter
