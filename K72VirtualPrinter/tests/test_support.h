// Helpers shared by the virtual printer's tests: bytes from the toolbox encoders, a sink that
// keeps decoded commands, a printer in memory wired to a decoder, and files the upload sessions
// read (Intel HEX firmware, character set pictures) in a temporary folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoder.h"
#include "flash.h"
#include "journal.h"
#include "printer.h"

namespace k72::vprinter::testing {

using Bytes = std::vector<uint8_t>;
using Encoder = std::function<uint32_t(uint8_t *, uint32_t)>;

// The bytes an encoder writes (asks for the size, then encodes into exactly that much room).
inline Bytes Encode(const Encoder &encoder) {
  const uint32_t need = encoder(nullptr, 0);
  Bytes bytes(need);
  bytes.resize(encoder(bytes.data(), need));
  return bytes;
}

inline Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  int high = -1;
  for (const char ch : hex) {
    int digit = -1;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  return bytes;
}

inline std::string ToHex(std::span<const uint8_t> bytes) {
  std::string text;
  char digits[4];
  for (const uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += digits;
  }
  return text;
}

inline void Append(Bytes &to, std::span<const uint8_t> bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

struct Collector : CommandSink {
  std::vector<Command> commands;
  void OnCommand(const Command &command) override { commands.push_back(command); }
  std::vector<CommandKind> Kinds() const {
    std::vector<CommandKind> kinds;
    for (const Command &command : commands) kinds.push_back(command.kind);
    return kinds;
  }
};

// Decodes bytes in one piece and ends the stream.
inline std::vector<Command> DecodeAll(std::span<const uint8_t> bytes) {
  Collector collector;
  Decoder decoder(collector);
  decoder.Feed(bytes);
  decoder.EndOfStream();
  return std::move(collector.commands);
}

// A printer in memory behind a decoder, collecting what it answers.
struct MemoryPrinter {
  explicit MemoryPrinter(uint16_t version_code = 3000) : flash(version_code) {
    printer.SetAnswerOutput([this](std::span<const uint8_t> bytes) { Append(answers, bytes); });
  }
  // Sends bytes (in reads of at most chunk bytes) and returns what the printer answered to them.
  Bytes Send(std::span<const uint8_t> bytes, size_t chunk = SIZE_MAX) {
    answers.clear();
    for (size_t at = 0; at < bytes.size(); at += chunk)
      decoder.Feed(bytes.subspan(at, std::min(chunk, bytes.size() - at)));
    printer.Run();
    return answers;
  }
  Bytes Send(std::string_view hex) { return Send(FromHex(hex)); }
  // The journal's last line.
  std::string LastLine() const {
    const auto lines = journal.Lines(journal.next_sequence() - 1);
    return lines.empty() ? "" : lines.back();
  }

  Flash flash;
  Journal journal;
  VirtualPrinter printer{flash, journal};
  Decoder decoder{printer};
  Bytes answers;
};

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "k72vp-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path operator/(const std::string &name) const { return path_ / name; }
  const std::filesystem::path &path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path &path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// An Intel HEX firmware file (CR LF lines, 16 data bytes a record, type 04 records above 64 KiB)
// holding image from address 0; bytes equal to FF are left out.
inline void WriteFirmwareFile(const std::filesystem::path &path, std::span<const uint8_t> image) {
  std::string text;
  char line[80];
  unsigned upper = 0;
  for (size_t at = 0; at < image.size(); at += 16) {
    const size_t count = std::min<size_t>(16, image.size() - at);
    bool any = false;
    for (size_t i = 0; i < count; ++i) any |= image[at + i] != 0xFF;
    if (!any) continue;
    if ((at >> 16) != upper) {
      upper = static_cast<unsigned>(at >> 16);
      const unsigned sum = (0x02 + 0x04 + (upper >> 8) + (upper & 0xFF)) & 0xFF;
      std::snprintf(line, sizeof line, ":02000004%04X%02X\r\n", upper, (0x100 - sum) & 0xFF);
      text += line;
    }
    const unsigned address = at & 0xFFFF;
    unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFF);
    std::snprintf(line, sizeof line, ":%02X%04X00", static_cast<unsigned>(count), address);
    text += line;
    for (size_t i = 0; i < count; ++i) {
      std::snprintf(line, sizeof line, "%02X", image[at + i]);
      text += line;
      sum += image[at + i];
    }
    std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    text += line;
  }
  text += ":00000001FF\r\n";
  WriteFile(path,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
}

// Bytes that look like firmware: every byte set from a seed, none left at FF.
inline Bytes FirmwareImage(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes image(size);
  for (uint8_t &byte : image) byte = static_cast<uint8_t>(random() % 255);
  return image;
}

}  // namespace k72::vprinter::testing
