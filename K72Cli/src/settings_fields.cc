/*
 * Turns the printer settings record into named text fields and back. The kFields table is the only
 * list of keys, and listing, lookup and the key list all walk it in order. SettingValue and
 * SetSetting switch on a field's Kind. For integer and escape-text fields they then pick the
 * record member by comparing the key, so a new key needs both a table row and a matching key test.
 * SetSetting checks the whole text before it writes anything, so on a false return the record is
 * untouched. Escape texts live in fixed-size character arrays that are zero-padded on every write.
 */
#include "settings_fields.h"

#include <charconv>
#include <cstring>

namespace k72::cli {
namespace {

using Kind = SettingField::Kind;

// A feed distance n goes out as n x 8 units, at most 255: 31 is the farthest that still differs.
constexpr SettingField kFields[] = {
    {"cutter", "the cut at document start: none, partial or full", Kind::kCutter, 0, 2},
    {"start-feed", "feed the paper at document start: on or off", Kind::kSwitch, 0, 1},
    {"start-feed-distance", "the feed at document start, negative backwards", Kind::kInteger, -31,
     31},
    {"end-feed", "feed the paper at document end: on or off", Kind::kSwitch, 0, 1},
    {"end-feed-distance", "the feed at document end, negative backwards", Kind::kInteger, -31, 31},
    {"speed-mode", "which speed is sent: normal (speed) or extended (extended-speed)",
     Kind::kSpeedMode, 0, 1},
    {"speed", "the print speed sent in normal speed mode", Kind::kInteger, 0, 255},
    {"extended-speed", "the print speed sent in extended speed mode", Kind::kInteger, 0, 255},
    {"quality", "the print quality: 0 or 1", Kind::kInteger, 0, 1},
    {"energy-correction", "the impression energy correction", Kind::kInteger, 0, 255},
    {"start-escape-first", "command text sent first at document start", Kind::kEscapeText, 0, 0},
    {"start-escape-last", "command text sent last at document start", Kind::kEscapeText, 0, 0},
    {"end-escape-first", "command text sent first at document end", Kind::kEscapeText, 0, 0},
    {"end-escape-last", "command text sent last at document end", Kind::kEscapeText, 0, 0},
};

// The position of a word is its cutterMode value: none 0, partial 1, full 2. SettingValue indexes
// this array directly for modes up to 2, and SetSetting maps a word back to its mode with
// WordIndex.
constexpr const char *kCutterWords[] = {"none", "partial", "full"};

// Anything other than the first three keys falls through to endEscapeLast, so only kEscapeText
// keys may be passed in.
char *EscapeText(K72PrinterSettings *record, std::string_view key) {
  if (key == "start-escape-first") return record->startEscapeFirst;
  if (key == "start-escape-last") return record->startEscapeLast;
  if (key == "end-escape-first") return record->endEscapeFirst;
  return record->endEscapeLast;
}

// Reads at most K72TB_ESCAPE_TEXT_SIZE bytes, so an array filled to the end with no zero still
// gives a bounded string.
std::string TextOf(const char *field) {
  return std::string(field, strnlen(field, K72TB_ESCAPE_TEXT_SIZE));
}

// Accepts one optional leading plus, which from_chars does not take; a minus is left to
// from_chars. Trailing characters, an empty text or a value outside int all fail: "+12" gives 12,
// while "12a" and "+" fail.
bool ParseInteger(std::string_view text, int *value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Index of value among words, or -1.
template <size_t N>
int WordIndex(std::string_view value, const char *const (&words)[N]) {
  // The comparison is exact and case-sensitive, so "Full" is not found.
  for (size_t i = 0; i < N; ++i)
    if (value == words[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::span<const SettingField> SettingFields() {
  return kFields;
}

// Linear search over the static table; the returned pointer stays valid for the whole program, and
// nullptr means the key is unknown.
const SettingField *FindSetting(std::string_view key) {
  for (const SettingField &field : kFields)
    if (key == field.key) return &field;
  return nullptr;
}

// Table order, e.g. "cutter, start-feed, start-feed-distance, ...".
std::string SettingKeys() {
  std::string keys;
  for (const SettingField &field : kFields)
    keys += (keys.empty() ? "" : ", ") + std::string(field.key);
  return keys;
}

std::string SettingValue(const K72PrinterSettings &record, const SettingField &field) {
  const std::string_view key = field.key;
  switch (field.kind) {
    case Kind::kCutter:
      // A mode above 2 is shown as its number, e.g. 5 reads "5 (unknown: cuts full)".
      return record.cutterMode <= 2 ? kCutterWords[record.cutterMode]
                                    : std::to_string(record.cutterMode) + " (unknown: cuts full)";
    case Kind::kSwitch:
      return (key == "start-feed" ? record.startFeed : record.endFeed) ? "on" : "off";
    case Kind::kSpeedMode:
      return record.extendedSpeed ? "extended" : "normal";
    case Kind::kEscapeText:
      // The const_cast is needed only because EscapeText returns a writable pointer; here the
      // array is only read.
      return TextOf(EscapeText(const_cast<K72PrinterSettings *>(&record), key));
    case Kind::kInteger:
      break;
  }
  // Integer fields leave the switch and land here; the last fallback serves energy-correction.
  if (key == "start-feed-distance") return std::to_string(record.startFeedDistance);
  if (key == "end-feed-distance") return std::to_string(record.endFeedDistance);
  if (key == "speed") return std::to_string(record.printSpeed);
  if (key == "extended-speed") return std::to_string(record.printSpeedExtended);
  if (key == "quality") return std::to_string(record.printQuality);
  return std::to_string(record.energyCorrection);
}

bool SetSetting(K72PrinterSettings *record, const SettingField &field, std::string_view value,
                std::string *error) {
  const std::string_view key = field.key;
  const std::string name(key);
  switch (field.kind) {
    case Kind::kCutter: {
      // A word is tried first, then a number from 0 to 2, so "full" and "2" both set mode 2, while
      // "3" and "Full" fail.
      int mode = WordIndex(value, kCutterWords);
      if (mode < 0 && (!ParseInteger(value, &mode) || mode < 0 || mode > 2)) {
        *error =
            name + " takes none, partial or full (or 0 to 2), not '" + std::string(value) + "'";
        return false;
      }
      record->cutterMode = static_cast<uint16_t>(mode);
      return true;
    }
    case Kind::kSwitch:
    case Kind::kSpeedMode: {
      const bool speed = field.kind == Kind::kSpeedMode;
      constexpr const char *kSwitchWords[] = {"off", "on", "0", "1", "no", "yes"};
      constexpr const char *kSpeedWords[] = {"normal", "extended", "0", "1"};
      const int index = speed ? WordIndex(value, kSpeedWords) : WordIndex(value, kSwitchWords);
      if (index < 0) {
        *error = name + (speed ? " takes normal or extended" : " takes on or off") + ", not '" +
                 std::string(value) + "'";
        return false;
      }
      // "yes" is at index 5 and 5 % 2 = 1 gives on; "no" at index 4 gives off; "extended" at index
      // 1 gives 1.
      const uint8_t flag = index % 2;  // the words alternate off, on
      if (speed) {
        record->extendedSpeed = flag;
      } else {
        (key == "start-feed" ? record->startFeed : record->endFeed) = flag;
      }
      return true;
    }
    case Kind::kEscapeText: {
      // One byte must stay free for the terminating zero, so the text holds at most
      // K72TB_ESCAPE_TEXT_SIZE - 1 characters.
      if (value.size() >= K72TB_ESCAPE_TEXT_SIZE) {
        *error = name + " holds at most " + std::to_string(K72TB_ESCAPE_TEXT_SIZE - 1) +
                 " characters, not " + std::to_string(value.size());
        return false;
      }
      // The text is parsed only to check it; the parsed bytes are thrown away and the text is
      // stored as typed. An empty value skips the check and clears the field.
      if (!value.empty()) {
        std::string bytes(value.size(), '\0');
        uint32_t written = 0, position = 0;
        const char *reason = "";
        if (!K72Tb_LcParseEscapeCmd(value.data(), static_cast<uint32_t>(value.size()),
                                    reinterpret_cast<uint8_t *>(bytes.data()),
                                    static_cast<uint32_t>(bytes.size()), &written, &position,
                                    &reason)) {
          *error = name + ": not a command text at character " + std::to_string(position + 1) +
                   " (" + reason + ")";
          return false;
        }
      }
      char *text = EscapeText(record, key);
      // Zeroing the whole array first wipes the tail of a longer old text and leaves the
      // terminator.
      std::memset(text, 0, K72TB_ESCAPE_TEXT_SIZE);
      std::memcpy(text, value.data(), value.size());
      return true;
    }
    case Kind::kInteger:
      break;
  }
  int number = 0;
  // The bounds come from the table, e.g. speed=300 against 0 to 255 fails with "speed takes 0 to
  // 255, not '300'".
  if (!ParseInteger(value, &number) || number < field.min || number > field.max) {
    *error = name + " takes " + std::to_string(field.min) + " to " + std::to_string(field.max) +
             ", not '" + std::string(value) + "'";
    return false;
  }
  // Exactly one of these key tests matches an integer field of the table.
  if (key == "start-feed-distance") record->startFeedDistance = number;
  if (key == "end-feed-distance") record->endFeedDistance = number;
  if (key == "speed") record->printSpeed = number;
  if (key == "extended-speed") record->printSpeedExtended = number;
  if (key == "quality") record->printQuality = number;
  if (key == "energy-correction") record->energyCorrection = number;
  return true;
}

}  // namespace k72::cli
