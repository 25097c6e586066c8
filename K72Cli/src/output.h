// How k72 writes results: JSON for scripts (--json) and plain text that carries terminal escapes
// only when standard output is a terminal.
//
//   JsonOut json;
//   json.BeginObject().Field("printer", name).Field("ready", false).Key("faults").BeginArray();
//   json.String("cover open").EndArray().EndObject();
//   std::puts(json.text().c_str());      // {"printer":"K-72 Receipt","ready":false,...}
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace k72::cli {

// True when standard output is a terminal (escapes and refreshing screens are allowed).
bool StdoutIsTerminal();

// Builds one JSON text. Texts are 8-bit: bytes 80-FF are written as \u0080-\u00FF, so the
// result is always valid UTF-8. Commas are placed by the writer.
class JsonOut {
 public:
  JsonOut &BeginObject();
  JsonOut &EndObject();
  JsonOut &BeginArray();
  JsonOut &EndArray();
  JsonOut &Key(std::string_view key);
  JsonOut &String(std::string_view value);
  JsonOut &Number(int64_t value);
  JsonOut &Bool(bool value);
  JsonOut &Null();
  JsonOut &Field(std::string_view key, std::string_view value) { return Key(key).String(value); }
  JsonOut &Field(std::string_view key, const char *value) { return Key(key).String(value); }
  JsonOut &Field(std::string_view key, const std::string &value) { return Key(key).String(value); }
  JsonOut &Field(std::string_view key, int64_t value) { return Key(key).Number(value); }
  JsonOut &Field(std::string_view key, uint32_t value) { return Key(key).Number(value); }
  JsonOut &Field(std::string_view key, int32_t value) { return Key(key).Number(value); }
  JsonOut &Field(std::string_view key, bool value) { return Key(key).Bool(value); }
  JsonOut &Strings(std::string_view key, const std::vector<std::string> &values);

  const std::string &text() const { return text_; }
  // Writes the text and a line feed to standard output.
  void Print() const;

 private:
  void BeforeValue();
  std::string text_;
  std::vector<bool> first_;  // per open object or array: no element written yet
  bool after_key_ = false;
};

// Prints rows as left-aligned columns separated by two blanks; the last column is not padded.
void PrintColumns(const std::vector<std::vector<std::string>> &rows);

}  // namespace k72::cli
