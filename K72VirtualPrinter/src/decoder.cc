/*
 * Frames a K-72 host byte stream into Command values and hands each one to a CommandSink. Feed
 * appends bytes to buffer_, and FrameAt looks at the bytes from start_ on. It answers either a
 * complete length with a kind and header size, or the least length it still needs. Deliver copies
 * a complete frame into a Command, advances start_ and offset_, updates the print mode and
 * two-byte text state that later framing depends on, and then calls the sink. EndOfStream flushes
 * what is pending and Reset drops it, while the free functions and Command accessors name, group
 * and read back delivered commands.
 */
#include "decoder.h"

#include <algorithm>
#include <array>
#include <optional>

namespace k72::vprinter {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kFs = 0x1C;
constexpr uint8_t kGs = 0x1D;
// The second byte after 1B that marks an extended command: 1B CD count code, then the data.
constexpr uint8_t kExtended = 0xCD;

// Glyphs of registered characters and lines of graphics have these fixed sizes.
constexpr size_t kSmallGlyphBytes = 16;
// Used for 1B 26 when the low two bits of the print mode are not both zero; 16 bytes when they
// are.
constexpr size_t kLargeGlyphBytes = 48;
constexpr size_t kGraphicsLineBytes = 56;  // 448 dots
// The data length of code E2 in kExtendedCommands, taken whatever its count byte says.
constexpr size_t kBurnTimeTableBytes = 12;
// 1B 44 reads at most this many position bytes before it is complete without a 00.
constexpr size_t kMaxTabPositions = 32;

bool IsIntroducer(uint8_t byte) {
  return byte == kEsc || byte == kFs || byte == kGs;
}
// Every byte from 20 to FF counts, 7F and 80-FF included; only 00-1F end a text run.
bool IsTextByte(uint8_t byte) {
  return byte >= 0x20;
}

// A command with a fixed number of value bytes after its two introducing bytes.
struct FixedCommand {
  uint8_t byte;
  CommandKind kind;
  uint8_t values;
};

// Find searches this table on the byte after 1B, and values is how many bytes follow those two, so
// 1B 56 frames as four bytes. FrameAt handles 1B CD, 1B 44 and 1B 26 before it ever reaches this
// table.
constexpr FixedCommand kEscCommands[] = {
    {0x40, CommandKind::kPrinterReset, 0},
    {0x21, CommandKind::kPrintMode, 1},
    {0x32, CommandKind::kLinePitch16Inch, 0},
    {0x33, CommandKind::kLinePitch, 1},
    {0x41, CommandKind::kLineSpacing, 1},
    {0x43, CommandKind::kPageLength, 1},
    {0x4A, CommandKind::kForwardPaperFeed, 1},
    {0x4B, CommandKind::kBackwardPaperFeed, 1},
    {0x56, CommandKind::kRotation, 2},
    {0x58, CommandKind::kMotorExcitation, 2},
    {0x64, CommandKind::kForwardLineFeed, 1},
    {0x65, CommandKind::kBackwardLineFeed, 1},
    {0x73, CommandKind::kPrintSpeed, 1},
    {0x7B, CommandKind::kUpsideDownPrinting, 1},
    {0x1E, CommandKind::kEnableReversePrinting, 0},
    {0x1F, CommandKind::kDisableReversePrinting, 0},
    {0x25, CommandKind::kExtRegCharSet, 1},
    {0x3F, CommandKind::kExtRegCharDel, 1},
};

constexpr FixedCommand kFsCommands[] = {
    {0x39, CommandKind::kDetectionFunction, 1},
    {0x45, CommandKind::kImprEnergyCorrection, 1},
    {0x72, CommandKind::kParameter, 1},
};

// FrameAt frames 1D 26 and 1D 6B by their own length rules before it searches this table.
constexpr FixedCommand kGsCommands[] = {
    {0x3C, CommandKind::kMarkDetectionExecution, 0},
    {0x45, CommandKind::kPrintQuality, 1},
    {0x4C, CommandKind::kLeftMargin, 2},
    {0x61, CommandKind::kStatusRequest, 1},
    {0x65, CommandKind::kBarCodeWidth, 2},
    {0x68, CommandKind::kBarCodeHeight, 1},
    {0x77, CommandKind::kBarCodeWidthMagnification, 1},
    {0x27, CommandKind::kRegImgPrint, 2},
};

// Extended commands: the count byte each code comes with, or a data length that the count byte
// does not describe.
struct ExtendedCommand {
  uint8_t code;
  CommandKind kind;
  int count;              // the count byte this code has; -1: any count
  size_t fixed_data = 0;  // non-zero: the data length whatever the count byte says
};

// Searched in order by code, stopping at the first entry with that code. With fixed_data set, the
// count byte only travels along. Otherwise the count must equal count, or the command stays
// kUnknownExtended and is skipped by its count byte. Code F7 is not listed: FrameAt maps it to
// kReset or kDataPiece itself.
constexpr ExtendedCommand kExtendedCommands[] = {
    {0x70, CommandKind::kEndOfPage, 0},
    {0x71, CommandKind::kEndOfDocument, 0},
    {0xFF, CommandKind::kPrintInfo, 0},
    {0xF9, CommandKind::kSoftReset, 0},
    {0xF8, CommandKind::kHardReset, 0},
    {0xF6, CommandKind::kSectorStart, 1},
    {0xFA, CommandKind::kRegionCheck, 0x0B},
    {0x42, CommandKind::kPrintSpeedExtended, 2},
    {0x80, CommandKind::kFeedReduction, 1},
    {0x81, CommandKind::kFeedLengths, 2},
    {0x82, CommandKind::kPrintInfoEnabled, 1},
    {0x88, CommandKind::kBlackMarkSize, 2},
    {0xE0, CommandKind::kDHisPreBurnFac, 2},
    {0xE1, CommandKind::kWideCharset, 2},
    {0xE2, CommandKind::kBurnTimeCorr, -1, kBurnTimeTableBytes},
    {0xE6, CommandKind::kMultiStrobeFac, 2},
    {0xE7, CommandKind::kBarCodeSubTitle, 1},
    {0xE8, CommandKind::kCutterCommand, 4},
    {0xE9, CommandKind::kHostControlCommand, 5},
    {0xEA, CommandKind::kFlashWriteProtect, 1},
    {0xEB, CommandKind::kPositionStampSet, 0},
    {0xEC, CommandKind::kPositionStampFeed, 2},
    {0x08, CommandKind::kGraphicsLine, -1, kGraphicsLineBytes},
};

// A linear search that returns a copy of the first entry whose byte matches, or nullopt so that
// FrameAt falls through to the unknown case.
template <size_t N>
std::optional<FixedCommand> Find(const FixedCommand (&table)[N], uint8_t byte) {
  for (const FixedCommand &entry : table)
    if (entry.byte == byte) return entry;
  return std::nullopt;
}

}  // namespace

