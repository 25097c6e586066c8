// The command line's history and its profile section.
#include "command_history.h"

#include <algorithm>

#include "profile_values.h"
#include "user_commands.h"

namespace k72::printterminal {

// For example, with the history `[a, b, c]`, sending `b` gives `[b, a, c]`. Only the first equal
// line is removed, so duplicates added through `Append` can remain.
void CommandHistory::AddSent(const std::string &line) {
  const auto same = std::find(lines_.begin(), lines_.end(), line);
  if (same != lines_.end()) lines_.erase(same);
  lines_.insert(lines_.begin(), line);
  while (lines_.size() > kHistoryLimit) lines_.pop_back();
}

void CommandHistory::Load(const std::filesystem::path &file) {
  lines_.clear();
  AppendFrom(file);
}

void CommandHistory::AppendFrom(const std::filesystem::path &file) {
  // Every key from 0 to 49 is read whatever the current size, and nothing here trims, so appending
  // to a non-empty history can exceed the limit.
  for (size_t i = 0; i < kHistoryLimit; ++i) {
    std::string line = ReadValue(file, kHistorySection, CommandKey(static_cast<int>(i)));
    if (!line.empty()) lines_.push_back(std::move(line));
  }
}

std::vector<std::string> CommandHistory::Store(const std::filesystem::path &file) const {
  std::vector<std::string> problems;
  std::string problem;
  // If deleting the section fails, that single problem is returned and no keys are written.
  if (!DeleteSection(file, kHistorySection, &problem)) return {problem};
  for (size_t i = 0; i < lines_.size(); ++i) {
    // The problem text is reset for each key, so each failure is reported once and writing
    // continues past it.
    problem.clear();
    WriteExactValue(file, kHistorySection, CommandKey(static_cast<int>(i)), lines_[i], &problem);
    if (!problem.empty()) problems.push_back(problem);
  }
  return problems;
}

}  // namespace k72::printterminal
