// The user commands: defaults, stored form, the application profile section.
#include "user_commands.h"

#include "profile_values.h"

namespace k72::printterminal {
namespace {

// index is the grid position. Indexes without a row (11 to 13, 16 to 23) get an empty default.
struct DefaultRow {
  int index;
  const char *buttonText;
  const char *command;
};

// The backslash-n at the end of the texts is the coded notation's line feed (two characters).
constexpr DefaultRow kDefaults[] = {
    {0, "Line Feed", "[0a]"},
    {1, "Form Feed", "[0c]"},
    {2, "Print Info", "[1B CD 00 FF]"},
    {3, "Inquire Status", "[1D 61 16]"},
    {4, "Font 08x16 Sample", "[1b 21 00] \">>> 08X16 FONT <<<\"\\n"},
    {5, "Font 12x24 Sample", "[1b 21 01] \">>> 12X24 FONT <<<\"\\n"},
    {6, "Font 16x16 Sample", "[1b 21 02] \">>> 16X16 FONT <<<\"\\n"},
    {7, "Font 24x24 Sample", "[1b 21 03] \">>> 24X24 FONT <<<\"\\n"},
    {8, "Inquire Status", "[1d 61 02] \">>> STATUS <<<\"\\n"},
    {9, "Inquire Auto-Status", "[1d 61 16] \">>> AUTO STATUS <<<\"\\n"},
    {10, "Inquire Firware Version", "[1d 61 01] \">>> FIRMWARE VERSION <<<\"\\n"},
    {14, "Initiate Partional Cut", "[1b CD 04 e8 01 01 01 FF] \">>> PARTIONAL CUT <<<\"\\n"},
    {15, "Initiate Full Cut", "[1b CD 04 e8 00 01 01 FF] \">>> FULL CUT <<<\"\\n"},
};

}  // namespace

// Only spaces and tabs count as blanks. For example, " \t[0a] " becomes "[0a]", while other
// whitespace stays.
std::string TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

UserCommand DefaultUserCommand(int index) {
  // Returns the first row whose index matches.
  for (const DefaultRow &row : kDefaults)
    if (row.index == index) return {row.buttonText, row.command};
  return {};
}

std::string CommandKey(int index) {
  return "Command " + std::to_string(index);
}

// Nothing is trimmed here; ParseStoredCommand trims on reading, so blanks at either end do not
// survive a store and load.
std::string StoredForm(const UserCommand &command) {
  return command.buttonText + kStoredSeparator + command.command;
}

UserCommand ParseStoredCommand(std::string_view stored) {
  UserCommand entry;
  // For example, "Cut", then F7, then " [0c]" reads as button text "Cut" and command "[0c]".
  const size_t at = stored.find(kStoredSeparator);
  if (at == std::string_view::npos) return entry;
  if (at > 0) entry.buttonText = TrimBlanks(stored.substr(0, at));
  // Guards a separator at the very end, which leaves the command empty.
  if (at + 1 < stored.size()) entry.command = TrimBlanks(stored.substr(at + 1));
  return entry;
}

UserCommandList LoadUserCommands(const std::filesystem::path &profile) {
  UserCommandList list{};
  for (int i = 0; i < kCommandCount; ++i) {
    // Only an empty stored value takes the default. An emptied entry is stored as the lone
    // separator, so it reads back as empty rather than as its default.
    const std::string stored = ReadValue(profile, kUserCommandsSection, CommandKey(i));
    list[static_cast<size_t>(i)] =
        stored.empty() ? DefaultUserCommand(i) : ParseStoredCommand(stored);
  }
  return list;
}

std::vector<std::string> WriteUserCommands(const std::filesystem::path &file,
                                           const UserCommandList &list) {
  std::vector<std::string> problems;
  // Every index is written even after an earlier failure, and each failure adds one problem.
  for (int i = 0; i < kCommandCount; ++i) {
    std::string problem;
    WriteExactValue(file, kUserCommandsSection, CommandKey(i),
                    StoredForm(list[static_cast<size_t>(i)]), &problem);
    if (!problem.empty()) problems.push_back(problem);
  }
  return problems;
}

}  // namespace k72::printterminal