// Deliver applies this to the second data byte of kWideCharset: 1 to 4 switch two-byte text on,
// and any other value, 0 included, switches it off.
bool IsWideCharsetSelection(uint8_t selection) {
  return selection >= 1 && selection <= 4;
}

std::string_view CommandName(CommandKind kind) {
  // The return after the switch covers a value cast into CommandKind that lies outside the named
  // enumerators.
  switch (kind) {
    case CommandKind::kText:
      return "Text";
    case CommandKind::kHorizontalTab:
      return "HorizontalTab";
    case CommandKind::kLineFeed:
      return "LineFeed";
    case CommandKind::kFormFeed:
      return "FormFeed";
    case CommandKind::kPrinterReset:
      return "PrinterReset";
    case CommandKind::kPrintMode:
      return "PrintMode";
    case CommandKind::kLinePitch16Inch:
      return "LinePitch16Inch";
    case CommandKind::kLinePitch:
      return "LinePitch";
    case CommandKind::kLineSpacing:
      return "LineSpacing";
    case CommandKind::kPageLength:
      return "PageLength";
    case CommandKind::kForwardPaperFeed:
      return "ForwardPaperFeed";
    case CommandKind::kBackwardPaperFeed:
      return "BackwardPaperFeed";
    case CommandKind::kRotation:
      return "Rotation";
    case CommandKind::kMotorExcitation:
      return "MotorExcitation";
    case CommandKind::kForwardLineFeed:
      return "ForwardLineFeed";
    case CommandKind::kBackwardLineFeed:
      return "BackwardLineFeed";
    case CommandKind::kPrintSpeed:
      return "PrintSpeed";
    case CommandKind::kUpsideDownPrinting:
      return "UpsideDownPrinting";
    case CommandKind::kEnableReversePrinting:
      return "EnableReversePrinting";
    case CommandKind::kDisableReversePrinting:
      return "DisableReversePrinting";
    case CommandKind::kHorizontalTabPos:
      return "HorizontalTabPos";
    case CommandKind::kExtRegCharSet:
      return "ExtRegCharSet";
    case CommandKind::kExtRegCharDef:
      return "ExtRegCharDef";
    case CommandKind::kExtRegCharDel:
      return "ExtRegCharDel";
    case CommandKind::kExtRegCharClr:
      return "ExtRegCharClr";
    case CommandKind::kDetectionFunction:
      return "DetectionFunction";
    case CommandKind::kImprEnergyCorrection:
      return "ImprEnergyCorrection";
    case CommandKind::kParameter:
      return "Parameter";
    case CommandKind::kMarkDetectionExecution:
      return "MarkDetectionExecution";
    case CommandKind::kPrintQuality:
      return "PrintQuality";
    case CommandKind::kLeftMargin:
      return "LeftMargin";
    case CommandKind::kStatusRequest:
      return "StatusRequest";
    case CommandKind::kBarCodeWidth:
      return "BarCodeWidth";
    case CommandKind::kBarCodeHeight:
      return "BarCodeHeight";
    case CommandKind::kBarCodeWidthMagnification:
      return "BarCodeWidthMagnification";
    case CommandKind::kBarCodePrint:
      return "BarCodePrint";
    case CommandKind::kRegImgDef:
      return "RegImgDef";
    case CommandKind::kRegImgClr:
      return "RegImgClr";
    case CommandKind::kRegImgPrint:
      return "RegImgPrint";
    case CommandKind::kGraphicsLine:
      return "GraphicsLine";
    case CommandKind::kEndOfPage:
      return "EndOfPage";
    case CommandKind::kEndOfDocument:
      return "EndOfDocument";
    case CommandKind::kPrintSpeedExtended:
      return "PrintSpeedExtended";
    case CommandKind::kFeedReduction:
      return "FeedReduction";
    case CommandKind::kFeedLengths:
      return "FeedLengths";
    case CommandKind::kPrintInfoEnabled:
      return "PrintInfoEnabled";
    case CommandKind::kBlackMarkSize:
      return "BlackMarkSize";
    case CommandKind::kDHisPreBurnFac:
      return "DHisPreBurnFac";
    case CommandKind::kWideCharset:
      return "WideCharset";
    case CommandKind::kBurnTimeCorr:
      return "BurnTimeCorr";
    case CommandKind::kMultiStrobeFac:
      return "MultiStrobeFac";
    case CommandKind::kBarCodeSubTitle:
      return "BarCodeSubTitle";
    case CommandKind::kCutterCommand:
      return "CutterCommand";
    case CommandKind::kHostControlCommand:
      return "HostControlCommand";
    case CommandKind::kFlashWriteProtect:
      return "FlashWriteProtect";
    case CommandKind::kPositionStampSet:
      return "PositionStampSet";
    case CommandKind::kPositionStampFeed:
      return "PositionStampFeed";
    case CommandKind::kSectorStart:
      return "SectorStart";
    case CommandKind::kDataPiece:
      return "DataPiece";
    case CommandKind::kRegionCheck:
      return "RegionCheck";
    case CommandKind::kReset:
      return "Reset";
    case CommandKind::kHardReset:
      return "HardReset";
    case CommandKind::kSoftReset:
      return "SoftReset";
    case CommandKind::kPrintInfo:
      return "PrintInfo";
    case CommandKind::kUnknown:
      return "Unknown";
    case CommandKind::kUnknownExtended:
      return "UnknownExtended";
    case CommandKind::kIncomplete:
      return "Incomplete";
  }
  return "Unknown";
}

