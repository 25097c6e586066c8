// The K-72 command decoder: turns the byte stream a host sends to the printer into typed commands,
// one at a time, whatever the pieces the bytes arrive in. It only frames and classifies commands;
// what is done with each one (answering, flash, journal, a renderer) belongs to the sink.
//
//   class Printer : public k72::vprinter::CommandSink {
//     void OnCommand(const k72::vprinter::Command &command) override { ... }
//   };
//   Printer printer;
//   k72::vprinter::Decoder decoder(printer);
//   decoder.Feed(bytes_from_the_line);   // any split: one byte, a block, a command and a half
//   decoder.EndOfStream();               // the host went away: a text run is delivered, a
//                                        // cut-off command comes out as kIncomplete
//
// Framing rules (PROTOCOL.md describes them for people):
// - 09, 0A, 0C are one-byte commands; 00 alone is an empty text (a text's terminator).
// - Text is a run of bytes that are not 00..1F; it ends at the first such byte, and when that
//   byte is 00 it belongs to the text. A run of 1024 text bytes is delivered as it is.
// - 1B, 1C, 1D introduce a command byte and a fixed number of value bytes, or a variable part
//   (tab positions up to 00, registered characters by the first/last codes and the glyph size of
//   the current print mode, registered images by their two sizes, bar codes by their length).
// - 1B CD count code is an extended command with count data bytes, except code E2 (burn-time
//   table, always 12 data bytes) and code 08 (graphics line, always 56 data bytes, one 448-dot
//   line).
// - While a wide character set is selected (1B CD 02 E1 00 s with s = 1 to 4), a text byte 80-FF
//   starts a two-byte character code and takes the byte after it along, whatever that byte is;
//   bytes 20-7F stay one-byte characters. The first byte below 20 that is not such a second byte
//   ends the run. A reset or another selection (0, 5-15) ends two-byte text.
// - Anything else is kUnknown: a lone control byte is one byte; an introducer followed by a byte
//   it does not know is two bytes, unless the second byte is itself an introducer (1B, 1C, 1D),
//   then only the introducer is skipped. An extended command with an unknown code, or with a known
//   code but a count byte that code never has, is kUnknownExtended, skipped by its count byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace k72::vprinter {

enum class CommandKind : uint8_t {
  // plain text and single control codes
  kText,
  kHorizontalTab,
  kLineFeed,
  kFormFeed,
  // 1B ...
  kPrinterReset,
  kPrintMode,
  kLinePitch16Inch,
  kLinePitch,
  kLineSpacing,
  kPageLength,
  kForwardPaperFeed,
  kBackwardPaperFeed,
  kRotation,
  kMotorExcitation,
  kForwardLineFeed,
  kBackwardLineFeed,
  kPrintSpeed,
  kUpsideDownPrinting,
  kEnableReversePrinting,
  kDisableReversePrinting,
  kHorizontalTabPos,
  kExtRegCharSet,
  kExtRegCharDef,
  kExtRegCharDel,
  kExtRegCharClr,
  // 1C ...
  kDetectionFunction,
  kImprEnergyCorrection,
  kParameter,
  // 1D ...
  kMarkDetectionExecution,
  kPrintQuality,
  kLeftMargin,
  kStatusRequest,
  kBarCodeWidth,
  kBarCodeHeight,
  kBarCodeWidthMagnification,
  kBarCodePrint,
  kRegImgDef,
  kRegImgClr,
  kRegImgPrint,
  // 1B CD count code ...
  kGraphicsLine,
  kEndOfPage,
  kEndOfDocument,
  kPrintSpeedExtended,
  kFeedReduction,
  kFeedLengths,
  kPrintInfoEnabled,
  kBlackMarkSize,
  kDHisPreBurnFac,
  kWideCharset,
  kBurnTimeCorr,
  kMultiStrobeFac,
  kBarCodeSubTitle,
  kCutterCommand,
  kHostControlCommand,
  kFlashWriteProtect,
  kPositionStampSet,
  kPositionStampFeed,
  kSectorStart,
  kDataPiece,
  kRegionCheck,
  kReset,
  kHardReset,  // also the upload end
  kSoftReset,
  kPrintInfo,
  // bytes the printer does not understand
  kUnknown,
  kUnknownExtended,
  // the start of a command that the stream ended inside
  kIncomplete,
};

