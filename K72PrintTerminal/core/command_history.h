// The command line's history, newest first: SEND's update (an exact duplicate moves to the
// top, at most 50 lines), loading's append, and the profile section "Command Lines".
//
//   CommandHistory history;
//   history.Load(profile);             // keys "Command 0" .. "Command 49", empty ones skipped
//   history.AddSent("[1d 61 02]");     // at the top, trimmed to 50
//   std::vector<std::string> problems = history.Store(profile);   // section rewritten
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace k72::printterminal {

inline constexpr size_t kHistoryLimit = 50;
inline constexpr char kHistorySection[] = "Command Lines";

class CommandHistory {
 public:
  const std::vector<std::string> &lines() const { return lines_; }

  // A line sent with SEND: the first equal line (case-sensitive) is removed, the line inserted
  // at the top, and lines removed from the end while there are more than 50.
  void AddSent(const std::string &line);
  // Appends a loaded line at the end; nothing is compared or trimmed.
  void Append(const std::string &line) { lines_.push_back(line); }
  void Clear() { lines_.clear(); }

  // Emptied, then filled from keys "Command 0" to "Command 49" of file's "Command Lines",
  // skipping empty values.
  void Load(const std::filesystem::path &file);
  // Appends the non-empty values of keys 0 to 49 of file's "Command Lines".
  void AppendFrom(const std::filesystem::path &file);
  // Deletes the section and writes one key per line from "Command 0"; returns the problems.
  std::vector<std::string> Store(const std::filesystem::path &file) const;

 private:
  std::vector<std::string> lines_;
};

}  // namespace k72::printterminal