CommandClass ClassOf(CommandKind kind) {
  // Kinds not listed fall to the default and count as kSetting, so a new kind that prints, asks
  // for an answer or writes flash must be added here.
  switch (kind) {
    case CommandKind::kText:
    case CommandKind::kHorizontalTab:
    case CommandKind::kLineFeed:
    case CommandKind::kFormFeed:
    case CommandKind::kForwardPaperFeed:
    case CommandKind::kBackwardPaperFeed:
    case CommandKind::kForwardLineFeed:
    case CommandKind::kBackwardLineFeed:
    case CommandKind::kBarCodePrint:
    case CommandKind::kRegImgPrint:
    case CommandKind::kGraphicsLine:
    case CommandKind::kEndOfPage:
    case CommandKind::kEndOfDocument:
    case CommandKind::kCutterCommand:
    case CommandKind::kPositionStampFeed:
    case CommandKind::kMarkDetectionExecution:
    case CommandKind::kPrintInfo:
      return CommandClass::kPrint;
    case CommandKind::kStatusRequest:
      return CommandClass::kStatus;
    case CommandKind::kSectorStart:
    case CommandKind::kDataPiece:
    case CommandKind::kRegionCheck:
    case CommandKind::kFlashWriteProtect:
      return CommandClass::kUpload;
    case CommandKind::kPrinterReset:
    case CommandKind::kReset:
    case CommandKind::kHardReset:
    case CommandKind::kSoftReset:
      return CommandClass::kReset;
    case CommandKind::kUnknown:
    case CommandKind::kUnknownExtended:
    case CommandKind::kIncomplete:
      return CommandClass::kIgnored;
    default:
      return CommandClass::kSetting;
  }
}

