/*
 * Picks the bytes behind each character's glyph and turns them into a Bitmap with
 * Bitmap::FromRows. Registered glyphs come from arrays held here, then the character sets in the
 * flash image, then the built-in fonts. Whether each flash set is written is worked out once and
 * cached. FlashChanged must be called after flash is rewritten or the layout changes, or stale
 * answers are used. Define, Delete and Clear only touch the registered glyphs.
 */
#include "character_sets.h"

#include <algorithm>

#include "builtin_fonts.h"

namespace k72::vprinter {
namespace {

// Sectors 128 to 255 hold the wide set.
constexpr size_t kWideFirstSector = 128;
constexpr size_t kWideSectors = 128;
// Wide rows take 3 bytes, 24 dots, for both sizes, so a flash slot is 72 bytes for 24 x 24 glyphs
// and 60 bytes for 20 x 20.
constexpr size_t kWideRowBytes = 3;
constexpr int kBuiltinWideSize = 16;

}  // namespace

bool CharacterSets::AnyWritten(size_t first_sector, size_t sectors) const {
  // Erased flash reads FF, so any other byte means the range was written.
  const auto bytes = flash_.Image().subspan(first_sector * kSectorSize, sectors * kSectorSize);
  return std::any_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte != 0xFF; });
}

void CharacterSets::FlashChanged() {
  for (auto &sizes : in_flash_)
    for (auto &known : sizes) known.reset();
  wide_in_flash_.reset();
}

bool CharacterSets::SetInFlash(bool large, bool secondary) {
  std::optional<bool> &known = in_flash_[large ? 1 : 0][secondary ? 1 : 0];
  if (!known) {
    const FlashLayout layout = flash_.layout();
    const size_t sector = secondary ? (large ? layout.secondary_large : layout.secondary_small)
                                    : (large ? layout.primary_large : layout.primary_small);
    // The small set takes one sector (256 x 16 bytes) and the large set four (256 x 64).
    known = AnyWritten(sector, large ? 4 : 1);
  }
  return *known;
}

bool CharacterSets::WideSetInFlash() {
  if (!wide_in_flash_) wide_in_flash_ = AnyWritten(kWideFirstSector, kWideSectors);
  return *wide_in_flash_;
}

Bitmap CharacterSets::SingleByte(uint8_t code, bool large, bool registered) {
  const int width = large ? kLargeGlyphWidth : kSmallGlyphWidth;
  const int height = large ? kLargeGlyphHeight : kSmallGlyphHeight;
  const size_t row_bytes = large ? 2 : 1;
  // The registered array is 48 bytes; FromRows reads only the rows a glyph needs, 16 bytes small
  // or 48 large.
  if (registered && defined_[large ? 1 : 0][code])
    return Bitmap::FromRows(width, height, row_bytes, registered_[large ? 1 : 0][code]);
  const size_t slot = large ? kLargeSlot : kSmallSlot;
  std::span<const uint8_t> set;
  // The registered flag also selects the secondary flash set, and an unwritten set falls back
  // wholly to the built-in set of that size.
  if (SetInFlash(large, registered)) {
    const FlashLayout layout = flash_.layout();
    const size_t sector = registered ? (large ? layout.secondary_large : layout.secondary_small)
                                     : (large ? layout.primary_large : layout.primary_small);
    set = flash_.Image().subspan(sector * kSectorSize, 256 * slot);
  } else {
    set = large ? BuiltinLargeSet() : BuiltinSmallSet();
  }
  // The slot offset is code times slot size; small 'A' (0x41) starts at byte 1040.
  return Bitmap::FromRows(width, height, row_bytes, set.subspan(code * slot, slot));
}

int CharacterSets::WideSize(int selection) {
  return selection == 3 || selection == 4 ? 20 : 24;
}

std::optional<size_t> CharacterSets::WideIndex(int selection, uint8_t high, uint8_t low) {
  const size_t glyphs = WideSize(selection) == 24 ? 7280 : 8640;
  size_t index = 0;
  if (selection == 1 || selection == 3) {
    if (high < 0xE0) return std::nullopt;
    // For example, selection 1 with high E1 and low 05 gives 1 x 256 + 5 = 261.
    index = size_t{high - 0xE0u} * 256 + low;
  } else if (selection == 2 || selection == 4) {
    if (high < 0xA0 || low < 0xA0) return std::nullopt;
    // For example, selection 2 with high A1 and low A2 gives 1 x 96 + 2 = 98.
    index = size_t{high - 0xA0u} * 96 + (low - 0xA0u);
  } else {
    return std::nullopt;
  }
  // The byte ranges allow more codes than the set holds, so higher numbers are rejected here too.
  if (index >= glyphs) return std::nullopt;
  return index;
}

Bitmap CharacterSets::Wide(int selection, uint8_t high, uint8_t low) {
  const int size = WideSize(selection);
  const std::optional<size_t> index = WideIndex(selection, high, low);
  // A code outside the set gives a blank cell of the full size rather than nothing.
  if (!index) return Bitmap(size, size);
  if (WideSetInFlash()) {
    const size_t slot = kWideRowBytes * static_cast<size_t>(size);
    const auto set =
        flash_.Image().subspan(kWideFirstSector * kSectorSize, kWideSectors * kSectorSize);
    return Bitmap::FromRows(size, size, kWideRowBytes, set.subspan(*index * slot, slot));
  }
  Bitmap cell(size, size);
  const std::span<const uint8_t> glyph = BuiltinWideGlyph(selection, *index);
  if (!glyph.empty()) {
    // The 16 x 16 built-in glyph is centred with 4 blank dots at each side in a 24 cell, or 2 in a
    // 20 cell.
    const int offset = (size - kBuiltinWideSize) / 2;
    cell.Draw(Bitmap::FromRows(kBuiltinWideSize, kBuiltinWideSize, 2, glyph), offset, offset);
  }
  return cell;
}

void CharacterSets::Define(bool large, uint8_t first, uint8_t last,
                           std::span<const uint8_t> glyphs) {
  const size_t glyph_bytes = large ? kRegisteredLarge : 16;
  const int font = large ? 1 : 0;
  // The loop counts in unsigned because a uint8_t counter would wrap after 255 and never pass last
  // = 255.
  for (unsigned code = first; code <= last; ++code) {
    const size_t at = (code - first) * glyph_bytes;
    // Stops at the first glyph the data cannot fully hold, so later codes keep their earlier
    // state.
    if (at + glyph_bytes > glyphs.size()) break;
    // Zeroing first leaves the tail of the 48-byte array blank when a 16-byte small glyph is
    // stored.
    registered_[font][code].fill(0);
    std::copy_n(glyphs.begin() + static_cast<std::ptrdiff_t>(at), glyph_bytes,
                registered_[font][code].begin());
    defined_[font][code] = true;
  }
}

void CharacterSets::Delete(bool large, uint8_t code) {
  // Only the defined flag is cleared; the bytes stay but SingleByte no longer reads them.
  defined_[large ? 1 : 0][code] = false;
}

void CharacterSets::Clear(bool large) {
  defined_[large ? 1 : 0].reset();
}

}  // namespace k72::vprinter
