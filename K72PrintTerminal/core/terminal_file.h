// Terminal files (.K72Pt): the 24 user commands in section "User Defined Commands" (all keys
// written, an empty entry as the F7 byte alone) and the command history in "Command Lines"
// (deleted, then one key per line), in the initialization-file format; other sections and keys
// of the file stay as they were.
//
//   std::vector<std::string> problems = SaveTerminalFile(path, commands, history.lines());
//   TerminalFileContents read;
//   std::string why;
//   if (LoadTerminalFile(path, &read, &why)) { commands = read.commands; ... } else show(why);
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "user_commands.h"

namespace k72::printterminal {

struct TerminalFileContents {
  UserCommandList commands{};        // entries without a key stay empty (no defaults)
  std::vector<std::string> history;  // the non-empty lines of keys 0 to 49, in order
};

// Writes the file; returns what could not be stored or will not read back whole (empty: all
// well).
std::vector<std::string> SaveTerminalFile(const std::filesystem::path &path,
                                          const UserCommandList &commands,
                                          const std::vector<std::string> &history);

// Reads the file. False with *why, and *contents untouched, when the file cannot be read, is
// not text, or holds neither of the two sections.
bool LoadTerminalFile(const std::filesystem::path &path, TerminalFileContents *contents,
                      std::string *why);

// path with the extension "K72Pt" added when it has none.
std::string WithTerminalExtension(const std::string &path);

}  // namespace k72::printterminal