std::string_view Command::Text() const {
  if (kind != CommandKind::kText) return {};
  // A 00 at the end is the terminator that FrameAt keeps in the run, and it is left out here: 41
  // 42 00 gives a two-character view, and a lone 00 gives an empty one.
  const size_t length = Terminated() ? bytes.size() - 1 : bytes.size();
  return std::string_view(reinterpret_cast<const char *>(bytes.data()), length);
}

std::span<const uint8_t> Command::Payload() const {
  const std::span<const uint8_t> all(bytes);
  switch (kind) {
    case CommandKind::kText: {
      const auto text = Text();
      return all.first(text.size());
    }
    case CommandKind::kHorizontalTabPos:
      // Past the 1B 44 header, one byte is left off only when the last byte is the 00 and
      // something follows the header; 1B 44 08 10 00 gives 08 10.
      if (bytes.size() < 2) return {};
      return all.subspan(2, bytes.size() - 2 - (Terminated() && bytes.size() > 2 ? 1 : 0));
    case CommandKind::kExtRegCharDef:
    case CommandKind::kRegImgDef:
      // Both commands have six bytes before their data, the later ones read by FrameAt as codes or
      // sizes; a shorter frame gives an empty span.
      return bytes.size() >= 6 ? all.subspan(6) : std::span<const uint8_t>();
    case CommandKind::kBarCodePrint:
      // 1D 6B frames with its length at byte 3, so its data starts at byte 4.
      return bytes.size() >= 4 ? all.subspan(4) : std::span<const uint8_t>();
    default:
      // Every other kind, extended commands included, skips the header that was stored at
      // delivery.
      return Values();
  }
}

