// The settings record of a K-72 printer ("K72-SETTINGS", K72PrinterSettings in K72TB.h) as
// key=value pairs a person can read and change: what documents open and close with (cutter,
// feeds, speed, quality, energy correction, the four escape-command texts).
//
//   K72PrinterSettings record = ...;
//   for (const SettingField &field : SettingFields()) puts(FormatSetting(record, field).c_str());
//   std::string error;
//   if (!ApplySetting(&record, "cutter=full", &error)) ...   // error: one line naming the cause
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "K72TB.h"

namespace k72::cli {

struct SettingField {
  const char *key;
  const char *meaning;  // for the help and the error messages
  enum class Kind { kSwitch, kInteger, kCutter, kSpeedMode, kEscapeText } kind;
  int min;  // kInteger: the range a value is accepted in
  int max;
};

// Every key, in the order 'properties show' lists them.
std::span<const SettingField> SettingFields();
const SettingField *FindSetting(std::string_view key);
// "key1, key2, ..." for a message.
std::string SettingKeys();

// The field's value in the record as show writes it ("full", "on", "-10", an escape text).
std::string SettingValue(const K72PrinterSettings &record, const SettingField &field);
// Sets one field from its text. False with a one-line reason in *error ("speed takes 0 to 255,
// not 300"); the record is then unchanged.
bool SetSetting(K72PrinterSettings *record, const SettingField &field, std::string_view value,
                std::string *error);

}  // namespace k72::cli
