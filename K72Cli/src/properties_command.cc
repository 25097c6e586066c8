// k72 properties show / set / get: a printer's settings, the record its documents open and close
// with, read and changed through the SDK's checked properties text.
//
//   k72 properties show "K-72 Receipt"                 # cutter=none, speed=97, ... one a line
//   k72 properties set "K-72 Receipt" cutter=full end-feed-distance=10
//   k72 properties get "K-72 Receipt" -o receipt.k72props
//   k72 properties set "K-72 Kitchen" receipt.k72props  # or - for standard input
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "K72SDK.h"
#include "K72TB.h"
#include "commands.h"
#include "output.h"
#include "settings_fields.h"

namespace k72::cli {
namespace {

// The SDK's buffer holds K72_PROPERTIES_SIZE bytes including a trailing NUL; the visible text is
// one shorter, which is the length ReadText demands from a file.
constexpr int kTextLength = K72_PROPERTIES_SIZE - 1;  // without its NUL
constexpr const char *kHexDigits = "0123456789ABCDEF";

// The SDK answers -2 for a printer it does not know, and any result other than the full size
// counts as a failed read; the buffer is then cut back to drop the NUL.
std::string PropertiesText(const std::string &printer) {
  std::string text(K72_PROPERTIES_SIZE, '\0');
  const int result = K72Sdk_PmGetProperties(printer.c_str(), text.data(), K72_PROPERTIES_SIZE);
  if (result == -2) throw CommandError(Quote(printer) + " is not a K-72 printer of this machine");
  if (result != K72_PROPERTIES_SIZE)
    throw CommandError("the settings of " + Quote(printer) + " cannot be read");
  text.resize(kTextLength);
  return text;
}

void StoreText(const std::string &printer, const std::string &text) {
  // Indexed by the negated result: codes -1 to -6 map to entries 1 to 6; entry 0 is unused because
  // 0 means success.
  static const char *const kReasons[] = {
      "",
      "the text has the wrong length",
      "the text holds a character that is not 0-9 or A-F",
      "the text does not end where it should",
      "the check value does not match the settings (the text was changed)",
      "not a K-72 printer of this machine",
      "the settings cannot be stored"};
  const int result = K72Sdk_PmSetProperties(printer.c_str(), text.c_str(), K72_PROPERTIES_SIZE);
  // The range test keeps kReasons[-result] in bounds; any other nonzero code gets the generic
  // message.
  if (result < 0 && result >= -6) throw CommandError(Quote(printer) + ": " + kReasons[-result]);
  if (result != 0) throw CommandError(Quote(printer) + ": the settings were not stored");
}

// Reads two hex digits per record byte, high digit first, and ignores the check digits after them;
// digit maps only 0-9 and uppercase A-F, which is what PropertiesText returns.
K72PrinterSettings Decode(const std::string &text) {
  K72PrinterSettings record{};
  auto *bytes = reinterpret_cast<uint8_t *>(&record);
  auto digit = [](char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10); };
  for (size_t i = 0; i < sizeof record; ++i)
    bytes[i] = static_cast<uint8_t>(digit(text[2 * i]) << 4 | digit(text[2 * i + 1]));
  return record;
}

// The record as a properties text: its bytes in hex and the CRC-16, low byte first.
std::string Encode(const K72PrinterSettings &record) {
  const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
  std::string text;
  auto put = [&](uint8_t byte) {
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0x0F];
  };
  for (size_t i = 0; i < sizeof record; ++i) put(bytes[i]);
  // For a CRC of 0x1A2B the text ends in "2B1A".
  const uint16_t crc = K72Tb_CsmCalcCrc16Bit(0, bytes, 0, sizeof record);
  put(static_cast<uint8_t>(crc & 0xFF));
  put(static_cast<uint8_t>(crc >> 8));
  return text;
}

// Both forms list the fields in SettingFields order.
void Show(const std::string &printer, bool json) {
  RequireMachine();
  const K72PrinterSettings record = Decode(PropertiesText(printer));
  if (json) {
    JsonOut out;
    out.BeginObject().Field("printer", printer).Key("settings").BeginObject();
    for (const SettingField &field : SettingFields())
      out.Field(field.key, SettingValue(record, field));
    out.EndObject().EndObject().Print();
    return;
  }
  for (const SettingField &field : SettingFields())
    std::printf("%s=%s\n", field.key, Printable(SettingValue(record, field)).c_str());
}