size_t Command::GlyphBytes() const {
  if (kind != CommandKind::kExtRegCharDef || bytes.size() < 6) return 0;
  const uint8_t first = bytes[3];
  const uint8_t last = bytes[4];
  if (last < first) return 0;
  // Works from the delivered length rather than the current print mode, so the result still holds
  // after a later 1B 21. Example: codes 41 to 43 in 54 bytes give (54 - 6) / 3 = 16.
  return (bytes.size() - 6) / (size_t{last} - first + 1);
}

Decoder::Frame Decoder::FrameAt(std::span<const uint8_t> bytes) const {
  // need answers the least total length that could complete the frame; done answers the length to
  // consume, the kind, and the header size that Command::Values later skips.
  const auto need = [](size_t length) { return Frame{false, length, CommandKind::kUnknown, 0}; };
  const auto done = [](size_t length, CommandKind kind, uint8_t header) {
    return Frame{true, length, kind, header};
  };
  // Callers pass at least one byte, because Feed frames only while PendingBytes() is above 0.
  const uint8_t first = bytes[0];

  // A 00 on its own is an empty, terminated text.
  if (first == 0x00) return done(1, CommandKind::kText, 0);
  // Two-byte mode is checked before the plain text path, so a lead byte 80-FF can carry a
  // following byte below 20 into the run.
  if (IsTextByte(first) && two_byte_text_) {
    // A byte 80-FF starts a two-byte code whose second byte may be any byte (even 00-1F).
    size_t i = 0;
    while (i < bytes.size() && i < kMaxTextRun && IsTextByte(bytes[i])) {
      if (bytes[i] < 0x80) {
        ++i;
      } else if (i + 1 < bytes.size()) {
        i += 2;
      } else {
        // The lead byte is the last buffered byte, so the frame waits until its second byte has
        // arrived.
        return need(i + 2);
      }
    }
    // i can reach 1025 when a two-byte code starts at 1023; the run is then delivered whole rather
    // than splitting that code.
    if (i >= kMaxTextRun) return done(i, CommandKind::kText, 0);
    // The run reaches the end of the buffer and may go on, so one more byte is needed to see what
    // ends it.
    if (i == bytes.size()) return need(i + 1);
    // A byte below 20 ends the run: a 00 is consumed with the text, and any other control byte
    // starts the next frame. Example: 41 42 00 gives length 3, and 41 42 0A gives length 2.
    return done(bytes[i] == 0x00 ? i + 1 : i, CommandKind::kText, 0);
  }
  if (IsTextByte(first)) {
    // Scanning stops at kMaxTextRun, so an unterminated run of 1500 bytes goes out as 1024 bytes,
    // and the other 476 start a new run.
    const size_t limit = std::min(bytes.size(), kMaxTextRun);
    size_t i = 0;
    while (i < limit && IsTextByte(bytes[i])) ++i;
    if (i == kMaxTextRun) return done(i, CommandKind::kText, 0);
    if (i == bytes.size()) return need(i + 1);
    return done(bytes[i] == 0x00 ? i + 1 : i, CommandKind::kText, 0);
  }
  if (first == 0x09) return done(1, CommandKind::kHorizontalTab, 1);
  if (first == 0x0A) return done(1, CommandKind::kLineFeed, 1);
  if (first == 0x0C) return done(1, CommandKind::kFormFeed, 1);
  // Any other byte below 20 is skipped alone as kUnknown.
  if (!IsIntroducer(first)) return done(1, CommandKind::kUnknown, 1);

  // An introducer needs its command byte before anything can be decided.
  if (bytes.size() < 2) return need(2);
  const uint8_t second = bytes[1];

  // Commands with a variable part.
  if (first == kEsc && second == kExtended) {
    // Both the count and the code must be present before the data length is known.
    if (bytes.size() < 4) return need(4);
    const uint8_t count = bytes[2];
    const uint8_t code = bytes[3];
    CommandKind kind = CommandKind::kUnknownExtended;
    // data defaults to the count byte, so unknown codes are still skipped as one command.
    size_t data = count;
    if (code == 0xF7) {
      // F7 carries count data bytes; a count of 0 makes it kReset rather than kDataPiece.
      kind = count == 0 ? CommandKind::kReset : CommandKind::kDataPiece;
    } else {
      for (const ExtendedCommand &entry : kExtendedCommands) {
        if (entry.code != code) continue;
        if (entry.fixed_data != 0) {
          kind = entry.kind;
          data = entry.fixed_data;
        } else if (entry.count == count) {
          kind = entry.kind;
        }
        // Only the first entry with this code is looked at, and a count that does not match leaves
        // kind at kUnknownExtended.
        break;
      }
    }
    // Example: 1B CD 02 E1 00 03 has count 2 and is complete at 6 bytes, and 1B CD xx 08 needs 60
    // bytes whatever xx is.
    return bytes.size() >= 4 + data ? done(4 + data, kind, 4) : need(4 + data);
  }
  if (first == kEsc && second == 0x44) {
    // Up to 32 positions and the 00; after 32 positions another byte is not a position.
    for (size_t i = 0; i <= kMaxTabPositions; ++i) {
      if (2 + i >= bytes.size()) return need(2 + i + 1);
      if (bytes[2 + i] == 0x00) return done(2 + i + 1, CommandKind::kHorizontalTabPos, 2);
      // After 32 positions, the check above still takes a 00 as the terminator, and any other byte
      // is left for the next frame. Example: 1B 44 08 10 00 is five bytes long.
      if (i == kMaxTabPositions) return done(2 + i, CommandKind::kHorizontalTabPos, 2);
    }
  }
  if (first == kEsc && second == 0x26) {
    if (bytes.size() < 6) return need(6);
    const uint8_t first_code = bytes[3];
    const uint8_t last_code = bytes[4];
    // The glyph size comes from the print mode set by frames already delivered, since Deliver
    // updates print_mode_ before the next FrameAt.
    const size_t glyph = (print_mode_ & 0x03) == 0 ? kSmallGlyphBytes : kLargeGlyphBytes;
    // A last code below the first means no glyphs, and the command is then just its six bytes.
    // Example: mode 0 and codes 41 to 43 give 3 glyphs of 16 bytes, so length 54.
    const size_t count = last_code >= first_code ? size_t{last_code} - first_code + 1 : 0;
    const size_t length = 6 + count * glyph;
    return bytes.size() >= length ? done(length, CommandKind::kExtRegCharDef, 2) : need(length);
  }
  if (first == kGs && second == 0x26) {
    if (bytes.size() < 6) return need(6);
    const size_t size1 = bytes[3];
    // The second size is little-endian over bytes 4 and 5.
    const size_t size2 = bytes[4] | (size_t{bytes[5]} << 8);
    // Example: size1 2 and bytes 4 and 5 as 10 00 give size2 16, so the length is 6 + 32 = 38
    // bytes.
    const size_t length = 6 + size1 * size2;
    // Byte 2 and both sizes at zero make a clear with no data; zero sizes with any other byte 2
    // stay a six-byte kRegImgDef.
    const CommandKind kind = bytes[2] == 0 && size1 == 0 && size2 == 0 ? CommandKind::kRegImgClr
                                                                       : CommandKind::kRegImgDef;
    return bytes.size() >= length ? done(length, kind, 2) : need(length);
  }
  if (first == kGs && second == 0x6B) {
    if (bytes.size() < 4) return need(4);
    // Byte 3 is the number of data bytes that follow, 0 to 255.
    const size_t length = 4 + size_t{bytes[3]};
    return bytes.size() >= length ? done(length, CommandKind::kBarCodePrint, 2) : need(length);
  }

  // Commands with a fixed number of value bytes.
  std::optional<FixedCommand> fixed;
  if (first == kEsc) fixed = Find(kEscCommands, second);
  if (first == kFs) fixed = Find(kFsCommands, second);
  if (first == kGs) fixed = Find(kGsCommands, second);
  if (fixed) {
    const size_t length = 2 + size_t{fixed->values};
    if (bytes.size() < length) return need(length);
    CommandKind kind = fixed->kind;
    // 1B 3F with value 00 is delivered as kExtRegCharClr instead of kExtRegCharDel, and its length
    // stays 3.
    if (kind == CommandKind::kExtRegCharDel && bytes[2] == 0x00) kind = CommandKind::kExtRegCharClr;
    return done(length, kind, 2);
  }

  // Not a command: skip the introducer alone when the next byte is a control byte (it may start
  // the next command), else the introducer and the byte after it.
  return done(second < 0x20 ? 1 : 2, CommandKind::kUnknown, 1);
}

