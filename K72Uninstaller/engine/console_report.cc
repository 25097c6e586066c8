/*
 * Writes ConsoleReport's output: log text goes out unchanged and is flushed at once, and status
 * text is made into one printable line with the progress in front.
 */
#include "engine/console_report.h"

namespace k72::uninstaller {

void ConsoleReport::OnLog(const std::string &line) {
  std::fwrite(line.data(), 1, line.size(), log_);
  std::fflush(log_);
}

void ConsoleReport::OnStatus(const std::string &text, int done, int total) {
  std::string shown = text;
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  for (char &c : shown) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = ' ';
  }
  std::fprintf(status_, "[%d/%d] %s\n", done, total, shown.c_str());
  std::fflush(status_);
}

void ConsoleReport::PrintRestartHint() {
  std::fwrite(kRestartHint.data(), 1, kRestartHint.size(), log_);
  std::fflush(log_);
}

}  // namespace k72::uninstaller
