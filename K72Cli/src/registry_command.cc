// k72 registry dump [KEY]: the machine registry as text, one block per key, deepest last.
//
//   $ k72 registry dump 'HKLM\System\CurrentControlSet\Control\Print\Printers'
//   [HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Print\Printers\K-72 Receipt]
//   "Name"="K-72 Receipt"
//   "Status"=dword:00000000
//   [HKEY_LOCAL_MACHINE\...\K-72 Receipt\PrinterDriverData\K72-DRIVER]
//   "K72-STATUS"=hex:a4,00,00,00,04,...
//
// KEY starts with HKEY_LOCAL_MACHINE (HKLM) or HKEY_CURRENT_USER (HKCU); without one it is a
// path below HKEY_LOCAL_MACHINE. Without KEY both roots are dumped.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/registry.h"
#include "commands.h"

namespace k72::cli {
namespace {

namespace kp = k72::platform;

// A string value's text with \ and " escaped and bytes outside printable ASCII as \xNN.
std::string Escaped(const std::vector<uint8_t> &data) {
  // One trailing NUL is dropped as the string's end, while inner NULs show as \x00; for example,
  // the bytes a, ", 0x01 and 0 give a\"\x01.
  std::string text;
  size_t end = data.size();
  if (end > 0 && data[end - 1] == 0) --end;
  for (size_t i = 0; i < end; ++i) {
    const uint8_t b = data[i];
    if (b == '\\' || b == '"') {
      text += '\\';
      text += static_cast<char>(b);
    } else if (b >= 0x20 && b < 0x7F) {
      text += static_cast<char>(b);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      text += hex;
    }
  }
  return text;
}

// A key path as shown in its [header]: backslashes stay separators, bytes outside printable
// ASCII appear as \xNN.
std::string ShownPath(const std::string &path) {
  // Unlike Escaped, backslashes and quotes are kept as they are.
  std::string text;
  for (char c : path) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      text += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      text += hex;
    }
  }
  return text;
}

// "hex:" bytes, wrapped like the original platform's export files.
std::string HexBytes(const std::string &prefix, const std::vector<uint8_t> &data) {
  // The column starts at the prefix length; once a comma takes it past 76, the line continues with
  // a backslash, a newline and two spaces, and the column resets to 2. The last byte has no comma
  // after it.
  std::string text = prefix;
  size_t column = text.size();
  for (size_t i = 0; i < data.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    text += byte;
    column += 2;
    if (i + 1 < data.size()) {
      text += ',';
      ++column;
      if (column > 76) {
        text += "\\\n  ";
        column = 2;
      }
    }
  }
  return text;
}

std::string ValueLine(const std::string &name, const kp::RegistryValue &value) {
  // An empty name is the key's default value, written as @.
  std::string line = name.empty() ? "@=" : "\"" + Escaped({name.begin(), name.end()}) + "\"=";
  if (value.type == kp::kRegString) return line + "\"" + Escaped(value.data) + "\"";
  // A dword whose data is not four bytes falls through to the hex(4) form.
  if (value.type == kp::kRegDword && value.data.size() == 4) {
    char number[16];
    std::snprintf(number, sizeof number, "dword:%08x", *value.AsDword());
    return line + number;
  }
  if (value.type == kp::kRegBinary) return HexBytes(line + "hex:", value.data);
  // Any other type shows its number, for example hex(7):.
  return HexBytes(line + "hex(" + std::to_string(value.type) + "):", value.data);
}