void Decoder::Deliver(size_t length, CommandKind kind, uint8_t header) {
  Command command;
  command.kind = kind;
  command.offset = offset_;
  command.header = header;
  // The frame is copied out of buffer_, so the bytes handed to the sink stay valid after Feed
  // clears or compacts buffer_.
  command.bytes.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
                       buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + length));
  start_ += length;
  offset_ += length;
  // State changes before the sink is called, so a sink reading print_mode() or two_byte_text()
  // sees what this command set, and the next FrameAt frames with it.
  switch (kind) {
    case CommandKind::kPrintMode:
      // kPrintMode frames as three bytes, so bytes[2] is its one value.
      print_mode_ = command.bytes[2];
      break;
    case CommandKind::kWideCharset:
      // Value(1) is the second data byte: 1B CD 02 E1 00 03 turns two-byte text on, and 1B CD 02
      // E1 00 00 turns it off.
      two_byte_text_ = IsWideCharsetSelection(command.Value(1));
      break;
    case CommandKind::kPrinterReset:
    case CommandKind::kReset:
    case CommandKind::kHardReset:
    case CommandKind::kSoftReset:
      // Every reset kind brings back single-byte text and print mode 0, and with it 16-byte glyphs
      // for 1B 26.
      print_mode_ = 0;
      two_byte_text_ = false;
      break;
    default:
      break;
  }
  sink_.OnCommand(command);
}

