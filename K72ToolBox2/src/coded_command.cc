// K72Tb2_Cmd...: commands as bytes and as coded text. Parsing is the toolbox's.
#include "coded_command.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "K72TB.h"
#include "K72TB2.h"

namespace k72::tb2 {
namespace {

// Printable ASCII other than the double quote, which cannot appear inside the quoted form and so
// goes out in hex.
bool InQuotes(uint8_t byte) {
  return byte >= 0x20 && byte <= 0x7E && byte != '"';
}

// ESC, FS and GS start commands: the byte after one is the command's letter, kept in hex.
bool StartsCommand(uint8_t byte) {
  return byte == 0x1B || byte == 0x1C || byte == 0x1D;
}

// Kept per thread, so K72Tb2_CmdGetLastError reports only the calling thread's last parse.
struct LastFault {
  bool failed = false;
  uint32_t position = 0;
  std::string why;
};
thread_local LastFault last_fault;

}  // namespace

// Example: 1B 40 48 65 6C 6C 6F 0A gives [1B 40] "Hello" \n. 1B opens a hex group, 40 stays in it
// as the letter after ESC, the printable run becomes text and the line feed after it becomes \n.
std::string FormatCoded(std::span<const uint8_t> bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  const auto separate = [&out] {
    if (!out.empty()) out += ' ';
  };
  size_t i = 0;
  bool after_text = false;
  while (i < bytes.size()) {
    if (InQuotes(bytes[i])) {
      separate();
      out += '"';
      while (i < bytes.size() && InQuotes(bytes[i])) out += static_cast<char>(bytes[i++]);
      out += '"';
      after_text = true;
    } else if (bytes[i] == 0x0A && after_text) {
      separate();
      out += "\\n";
      ++i;
      after_text = true;  // "Hello\n\n" gives "Hello" \n \n
    } else {
      separate();
      out += '[';
      // A group runs until a printable byte, except one right after ESC, FS or GS, so 1B 1B 41
      // stays one group. The first byte needs no exception: it reached this branch as
      // non-printable.
      for (bool first = true;
           i < bytes.size() && (!InQuotes(bytes[i]) || (!first && StartsCommand(bytes[i - 1])));
           first = false) {
        if (!first) out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
        ++i;
      }
      out += ']';
      after_text = false;
    }
  }
  return out;
}

}  // namespace k72::tb2

struct K72Tb2Command {
  std::vector<uint8_t> bytes;
  std::string coded;
  bool coded_made = false;
};

extern "C" CommandHandle K72Tb2_CmdInitCoded(const char *text, uint32_t length) {
  auto &fault = k72::tb2::last_fault;
  // Reset on entry so a success clears an earlier fault.
  fault = {};
  if (text == nullptr) {
    fault = {true, 0, "no text"};
    return nullptr;
  }
  try {
    // A length of 0 means up to the terminating zero.
    if (length == 0) length = static_cast<uint32_t>(std::strlen(text));
    auto command = std::make_unique<K72Tb2Command>();
    // The output gets as many bytes as the text has characters as its capacity; after parsing it
    // is cut to the count written.
    command->bytes.resize(length);
    uint32_t written = 0;
    uint32_t position = 0;
    const char *why = "";
    if (!K72Tb_LcParseEscapeCmd(text, length, command->bytes.data(), length, &written, &position,
                                &why)) {
      fault = {true, position, why};
      return nullptr;
    }
    command->bytes.resize(written);
    // The caller owns the command from here and releases it with K72Tb2_CmdExit.
    return command.release();
  } catch (const std::bad_alloc &) {
    fault = {true, 0, "out of memory"};
    return nullptr;
  }
}

// Leaves the thread's parse fault untouched.
extern "C" CommandHandle K72Tb2_CmdInitRaw(const uint8_t *bytes, uint32_t length) {
  if (bytes == nullptr && length != 0) return nullptr;
  try {
    auto *command = new K72Tb2Command;
    if (length != 0) command->bytes.assign(bytes, bytes + length);
    return command;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

extern "C" int32_t K72Tb2_CmdGetRaw(CommandHandle command, const uint8_t **bytes,
                                    uint32_t *length) {
  if (command == nullptr || bytes == nullptr || length == nullptr) return 0;
  *bytes = command->bytes.data();
  *length = static_cast<uint32_t>(command->bytes.size());
  return 1;
}

extern "C" int32_t K72Tb2_CmdGetCodedStr(CommandHandle command, const char **text) {
  if (command == nullptr || text == nullptr) return 0;
  try {
    // The coded text is made on the first request and kept, so the returned pointer stays valid
    // until K72Tb2_CmdExit.
    if (!command->coded_made) {
      command->coded = k72::tb2::FormatCoded(command->bytes);
      command->coded_made = true;
    }
    *text = command->coded.c_str();
    return 1;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

extern "C" void K72Tb2_CmdExit(CommandHandle command) {
  delete command;
}

extern "C" int32_t K72Tb2_CmdGetLastError(uint32_t *position, const char **why) {
  const auto &fault = k72::tb2::last_fault;
  // After a success or before any parse, position is 0 and why is empty.
  if (position != nullptr) *position = fault.failed ? fault.position : 0;
  if (why != nullptr) *why = fault.failed ? fault.why.c_str() : "";
  return fault.failed ? 1 : 0;
}