// Trailing newlines are stripped, so a file written by Get (which adds '\n') or one ending in CRLF
// reads back at exactly kTextLength; digits and the check value are left for the SDK to test when
// StoreText runs.
std::string ReadText(const std::string &input) {
  std::string text;
  if (input == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::ifstream in(input, std::ios::binary);
    if (!in) throw CommandError("cannot read '" + Printable(input) + "'");
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::string name = input == "-" ? "standard input" : "'" + Printable(input) + "'";
  if (text.size() != static_cast<size_t>(kTextLength))
    throw UsageError(name + " holds " + std::to_string(text.size()) +
                     " characters; a properties text has " + std::to_string(kTextLength));
  return text;
}

void SetPairs(const std::string &printer, const std::vector<std::string> &pairs) {
  // Every pair is checked before the printer's record is touched: a fault stores nothing.
  struct Change {
    const SettingField *field;
    std::string value;
  };
  std::vector<Change> changes;
  for (const std::string &pair : pairs) {
    const size_t equals = pair.find('=');
    if (equals == std::string::npos || equals == 0)
      throw UsageError("expected KEY=VALUE, not '" + Printable(pair) + "'");
    const std::string key = pair.substr(0, equals);
    // Unknown keys are refused before RequireMachine, so a misspelt key fails even when the
    // machine is not available.
    const SettingField *field = FindSetting(key);
    if (field == nullptr)
      throw UsageError("unknown setting '" + Printable(key) + "' (known: " + SettingKeys() + ")");
    changes.push_back({field, pair.substr(equals + 1)});
  }
  RequireMachine();
  // The record as read is kept so that each line can report the value it replaced.
  const K72PrinterSettings before = Decode(PropertiesText(printer));
  K72PrinterSettings record = before;
  for (const Change &change : changes) {
    std::string error;
    // Changes apply in order to the copy, so a key given twice ends with its last value; the first
    // bad value throws before StoreText runs.
    if (!SetSetting(&record, *change.field, change.value, &error)) throw UsageError(error);
  }
  // Encode computes a fresh check value, so the SDK's match test accepts the changed record.
  StoreText(printer, Encode(record));
  for (const Change &change : changes) {
    const std::string was = SettingValue(before, *change.field);
    const std::string now = SettingValue(record, *change.field);
    // Prints, for example, "cutter=full (was none)" or "speed=97 (unchanged)".
    std::printf("%s=%s%s\n", change.field->key, Printable(now).c_str(),
                was == now ? " (unchanged)" : (" (was " + Printable(was) + ")").c_str());
  }
}

// Picks the form from the arguments: all with '=' are pairs; a single bare known key such as
// "cutter" gets a hint; otherwise exactly one argument is taken as a file, so "cutter=full
// receipt.k72props" is refused.
void Set(const std::string &printer, const std::vector<std::string> &arguments) {
  size_t pairs = 0;
  for (const std::string &argument : arguments) pairs += argument.find('=') != std::string::npos;
  if (pairs == arguments.size()) return SetPairs(printer, arguments);
  if (arguments.size() == 1 && FindSetting(arguments.front()) != nullptr)
    throw UsageError("expected " + arguments.front() + "=VALUE");
  if (arguments.size() != 1)
    throw UsageError(
        "give KEY=VALUE pairs, or one file (- for standard input) holding a "
        "properties text");
  // The file's text is stored as it is; the SDK's codes in StoreText report a bad length, bad
  // digits or a mismatched check value.
  const std::string text = ReadText(arguments.front());
  RequireMachine();
  StoreText(printer, text);
  std::printf("stored the settings of %s on %s\n",
              arguments.front() == "-" ? "standard input" : Printable(arguments.front()).c_str(),
              Printable(printer).c_str());
}

// Without -o, or with "-", the text goes to standard output; a file gets a trailing newline that
// ReadText strips again.
void Get(const std::string &printer, const std::string &output) {
  RequireMachine();
  const std::string text = PropertiesText(printer);
  if (output.empty() || output == "-") {
    std::printf("%s\n", text.c_str());
    return;
  }
  std::ofstream out(output, std::ios::binary);
  out << text << '\n';
  // The flush reports any write failure, including a file that could not be opened.
  if (!out.flush()) throw CommandError("cannot write '" + Printable(output) + "'");
  std::printf("saved the settings of %s to %s\n", Printable(printer).c_str(),
              Printable(output).c_str());
}

std::string KeysHelp() {
  std::string help = "Settings:\n";
  // Each key is padded to 22 columns, and a range is shown only when min and max differ.
  for (const SettingField &field : SettingFields())
    help += "  " + std::string(field.key) + std::string(22 - std::strlen(field.key), ' ') +
            field.meaning +
            (field.min != field.max
                 ? " (" + std::to_string(field.min) + " to " + std::to_string(field.max) + ")"
                 : "") +
            "\n";
  return help;
}

}  // namespace

void AddPropertiesCommands(CLI::App &app) {
  CLI::App *properties = app.add_subcommand(
      "properties", "Read and change a printer's settings: what its documents open and close with");
  properties->require_subcommand(1);
  // printer and json are shared by the show, set and get subcommands; require_subcommand(1) means
  // only one of them runs, and shared ownership keeps them alive for the callbacks.
  auto printer = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);

  CLI::App *show = properties->add_subcommand("show", "The settings as key=value lines");
  show->add_option("PRINTER", *printer, "A K-72 printer")->required();
  show->add_flag("--json", *json, "Answer as JSON");
  show->footer(KeysHelp());
  show->callback([=] { Show(*printer, *json); });

  CLI::App *set = properties->add_subcommand(
      "set", "Change settings (KEY=VALUE...), or store a text saved by 'properties get'");
  auto arguments = std::make_shared<std::vector<std::string>>();
  set->add_option("PRINTER", *printer, "A K-72 printer")->required();
  set->add_option("SETTINGS", *arguments, "KEY=VALUE pairs, or FILE (- reads standard input)")
      ->required();
  set->footer(KeysHelp());
  set->callback([=] { Set(*printer, *arguments); });

  CLI::App *get =
      properties->add_subcommand("get", "The settings as a checked text, to copy or restore");
  auto file = std::make_shared<std::string>();
  get->add_option("PRINTER", *printer, "A K-72 printer")->required();
  get->add_option("-o,--output", *file, "Write the text to FILE instead of standard output");
  get->callback([=] { Get(*printer, *file); });
}

}  // namespace k72::cli
