// The progress front end for a command line: phases as lines on standard error.
//
// On a terminal the running phase's line carries a live bar that is redrawn in place; elsewhere
// (a pipe, a log file) every change is one plain line and progress is shown in steps of 10.
//
//   TerminalProgress out(stderr, isatty(2));
//   K72Tb2DialogState state([&](auto &before, auto &after) { out.Show(before, after); });
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "dialog_state.h"

namespace k72::tb2 {

class TerminalProgress {
 public:
  TerminalProgress(std::FILE *out, bool live) : out_(out), live_(live) {}

  // Draws what changed between before and after.
  void Show(const DialogSnapshot &before, const DialogSnapshot &after);
  // A line of the front end's own (the Ctrl-C notice), kept clear of the live bar.
  void Note(const std::string &text);
  // Ends a live line that is still open.
  void Finish();

 private:
  void DrawLive(const DialogSnapshot &now, int phase);
  void Line(const std::string &text);

  std::FILE *out_;
  bool live_;
  bool line_open_ = false;  // a live bar line without its line end
  int spinner_ = 0;
  std::chrono::steady_clock::time_point last_draw_{};
};

// text without leading and trailing line breaks and blanks, inner line breaks kept.
std::string TrimLines(const std::string &text);

}  // namespace k72::tb2
