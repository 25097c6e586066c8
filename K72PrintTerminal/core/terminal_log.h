// The terminal's log: time-stamped lines "%H:%M:%S prefix message", CR LF between lines, at
// most 500 line feeds kept. Safe to use from the window's thread and a worker's thread at once;
// after each change the listener gets the whole text and the line just added.
//
//   TerminalLog log;
//   log.SetListener([&](const std::string &text, const std::string &line) { view.ShowLog(text); });
//   log.Add(kPrefixCommand, "[1d 61 02]");   // "12:00:01 » CMD  » [1d 61 02]" (» as byte BB)
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace k72::printterminal {

// The prefixes, in the window's 8-bit code page (» BB, « AB).
inline constexpr char kPrefixCommand[] = "\xBB CMD  \xBB";
inline constexpr char kPrefixTo[] = "\xBB TO   \xBB";
inline constexpr char kPrefixFrom[] = "\xAB FROM \xAB";
inline constexpr char kPrefixFile[] = "\xBB FILE \xBB";
// Faults the terminal reports in its log (a command not sent, a connection lost).
inline constexpr char kPrefixError[] = "\xBB ERR  \xBB";

inline constexpr size_t kLogLineFeedLimit = 500;

// The text after adding line to text: CR LF before it when text is not empty; when the result
// holds 500 or more line feeds, only the part after the 500th line feed from the end remains.
std::string AppendLogLine(const std::string &text, std::string_view line);

class TerminalLog {
 public:
  // Called after every change with the whole text and the new line ("" after Clear). Called with
  // the log's lock held, so it must not call back into the log.
  using Listener = std::function<void(const std::string &text, const std::string &line)>;

  void SetListener(Listener listener);
  // Adds "HH:MM:SS prefix message" (local time).
  void Add(std::string_view prefix, std::string_view message);
  void Clear();
  std::string Text() const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
  Listener listener_;
};

// The local time now as "%H:%M:%S".
std::string LogTimeNow();

// The coded form of bytes ("[1D 61 02]"), as the log shows them; empty when it cannot be made.
std::string CodedText(const uint8_t *bytes, size_t length);

}  // namespace k72::printterminal
