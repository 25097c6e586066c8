// Draws a progress dialog's state on a terminal or as plain lines.
#include "terminal_progress.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace k72::tb2 {
namespace {

constexpr int kBarWidth = 30;

// "[n/m] ": m counts the phases the worker named (an operation of one phase shows "[1/1]").
std::string PhaseLabel(int phase, const DialogSnapshot &snapshot) {
  int named = phase + 1;
  for (int i = 0; i < K72TB2_PHASE_COUNT; ++i)
    if (!snapshot.phases[i].text.empty()) named = std::max(named, i + 1);
  return "[" + std::to_string(phase + 1) + "/" + std::to_string(named) + "] ";
}

}  // namespace

std::string TrimLines(const std::string &text) {
  const size_t first = text.find_first_not_of(" \r\n");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \r\n");
  return text.substr(first, last - first + 1);
}

// On a terminal the live bar line is erased first and drawn again after the line.
void TerminalProgress::Line(const std::string &text) {
  if (line_open_) std::fputs("\r\033[K", out_);
  line_open_ = false;
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

void TerminalProgress::Note(const std::string &text) {
  Line(text);
}

void TerminalProgress::Finish() {
  if (line_open_) std::fputs("\n", out_);
  line_open_ = false;
  std::fflush(out_);
}

void TerminalProgress::DrawLive(const DialogSnapshot &now, int phase) {
  const PhaseView &view = now.phases[phase];
  std::string bar;
  if (now.busy) {
    bar.assign(kBarWidth, ' ');
    const int at = spinner_++ % (kBarWidth - 2);
    bar.replace(static_cast<size_t>(at), 3, "<=>");
    bar = "[" + bar.substr(0, kBarWidth) + "]     ";
  } else {
    const int filled = view.progress * kBarWidth / 100;
    bar = "[" + std::string(static_cast<size_t>(filled), '#') +
          std::string(static_cast<size_t>(kBarWidth - filled), '-') + "] " +
          (view.progress < 10    ? "  "
           : view.progress < 100 ? " "
                                 : "") +
          std::to_string(view.progress) + "%";
  }
  std::fprintf(out_, "\r\033[K%s%s %s", PhaseLabel(phase, now).c_str(), bar.c_str(),
               view.text.c_str());
  std::fflush(out_);
  line_open_ = true;
}

void TerminalProgress::Show(const DialogSnapshot &before, const DialogSnapshot &after) {
  if (after.title != before.title && !after.title.empty()) Line(after.title);
  if (after.status != before.status) {
    const std::string status = TrimLines(after.status);
    if (!status.empty()) Line(status);
  }
  bool redraw = false;
  for (int i = 0; i < K72TB2_PHASE_COUNT; ++i) {
    const PhaseView &was = before.phases[i];
    const PhaseView &is = after.phases[i];
    const std::string label = PhaseLabel(i, after);
    if (is.state == PhaseState::kActive) {
      if (live_) {
        // A new state or text is drawn at once; figures and the busy indicator at most every
        // 50 ms, so a fast worker does not flood the terminal.
        const bool changed = was.state != is.state || was.text != is.text;
        const bool moved = was.progress != is.progress || before.busy != after.busy || after.busy;
        const auto now = std::chrono::steady_clock::now();
        if (changed || (moved && now - last_draw_ >= std::chrono::milliseconds(50))) {
          redraw = true;
          last_draw_ = now;
        }
      } else if (was.state != is.state || was.text != is.text) {
        Line(label + is.text);
      } else if (is.progress / 10 != was.progress / 10) {
        Line(label + std::to_string(is.progress) + "%");
      }
    } else if (is.state == PhaseState::kDone && was.state != PhaseState::kDone) {
      Line(label + is.text + ": done");
    } else if (is.state == PhaseState::kFailed && was.state != PhaseState::kFailed) {
      Line(label + is.text + ": failed");
    }
    // Waiting phases are not shown; each appears when it runs.
  }
  if (after.error != before.error && !after.error.empty()) Line(after.error);
  const int running = after.RunningPhase();
  if (live_ && running >= 0 && (redraw || !line_open_)) DrawLive(after, running);
}

}  // namespace k72::tb2
