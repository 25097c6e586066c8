/*
 * Turns commands and events into single journal lines and keeps them. DescribeCommand gives the
 * name, the length, up to 64 bytes of hex and arguments by kind. Record and Note prefix a sequence
 * number and the connection. Append writes each line to the journal file, when one is open, and
 * flushes it. It also keeps the last keep_ lines in memory, with first_ the number of the oldest,
 * so Lines can serve any kept range.
 */
#include "journal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace k72::vprinter {
namespace {

constexpr size_t kMaxHexBytes = 64;

// Longer input shows its first 64 bytes and then '+'; e.g. 100 bytes give 128 hex digits and '+'.
std::string HexOf(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  const size_t shown = std::min(bytes.size(), kMaxHexBytes);
  text.reserve(shown * 2 + 1);
  for (size_t i = 0; i < shown; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  if (bytes.size() > shown) text += '+';
  return text;
}

std::string Byte(uint8_t value) {
  return std::to_string(value);
}

std::string HexByte(uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[value >> 4], kDigits[value & 0x0F]};
}

// Names of the value bytes of simple commands, in order.
std::vector<const char *> ValueNames(CommandKind kind) {
  switch (kind) {
    case CommandKind::kPrintMode:
      return {"mode"};
    case CommandKind::kLinePitch:
      return {"pitch"};
    case CommandKind::kLineSpacing:
      return {"spacing"};
    case CommandKind::kPageLength:
      return {"length"};
    case CommandKind::kForwardPaperFeed:
    case CommandKind::kBackwardPaperFeed:
      return {"distance"};
    case CommandKind::kRotation:
      return {"a", "b"};
    case CommandKind::kMotorExcitation:
      return {"w1", "w2"};
    case CommandKind::kForwardLineFeed:
    case CommandKind::kBackwardLineFeed:
      return {"lines"};
    case CommandKind::kPrintSpeed:
      return {"speed"};
    case CommandKind::kUpsideDownPrinting:
    case CommandKind::kExtRegCharSet:
      return {"on"};
    case CommandKind::kExtRegCharDel:
      return {"code"};
    case CommandKind::kDetectionFunction:
    case CommandKind::kParameter:
    case CommandKind::kPrintInfoEnabled:
      return {"value"};
    case CommandKind::kImprEnergyCorrection:
      return {"correction"};
    case CommandKind::kPrintQuality:
      return {"quality"};
    case CommandKind::kBarCodeWidth:
    case CommandKind::kRegImgPrint:
    case CommandKind::kFeedLengths:
    case CommandKind::kBlackMarkSize:
      return {"a", "b"};
    case CommandKind::kBarCodeHeight:
      return {"height"};
    case CommandKind::kBarCodeWidthMagnification:
      return {"magnification"};
    case CommandKind::kFeedReduction:
      return {"reduction"};
    case CommandKind::kSectorStart:
      return {"sector"};
    default:
      return {};
  }
}

// Each argument is appended as " key=value". Kinds with packed or multi-byte values are decoded
// here; the rest fall through to ValueNames.
std::string Arguments(const Command &c) {
  std::string out;
  const auto add = [&out](std::string_view key, const std::string &value) {
    out += ' ';
    out += key;
    out += '=';
    out += value;
  };
  const auto values = c.Values();
  switch (c.kind) {
    case CommandKind::kText:
      add("text", QuoteText(c.Text()));
      add("nul", c.Terminated() ? "yes" : "no");
      return out;
    case CommandKind::kStatusRequest:
      add("request", HexByte(c.Value(0)));
      return out;
    case CommandKind::kLeftMargin:
      // The margin is 10 bits: the first byte is low, then the two low bits of the second; e.g. 2C
      // 01 gives 300.
      add("margin", std::to_string(c.Value(0) | (c.Value(1) & 0x03) << 8));
      return out;
    case CommandKind::kHorizontalTabPos: {
      std::string list;
      for (const uint8_t position : c.Payload())
        list += (list.empty() ? "" : ",") + std::to_string(position);
      add("positions", list.empty() ? "none" : list);
      if (!c.Terminated()) add("nul", "no");
      return out;
    }
    case CommandKind::kExtRegCharDef:
      add("first", Byte(c.Value(1)));
      add("last", Byte(c.Value(2)));
      add("glyph-bytes", std::to_string(c.GlyphBytes()));
      return out;
    case CommandKind::kRegImgDef:
      add("number", Byte(c.Value(0)));
      add("size1", Byte(c.Value(1)));
      // size2 is little-endian, while the cutter, host control, position stamp and region values
      // below are big-endian.
      add("size2", std::to_string(c.Value(2) | c.Value(3) << 8));
      return out;
    case CommandKind::kBarCodePrint:
      add("type", HexByte(c.Value(0)));
      add("length", Byte(c.Value(1)));
      add("data", QuoteText(std::string_view(reinterpret_cast<const char *>(c.Payload().data()),
                                             c.Payload().size())));
      return out;
    case CommandKind::kGraphicsLine:
    case CommandKind::kDataPiece:
      add("data-bytes", std::to_string(values.size()));
      return out;
    case CommandKind::kPrintSpeedExtended:
      add("speed", Byte(c.Value(0)));
      return out;
    case CommandKind::kDHisPreBurnFac:
    case CommandKind::kMultiStrobeFac:
      add("factor", Byte(c.Value(1)));
      return out;
    case CommandKind::kWideCharset:
      add("selection", Byte(c.Value(1)));
      return out;
    case CommandKind::kBurnTimeCorr: {
      std::string list;
      for (size_t i = 1; i < values.size(); ++i)
        list += (i == 1 ? "" : ",") + std::to_string(static_cast<int8_t>(values[i]));
      add("values", list);
      return out;
    }
    case CommandKind::kBarCodeSubTitle:
      add("on", Byte(c.Value(0) & 1));
      add("position", Byte((c.Value(0) >> 1) & 3));
      return out;
    case CommandKind::kCutterCommand:
      add("cut", c.Value(0) == 0 ? "full" : "partial");
      add("flag2", Byte(c.Value(1)));
      add("value", std::to_string(c.Value(2) << 8 | c.Value(3)));
      return out;
    case CommandKind::kHostControlCommand:
      add("command", HexByte(c.Value(0)));
      add("value", std::to_string(uint32_t{c.Value(1)} << 24 | uint32_t{c.Value(2)} << 16 |
                                  uint32_t{c.Value(3)} << 8 | c.Value(4)));
      return out;
    case CommandKind::kFlashWriteProtect:
      // 'E' shows on, 'D' off, and any other byte as hex.
      add("protect", c.Value(0) == 'E' ? "on" : c.Value(0) == 'D' ? "off" : HexByte(c.Value(0)));
      return out;
    case CommandKind::kPositionStampFeed:
      add("distance", std::to_string(c.Value(0) << 8 | c.Value(1)));
      return out;
    case CommandKind::kRegionCheck:
      // These are the same fields RegionCheck reads: size from bytes 3-5 and CRC from bytes 9-10.
      add("size", std::to_string(c.Value(3) << 16 | c.Value(4) << 8 | c.Value(5)));
      add("crc", HexByte(c.Value(9)) + HexByte(c.Value(10)));
      return out;
    case CommandKind::kUnknownExtended:
      add("count", HexByte(c.bytes[2]));
      add("code", HexByte(c.bytes[3]));
      return out;
    default:
      break;
  }
  const auto names = ValueNames(c.kind);
  for (size_t i = 0; i < names.size(); ++i) add(names[i], Byte(c.Value(i)));
  return out;
}

}  // namespace

