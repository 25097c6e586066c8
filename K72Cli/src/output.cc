/*
 * Implements k72's output helpers: a terminal check on standard output, a streaming JSON writer
 * and a column printer. JsonOut appends to one string as calls are chained. first_ is a stack with
 * one flag per open object or array, and BeforeValue uses it to put a comma before every element
 * except the first. after_key_ lets the value that follows a key skip that step. Begin and End
 * calls must pair up, and each key must be followed by exactly one value.
 */
#include "output.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace k72::cli {

bool StdoutIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

// A value right after a key takes no comma and leaves the container's first flag alone, since the
// key already used it. At top level, with no container open, nothing is written.
void JsonOut::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) text_ += ',';
    first_.back() = false;
  }
}

JsonOut &JsonOut::BeginObject() {
  BeforeValue();
  text_ += '{';
  first_.push_back(true);
  return *this;
}

JsonOut &JsonOut::EndObject() {
  text_ += '}';
  first_.pop_back();
  return *this;
}

JsonOut &JsonOut::BeginArray() {
  BeforeValue();
  text_ += '[';
  first_.push_back(true);
  return *this;
}

JsonOut &JsonOut::EndArray() {
  text_ += ']';
  first_.pop_back();
  return *this;
}

JsonOut &JsonOut::Key(std::string_view key) {
  String(key);
  text_ += ':';
  after_key_ = true;
  return *this;
}

JsonOut &JsonOut::String(std::string_view value) {
  BeforeValue();
  text_ += '"';
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text_ += '\\';
      text_ += c;
    } else if (c == '\n') {
      text_ += "\\n";
    } else if (c == '\t') {
      text_ += "\\t";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
      text_ += escaped;
    } else {
      text_ += c;
    }
  }
  text_ += '"';
  return *this;
}

JsonOut &JsonOut::Number(int64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonOut &JsonOut::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

JsonOut &JsonOut::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

JsonOut &JsonOut::Strings(std::string_view key, const std::vector<std::string> &values) {
  Key(key).BeginArray();
  for (const std::string &value : values) String(value);
  return EndArray();
}

void JsonOut::Print() const {
  std::printf("%s\n", text_.c_str());
}

void PrintColumns(const std::vector<std::vector<std::string>> &rows) {
  std::vector<size_t> width;
  for (const auto &row : rows) {
    if (width.size() < row.size()) width.resize(row.size());
    // The last cell of each row is left out of the widths, so a long final cell never widens the
    // other columns.
    for (size_t i = 0; i + 1 < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  }
  for (const auto &row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // Pads to two blanks past the column's widest cell. For example, a width of 5 and the cell
      // "ab" gets 5 - 2 + 2 = 5 blanks.
      if (i + 1 < row.size()) line += std::string(width[i] - row[i].size() + 2, ' ');
    }
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace k72::cli