// What a command is for; the printer treats the groups differently (see PROTOCOL.md).
enum class CommandClass : uint8_t {
  kPrint,    // puts something on paper or moves it
  kSetting,  // changes how later commands print
  kStatus,   // asks for an answer
  kUpload,   // writes flash
  kReset,    // resets the printer (kHardReset also ends an upload)
  kIgnored,  // kUnknown, kUnknownExtended, kIncomplete
};

std::string_view CommandName(CommandKind kind);
// A wide character set selection (the last data byte of 1B CD 02 E1) that turns on two-byte
// text: 1 to 4.
bool IsWideCharsetSelection(uint8_t selection);
CommandClass ClassOf(CommandKind kind);

// One decoded command: its kind, where it started in the stream, and its bytes exactly as they
// arrived. Values are read from the bytes by the accessors below.
struct Command {
  CommandKind kind = CommandKind::kUnknown;
  uint64_t offset = 0;         // stream offset of the first byte (since the last Reset)
  std::vector<uint8_t> bytes;  // the whole command
  uint8_t header = 0;          // bytes before the values: 2 for 1B xx, 4 for 1B CD count code

  size_t size() const { return bytes.size(); }
  // The value bytes after the header (the data of an extended command).
  std::span<const uint8_t> Values() const {
    return std::span<const uint8_t>(bytes).subspan(header);
  }
  // Value byte i, or 0 past the end.
  uint8_t Value(size_t i) const { return header + i < bytes.size() ? bytes[header + i] : 0; }

  // kText: the text without its terminating 00; Terminated tells whether the 00 came. (Two-byte
  // text whose last code ends in 00 looks terminated here; a renderer reads the bytes itself.)
  std::string_view Text() const;
  bool Terminated() const { return !bytes.empty() && bytes.back() == 0x00; }
  // kBarCodePrint: data after type and length. kRegImgDef: image bytes after the sizes.
  // kExtRegCharDef: glyph bytes after first/last. kGraphicsLine, kDataPiece, extended commands:
  // the data bytes. kHorizontalTabPos: the positions (without the final 00).
  std::span<const uint8_t> Payload() const;
  // kExtRegCharDef: bytes per glyph (16 or 48); 0 when no glyph was sent.
  size_t GlyphBytes() const;
};

class CommandSink {
 public:
  virtual ~CommandSink() = default;
  virtual void OnCommand(const Command &command) = 0;
};

class Decoder {
 public:
  // Text runs without a terminator are delivered in pieces of this many bytes.
  static constexpr size_t kMaxTextRun = 1024;

  explicit Decoder(CommandSink &sink) : sink_(sink) {}
  Decoder(const Decoder &) = delete;
  Decoder &operator=(const Decoder &) = delete;

  // Decodes bytes, delivering every command they complete to the sink, in order.
  void Feed(std::span<const uint8_t> bytes);
  // The stream ended (host gone, or a command stayed incomplete too long): a pending text run is
  // delivered as text without terminator, any other partial command as kIncomplete.
  void EndOfStream();
  // Forgets any partial command without delivering it and starts a new stream at offset 0. The
  // print mode stays: it is the printer's, not the stream's.
  void Reset();

  // Bytes received that do not yet form a whole command.
  size_t PendingBytes() const { return buffer_.size() - start_; }
  // The print mode the decoder currently assumes (last 1B 21 value, 0 after a reset); it decides
  // the glyph size of 1B 26.
  uint8_t print_mode() const { return print_mode_; }
  // Whether text is read as two-byte codes (a wide character set is selected).
  bool two_byte_text() const { return two_byte_text_; }

 private:
  struct Frame {
    bool complete;
    size_t length;  // when complete: the command's length; else the least length still needed
    CommandKind kind;
    uint8_t header;
  };
  Frame FrameAt(std::span<const uint8_t> bytes) const;
  void Deliver(size_t length, CommandKind kind, uint8_t header);

  CommandSink &sink_;
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;     // first byte of the pending command in buffer_
  size_t need_ = 1;      // buffer_ holds a frame only once PendingBytes() reaches this
  uint64_t offset_ = 0;  // stream offset of buffer_[start_]
  uint8_t print_mode_ = 0;
  bool two_byte_text_ = false;
};

}  // namespace k72::vprinter