// Quote and backslash are escaped, tab, newline and return become C escapes, and other control
// bytes and bytes 7F and up become \xHH, so quoted text never breaks a journal line.
std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto byte = static_cast<uint8_t>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte >= 0x7F) {
          out += "\\x";
          out += HexByte(byte);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string DescribeCommand(const Command &command) {
  std::string out(CommandName(command.kind));
  out += " len=" + std::to_string(command.size());
  out += " hex=" + HexOf(command.bytes);
  out += Arguments(command);
  return out;
}

Journal::~Journal() {
  if (file_ != nullptr) std::fclose(file_);
}

bool Journal::OpenFile(const std::string &path, std::string &error) {
  // "w" truncates an existing file; "e" asks for close-on-exec.
  std::FILE *file = std::fopen(path.c_str(), "we");
  if (file == nullptr) {
    error = "cannot write journal " + path + ": " + std::strerror(errno);
    return false;
  }
  fchmod(fileno(file), 0600);  // what was printed is the owner's to read
  // The old file is closed only after the new one opened, so a failed open keeps journaling to the
  // old file.
  if (file_ != nullptr) std::fclose(file_);
  file_ = file;
  return true;
}

// The line holds the sequence number, connection, command offset and description, then the outcome
// if any.
void Journal::Record(const Command &command, std::string_view outcome) {
  std::string line = std::to_string(next_) + " " + std::to_string(connection_) + " " +
                     std::to_string(command.offset) + " " + DescribeCommand(command);
  if (!outcome.empty()) {
    line += ' ';
    line += outcome;
  }
  Append(std::move(line));
}

void Journal::Note(std::string_view event, std::string_view detail) {
  // "-" stands where a command offset would be and "!" marks an event, which tells notes apart
  // from commands.
  std::string line = std::to_string(next_) + " " + std::to_string(connection_) + " - !";
  line += event;
  if (!detail.empty()) {
    line += ' ';
    line += detail;
  }
  Append(std::move(line));
}

// Every line takes the next sequence number whether or not a file is open. Trimming advances
// first_ together with the front of lines_, so seq - first_ stays an index into lines_.
void Journal::Append(std::string line) {
  if (file_ != nullptr) {
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
  }
  lines_.push_back(std::move(line));
  ++next_;
  while (lines_.size() > keep_) {
    lines_.pop_front();
    ++first_;
  }
}

std::vector<std::string> Journal::Lines(uint64_t from) const {
  std::vector<std::string> out;
  const uint64_t begin = std::max(from, first_);
  for (uint64_t seq = begin; seq < next_; ++seq) out.push_back(lines_[seq - first_]);
  return out;
}

}  // namespace k72::vprinter