void Decoder::Feed(std::span<const uint8_t> bytes) {
  // Empty input returns at once, without touching buffer_ or the compaction below.
  if (bytes.empty()) return;
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  // need_ keeps the last incomplete answer, so a long partial command is not rescanned for each
  // small piece. A 1B 26 that needs 54 bytes is framed again only once 54 bytes are pending.
  while (PendingBytes() > 0 && PendingBytes() >= need_) {
    const Frame frame = FrameAt(std::span<const uint8_t>(buffer_).subspan(start_));
    if (!frame.complete) {
      need_ = frame.length;
      break;
    }
    // need_ returns to 1 after a complete frame, because the next frame's needs are not yet known.
    need_ = 1;
    Deliver(frame.length, frame.kind, frame.header);
  }
  // When everything is consumed, all bytes are dropped, which keeps buffer_ small in the common
  // case.
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ >= 65536 && start_ * 2 >= buffer_.size()) {
    // Otherwise the consumed prefix is dropped only once it is at least 64 KiB and half the
    // buffer, so erasing stays rare and its cost is spread over the bytes consumed.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
}

void Decoder::EndOfStream() {
  const size_t pending = PendingBytes();
  if (pending > 0) {
    // Only a text run can be pending with a text byte first; it is complete as it stands.
    const bool text = IsTextByte(buffer_[start_]);
    // A lead byte 80-FF whose second byte never came still goes out as kText. Deliver advances
    // offset_, so offsets keep counting into the next stream.
    Deliver(pending, text ? CommandKind::kText : CommandKind::kIncomplete, 0);
  }
  buffer_.clear();
  start_ = 0;
  // need_ goes back to 1 so that the next Feed frames from scratch; print_mode_ and two_byte_text_
  // keep their values.
  need_ = 1;
}

// Unlike EndOfStream, nothing is delivered and offset_ restarts at 0; two_byte_text_ also keeps
// its value.
void Decoder::Reset() {
  buffer_.clear();
  start_ = 0;
  need_ = 1;
  offset_ = 0;
}

}  // namespace k72::vprinter