// Prints the key's header and values, a blank line, then each subkey recursively, so a parent
// always comes before its children. Enumeration runs until a nonzero code, and any code other than
// no-more-items is an error.
void Dump(kp::Registry &reg, kp::RegistryKey key, const std::string &path) {
  std::printf("[%s]\n", ShownPath(path).c_str());
  std::string name;
  kp::RegistryValue value;
  uint32_t code;
  for (uint32_t i = 0; (code = reg.EnumValue(key, i, &name, &value)) == 0; ++i)
    std::printf("%s\n", ValueLine(name, value).c_str());
  if (code != kp::kErrorNoMoreItems)
    throw CommandError("cannot read " + ShownPath(path) + ": " + DescribeError(code));
  std::printf("\n");
  std::vector<std::string> children;
  // Every child name is collected before any child is dumped.
  for (uint32_t i = 0; (code = reg.EnumKey(key, i, &name)) == 0; ++i) children.push_back(name);
  if (code != kp::kErrorNoMoreItems)
    throw CommandError("cannot read " + ShownPath(path) + ": " + DescribeError(code));
  for (const std::string &child : children) {
    kp::RegistryKey sub;
    // A subkey that cannot be opened is skipped without a message.
    if (reg.OpenKey(key, child, &sub) == 0) Dump(reg, sub, path + "\\" + child);
  }
}

// Splits "HKLM\a\b" into its root and the path below it.
kp::RegistryKey RootOf(std::string *path) {
  // The first path component, folded by FoldRegistryName, is matched against the full and short
  // root names; on a match it is removed with its backslash. "HKCU\Software" gives the current
  // user root with "Software", and "HKLM" alone leaves an empty path. Without a match, the whole
  // path stays below HKEY_LOCAL_MACHINE.
  const std::pair<const char *, kp::RegistryKey> roots[] = {
      {"HKEY_LOCAL_MACHINE", kp::kHkeyLocalMachine},
      {"HKLM", kp::kHkeyLocalMachine},
      {"HKEY_CURRENT_USER", kp::kHkeyCurrentUser},
      {"HKCU", kp::kHkeyCurrentUser}};
  const std::string first = path->substr(0, path->find('\\'));
  for (const auto &[name, key] : roots) {
    if (kp::FoldRegistryName(first) == name) {
      *path = first.size() < path->size() ? path->substr(first.size() + 1) : "";
      return key;
    }
  }
  return kp::kHkeyLocalMachine;
}

void DumpCommand(const std::string &argument) {
  RequireMachine();
  std::shared_ptr<kp::Registry> reg = kp::Registry::ForMachine();
  if (!reg) throw CommandError("cannot use the machine: " + DescribeError(kp::LastError()));
  std::vector<std::pair<kp::RegistryKey, std::string>> starts;
  if (argument.empty()) {
    // Without an argument, both roots are dumped from their top.
    starts = {{kp::kHkeyLocalMachine, ""}, {kp::kHkeyCurrentUser, ""}};
  } else {
    std::string path = argument;
    while (!path.empty() && path.back() == '\\') path.pop_back();
    const kp::RegistryKey root = RootOf(&path);
    starts = {{root, path}};
  }
  for (const auto &[root, path] : starts) {
    kp::RegistryKey key;
    const uint32_t code = reg->OpenKey(root, path, &key);
    // Not-found and invalid-parameter both read as no such key and quote the argument as typed.
    if (code == kp::kErrorFileNotFound || code == kp::kErrorInvalidParameter)
      throw CommandError("no registry key '" + Printable(argument) + "'");
    if (code != 0) throw CommandError("cannot read the registry: " + DescribeError(code));
    std::string full;
    // Headers use the full path KeyPath reports for the opened key, not the text typed.
    if (uint32_t failed = reg->KeyPath(key, &full))
      throw CommandError("cannot read the registry: " + DescribeError(failed));
    Dump(*reg, key, full);
  }
}

}  // namespace

void AddRegistryCommands(CLI::App &app) {
  CLI::App *registry = app.add_subcommand("registry", "Look into the machine registry");
  registry->require_subcommand(1);
  CLI::App *dump = registry->add_subcommand("dump", "Print a key with its values and subkeys");
  auto key = std::make_shared<std::string>();
  dump->add_option("KEY", *key,
                   "The key, such as 'HKLM\\System\\CurrentControlSet\\Control\\Print' "
                   "(default: everything)");
  dump->callback([key] { DumpCommand(*key); });
}

}  // namespace k72::cli
