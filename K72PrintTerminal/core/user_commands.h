// The print terminal's 24 user commands: the default table, the stored form (button text, the
// byte F7, command) and the application profile section "User Defined Commands".
//
//   UserCommandList list = LoadUserCommands(profile);   // defaults for empty stored values
//   list[11] = {"Cut", "[1b CD 04 e8 00 01 01 FF]"};
//   std::vector<std::string> problems = WriteUserCommands(profile, list);
//   UserCommand read = ParseStoredCommand(StoredForm(list[11]));   // the same entry again
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace k72::printterminal {

inline constexpr int kCommandCount = 24;
inline constexpr char kStoredSeparator = '\xF7';
inline constexpr char kUserCommandsSection[] = "User Defined Commands";

struct UserCommand {
  std::string buttonText;  // the grid button's caption
  std::string command;     // coded command text
  bool operator==(const UserCommand &) const = default;
};

using UserCommandList = std::array<UserCommand, kCommandCount>;

// Blanks and tabs removed at both ends.
std::string TrimBlanks(std::string_view text);

// The built-in command of index (empty for the indexes without one).
UserCommand DefaultUserCommand(int index);

// "Command %d" for index.
std::string CommandKey(int index);

// The stored form: buttonText, F7, command.
std::string StoredForm(const UserCommand &command);
// Reads a stored value: no F7 leaves the entry empty; else the text before the first F7 is the
// button text, the rest the command, both trimmed.
UserCommand ParseStoredCommand(std::string_view stored);

// Reads the 24 entries from the application profile; an empty stored value takes the index's
// default.
UserCommandList LoadUserCommands(const std::filesystem::path &profile);
// Writes all 24 entries; returns what could not be stored (empty when everything was).
std::vector<std::string> WriteUserCommands(const std::filesystem::path &file,
                                           const UserCommandList &list);

}  // namespace k72::printterminal
