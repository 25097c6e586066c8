// The journal: one text line for every command the printer decoded (with what came of it) and for
// every event around it (connections, control changes). Tests and people read it from the file
// named by --journal or through the control interface's "journal" command.
//
//   k72::vprinter::Journal journal;
//   journal.OpenFile("printer.journal", error);
//   journal.Record(command, "answer=80001900");
//   journal.Note("connect", "peer=127.0.0.1:40312");
//   for (const std::string &line : journal.Lines(0)) ...
//
// Line formats (fields separated by one blank; PROTOCOL.md has the whole list):
//   SEQ CONN OFFSET NAME len=N hex=HEX [key=value ...]      a command
//   SEQ CONN - !EVENT [key=value ...]                         an event
// SEQ counts lines from 1, CONN counts host connections from 1 (0 before the first), OFFSET is
// the command's first byte within its connection's stream. HEX holds at most 64 bytes; a longer
// command ends it with "+". Texts are quoted with C escapes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "decoder.h"

namespace k72::vprinter {

// "PrintMode len=3 hex=1B2101 mode=1": the command's name, size, bytes and values.
std::string DescribeCommand(const Command &command);
// A text as a quoted C string: "Hello\n\x80".
std::string QuoteText(std::string_view text);

class Journal {
 public:
  static constexpr size_t kDefaultKeep = 100000;

  explicit Journal(size_t keep = kDefaultKeep) : keep_(keep) {}
  ~Journal();
  Journal(const Journal &) = delete;
  Journal &operator=(const Journal &) = delete;

  // Writes every line to path as well (the file is replaced), flushed line by line.
  bool OpenFile(const std::string &path, std::string &error);
  void SetConnection(unsigned connection) { connection_ = connection; }

  // A decoded command and what the printer did with it (key=value words, may be empty).
  void Record(const Command &command, std::string_view outcome);
  // An event that is not a command.
  void Note(std::string_view event, std::string_view detail = {});

  uint64_t next_sequence() const { return next_; }
  // The lines with sequence number from or later that memory still holds (the last keep lines).
  std::vector<std::string> Lines(uint64_t from) const;

 private:
  void Append(std::string line);

  size_t keep_;
  std::deque<std::string> lines_;
  uint64_t first_ = 1;  // sequence number of lines_.front()
  uint64_t next_ = 1;
  unsigned connection_ = 0;
  std::FILE *file_ = nullptr;
};

}  // namespace k72::vprinter
