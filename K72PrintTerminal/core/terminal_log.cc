// The terminal's log.
#include "terminal_log.h"

#include <ctime>

#include "K72TB2.h"

namespace k72::printterminal {

std::string AppendLogLine(const std::string &text, std::string_view line) {
  std::string result = text;
  // Counting from the end keeps the newest lines: with 500 lines already held, adding one makes
  // 500 line feeds, the first is reached, and the oldest line with its CR LF is dropped, leaving
  // 500 lines.
  if (!result.empty()) result += "\r\n";
  result += line;
  // Keep what follows the 500th line feed counted from the end, when there are that many.
  size_t feeds = 0;
  for (size_t at = result.size(); at-- > 0;) {
    if (result[at] == '\n' && ++feeds == kLogLineFeedLimit) {
      result.erase(0, at + 1);
      break;
    }
  }
  return result;
}

std::string LogTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills local without shared static storage, as the log is used from two threads.
  localtime_r(&now, &local);
  // "HH:MM:SS" needs nine bytes with its terminating zero.
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

std::string CodedText(const uint8_t *bytes, size_t length) {
  CommandHandle command = K72Tb2_CmdInitRaw(bytes, static_cast<uint32_t>(length));
  const char *coded = nullptr;
  std::string text;
  // Empty when the command cannot be made or gives no coded string.
  if (command != nullptr && K72Tb2_CmdGetCodedStr(command, &coded) != 0 && coded != nullptr)
    text = coded;
  K72Tb2_CmdExit(command);
  return text;
}

void TerminalLog::SetListener(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void TerminalLog::Add(std::string_view prefix, std::string_view message) {
  // The line is built before taking the lock; the text and listener change under it.
  std::string line = LogTimeNow();
  line += ' ';
  line += prefix;
  line += ' ';
  line += message;
  std::lock_guard lock(mutex_);
  text_ = AppendLogLine(text_, line);
  if (listener_) listener_(text_, line);
}

void TerminalLog::Clear() {
  std::lock_guard lock(mutex_);
  text_.clear();
  // The listener gets the empty text and "" as the line.
  if (listener_) listener_(text_, "");
}

std::string TerminalLog::Text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

}  // namespace k72::printterminal
