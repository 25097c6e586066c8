// Terminal files: saving and loading the user commands and the history.
#include "terminal_file.h"

#include <cctype>
#include <fstream>
#include <iterator>

#include "K72Platform/profile.h"
#include "command_history.h"
#include "profile_values.h"

namespace k72::printterminal {
namespace {

namespace kp = k72::platform;

// ASCII case-insensitive equality; the unsigned char cast keeps std::tolower defined for bytes
// 80-FF.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::string WithTerminalExtension(const std::string &path) {
  // Example: "a/b" becomes "a/b.K72Pt", while "a/b.txt" and "" stay as they are.
  if (path.empty() || std::filesystem::path(path).has_extension()) return path;
  return path + ".K72Pt";
}

std::vector<std::string> SaveTerminalFile(const std::filesystem::path &path,
                                          const UserCommandList &commands,
                                          const std::vector<std::string> &history) {
  std::vector<std::string> problems = WriteUserCommands(path, commands);
  CommandHistory lines;
  for (const std::string &line : history) lines.Append(line);
  // The history is copied into a CommandHistory so it is stored in that class's layout; its
  // problems follow the commands' problems.
  for (std::string &problem : lines.Store(path)) problems.push_back(std::move(problem));
  return problems;
}

bool LoadTerminalFile(const std::filesystem::path &path, TerminalFileContents *contents,
                      std::string *why) {
  std::ifstream in(path, std::ios::binary);
  std::error_code error;
  // The error_code form keeps is_directory from throwing.
  if (!in || std::filesystem::is_directory(path, error)) {
    *why = "The file \"" + path.string() + "\" cannot be read.";
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *why = "The file \"" + path.string() + "\" cannot be read.";
    return false;
  }
  // A zero byte marks the file as binary, since a profile file holds none.
  if (bytes.find('\0') != std::string::npos) {
    *why = "The file \"" + path.string() + "\" is not a terminal file: it is not a text file.";
    return false;
  }
  bool known = false;
  for (const std::string &section : kp::ProfileSectionNames(path))
    known = known || SameName(section, kUserCommandsSection) || SameName(section, kHistorySection);
  if (!known) {
    *why = "The file \"" + path.string() + "\" is not a terminal file: it has neither a [" +
           kUserCommandsSection + "] nor a [" + kHistorySection + "] section.";
    return false;
  }
  TerminalFileContents read;
  for (int i = 0; i < kCommandCount; ++i) {
    const std::string stored = ReadValue(path, kUserCommandsSection, CommandKey(i));
    // A missing or empty key leaves the entry empty rather than taking a default.
    if (!stored.empty()) read.commands[static_cast<size_t>(i)] = ParseStoredCommand(stored);
  }
  CommandHistory history;
  history.AppendFrom(path);
  read.history = history.lines();
  *contents = std::move(read);
  return true;
}

}  // namespace k72::printterminal
