/*
 * Checks that Decoder splits byte streams written by the K72Tb toolbox encoders into commands of
 * the expected kinds and exact byte lengths. This holds whether each encoder is decoded alone, all
 * are chained, or the stream is fed in any pieces. Encode runs an encoder into a buffer, and
 * DecodeAll or a Decoder feeding a Collector yields Commands with kind, bytes and stream offset.
 * Further tests pin the framing of unknown and variable-length commands, the payload accessors,
 * long-text splitting, Reset and two-byte text while a wide character set is selected.
 */
#include "decoder.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "K72TB.h"
#include "test_support.h"

namespace k72::vprinter {
namespace {

using testing::Bytes;
using testing::DecodeAll;
using testing::Encode;
using testing::FromHex;
using K = CommandKind;

// Bytes 1, 2, 3 and on, wrapping from 255 to 0; payloads of 2048 bytes therefore hold zeros and
// control bytes, which the decoder must frame by counts rather than by scanning for them.
Bytes Counting(size_t n) {
  Bytes bytes(n);
  std::iota(bytes.begin(), bytes.end(), uint8_t{1});
  return bytes;
}
const Bytes kData = Counting(2048);
// The encoders take byte pointers; this reinterprets a string literal without copying it.
const uint8_t *Text(const char *text) {
  return reinterpret_cast<const uint8_t *>(text);
}

struct EncoderCase {
  const char *name;
  // A lambda binding the encoder's own arguments, so every case has the same (buffer, size) shape
  // that Encode calls.
  testing::Encoder encode;
  std::vector<CommandKind> kinds;  // what the bytes decode to, in order
};

// Every encoder of the toolbox, each decoded on its own: the kinds must come out in order, and
// the commands' lengths must add up to exactly what the encoder wrote.
const std::vector<EncoderCase> &EncoderCases() {
  // Built once on first use and shared by the three tests that walk the whole list.
  static const std::vector<EncoderCase> cases = {
      {"Text", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetText(b, s, "Hello"); }, {K::kText}},
      {"EmptyText", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetText(b, s, ""); }, {K::kText}},
      {"HighText",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetText(b, s, "\xA4\xFF~"); },
       {K::kText}},
      {"TextWithNewline",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetText(b, s, "****\n"); },
       {K::kText, K::kLineFeed, K::kText}},
      {"HorizontalTab",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetHorizontalTab(b, s, 2); },
       {K::kHorizontalTab, K::kHorizontalTab}},
      {"LineFeed",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetLineFeed(b, s, 3); },
       {K::kLineFeed, K::kLineFeed, K::kLineFeed}},
      {"FormFeed",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetFormFeed(b, s, 1); },
       {K::kFormFeed}},
      {"PrinterReset", K72Tb_LcSetPrinterReset, {K::kPrinterReset}},
      {"PrintMode",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrintMode(b, s, 0x33); },
       {K::kPrintMode}},
      {"LinePitch16Inch", K72Tb_LcSetLinePitch16Inch, {K::kLinePitch16Inch}},
      {"LinePitch",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetLinePitch(b, s, 0x1B); },
       {K::kLinePitch}},
      {"LineSpacing",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetLineSpacing(b, s, 0x0A); },
       {K::kLineSpacing}},
      {"PageLength",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPageLength(b, s, 0); },
       {K::kPageLength}},
      {"ForwardPaperFeed",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetForwardPaperFeed(b, s, 0x1D); },
       {K::kForwardPaperFeed}},
      {"BackwardPaperFeed",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBackwardPaperFeed(b, s, 16); },
       {K::kBackwardPaperFeed}},
      {"Rotation",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetRotation(b, s, 48, 0); },
       {K::kRotation}},
      {"MotorExcitation",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetMotorExcitation(b, s, 0x8D); },
       {K::kMotorExcitation}},
      {"ForwardLineFeed",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetForwardLineFeed(b, s, 25); },
       {K::kForwardLineFeed}},
      {"BackwardLineFeed",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBackwardLineFeed(b, s, 1); },
       {K::kBackwardLineFeed}},
      {"PrintSpeed",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrintSpeed(b, s, 97); },
       {K::kPrintSpeed}},
      {"UpsideDown",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetUpsideDownPrinting(b, s, 1); },
       {K::kUpsideDownPrinting}},
      {"EnableReverse", K72Tb_LcSetEnableReversePrinting, {K::kEnableReversePrinting}},
      {"DisableReverse", K72Tb_LcSetDisableReversePrinting, {K::kDisableReversePrinting}},
      {"ReverseOn",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetReversePrinting(b, s, 1); },
       {K::kEnableReversePrinting}},
      {"DetectionFunction",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetDetectionFunction(b, s, 0x1C); },
       {K::kDetectionFunction}},
      {"ImprEnergyCorrection",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetImprEnergyCorrection(b, s, 90); },
       {K::kImprEnergyCorrection}},
      {"Parameter",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetParameter(b, s, 0x1D); },
       {K::kParameter}},
      {"MarkDetection", K72Tb_LcSetMarkDetectionExecution, {K::kMarkDetectionExecution}},
      {"PrintQuality",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrintQuality(b, s, -2); },
       {K::kPrintQuality}},
      {"LeftMargin",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetLeftMargin(b, s, 0x1234); },
       {K::kLeftMargin}},
      {"StatusRequest",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetStatusRequest(b, s, 0x16); },
       {K::kStatusRequest}},
      {"BarCodeWidth",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBarCodeWidth(b, s, 2, 3); },
       {K::kBarCodeWidth}},
      {"BarCodeHeight",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBarCodeHeight(b, s, 80); },
       {K::kBarCodeHeight}},
      {"BarCodeMagnification",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBarCodeWidthMagnification(b, s, 3); },
       {K::kBarCodeWidthMagnification}},
      {"EndOfPage", K72Tb_LcSetEndOfPage, {K::kEndOfPage}},
      {"EndOfDocument", K72Tb_LcSetEndOfDocument, {K::kEndOfDocument}},
      {"PrintInfo", K72Tb_LcSetPrintInfo, {K::kPrintInfo}},
      {"SoftReset", K72Tb_LcSetSoftReset, {K::kSoftReset}},
      {"HardReset", K72Tb_LcSetHardReset, {K::kHardReset}},
      {"Reset", K72Tb_LcSetReset, {K::kReset}},
      {"PrintSpeedExtended",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrintSpeedExtended(b, s, 0x34); },
       {K::kPrintSpeedExtended}},
      {"FeedReduction",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetFeedReduction(b, s, 5); },
       {K::kFeedReduction}},
      {"FeedLengths",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetFeedLengths(b, s, 1, 2); },
       {K::kFeedLengths}},
      {"PrintInfoEnabled",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrintInfoEnabled(b, s, 1); },
       {K::kPrintInfoEnabled}},
      // Compound commands.
      {"TabPositions",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetHorizontalTabPos(b, s, 8, 16, 300, 0); },
       {K::kHorizontalTabPos}},
      {"NoTabPositions",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetHorizontalTabPos(b, s, 0); },
       {K::kHorizontalTabPos}},
      {"ThirtyTwoTabPositions",
       [](uint8_t *b, uint32_t s) {
         // Thirty-four positions go in, yet a single command must come out, so what the encoder
         // writes has to frame as one tab-position command, which holds at most 32 (see
         // FramingRules).
         return K72Tb_LcSetHorizontalTabPos(b, s, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                            16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                            30, 31, 32, 33, 34, 0);
       },
       {K::kHorizontalTabPos}},
      {"GraphicsLine",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetGraphicsLine(b, s, kData.data(), 448); },
       {K::kGraphicsLine}},
      {"BarCodeUpcA",
       [](uint8_t *b, uint32_t s) {
         // Type 'A' with its 12 data bytes, taken by the decoder from the count rather than the
         // text.
         return K72Tb_LcSetBarCodePrint(b, s, 'A', 12, Text("012345678905"), 1);
       },
       {K::kBarCodePrint}},
      {"BarCodeCode39",
       [](uint8_t *b, uint32_t s) {
         return K72Tb_LcSetBarCodePrint(b, s, 'E', 7, Text("*K-72 *"), 1);
       },
       {K::kBarCodePrint}},
      {"BarCodeEmpty",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBarCodePrint(b, s, 'H', 0, Text(""), 1); },
       {K::kBarCodePrint}},
      {"BarCodeBinary",
       [](uint8_t *b, uint32_t s) {
         // 200 bytes of counting data, including 0A and 1B, that must stay inside the bar code's
         // payload.
         return K72Tb_LcSetBarCodePrint(b, s, 'H', 200, kData.data(), 0);
       },
       {K::kBarCodePrint}},
      {"ExtRegCharSet",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetExtRegCharSet(b, s, 1); },
       {K::kExtRegCharSet}},
      {"ExtRegCharDefSmall",
       [](uint8_t *b, uint32_t s) {
         // Each character definition is preceded by a print-mode command, because the decoder
         // sizes the glyphs from the print mode in force. A different mode makes the same
         // definition too short (see FramingRules).
         return K72Tb_LcSetExtRegCharDef(b, s, 0, 0x41, 0x43, kData.data());
       },
       {K::kPrintMode, K::kExtRegCharDef}},
      {"ExtRegCharDefLarge",
       [](uint8_t *b, uint32_t s) {
         return K72Tb_LcSetExtRegCharDef(b, s, 1, 0x20, 0x27, kData.data());
       },
       {K::kPrintMode, K::kExtRegCharDef}},
      {"ExtRegCharDefDoubleWide",
       [](uint8_t *b, uint32_t s) {
         return K72Tb_LcSetExtRegCharDef(b, s, 0x32, 0xF0, 0xFF, kData.data());
       },
       {K::kPrintMode, K::kExtRegCharDef}},
      {"ExtRegCharDel",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetExtRegCharDel(b, s, 0, 0x41, 0x43); },
       {K::kPrintMode, K::kExtRegCharDel, K::kExtRegCharDel, K::kExtRegCharDel}},
      {"ExtRegCharClr",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetExtRegCharClr(b, s, 1); },
       {K::kPrintMode, K::kExtRegCharClr}},
      {"RegImgDef",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetRegImgDef(b, s, 1, 7, 0x105, kData.data()); },
       {K::kRegImgDef}},
      {"RegImgClr",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetRegImgClr(b, s, 9); },
       {K::kRegImgClr}},
      {"RegImgPrint",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetRegImgPrint(b, s, 1, 0); },
       {K::kRegImgPrint}},
      {"BlackMarkSize",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBlackMarkSize(b, s, 10, 65); },
       {K::kBlackMarkSize}},
      {"BurnTimeCorr",
       [](uint8_t *b, uint32_t s) {
         // The decoder frames this table at 16 bytes whatever its count byte says.
         return K72Tb_LcSetBurnTimeCorr(b, s, 1, -2, 3, -4, 5, -6, 7, -8, 9, -10, 127);
       },
       {K::kBurnTimeCorr}},
      {"DHisPreBurnFac",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetDHisPreBurnFac(b, s, 50); },
       {K::kDHisPreBurnFac}},
      {"MultiStrobeFac",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetMultiStrobeFac(b, s, 2); },
       {K::kMultiStrobeFac}},
      {"WideCharset",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetWideCharset(b, s, 2); },
       {K::kWideCharset}},
      {"BarCodeSubTitle",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBarCodeSubTitle(b, s, 1, 2); },
       {K::kBarCodeSubTitle}},
      {"PositionStampSet", K72Tb_LcSetPositionStampSet, {K::kPositionStampSet}},
      {"PositionStampFeed",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPositionStampFeed(b, s, 4660); },
       {K::kPositionStampFeed}},
      {"FlashWriteProtect",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetFlashWriteProtect(b, s, 1); },
       {K::kFlashWriteProtect}},
      {"CutterCommand",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetCutterCommand(b, s, 1, 1, 0x1B1D); },
       {K::kCutterCommand}},
      {"HostControlCommand",
       [](uint8_t *b, uint32_t s) { return K72Tb_LcSetHostControlCommand(b, s, 0x0A, 258); },
       {K::kHostControlCommand}},
      {"EscapeCommandText",
       [](uint8_t *b, uint32_t s) {
         // Bracketed hex and quoted text with an escaped newline make four commands: the bracketed
         // cutter command, the text, its line feed and the bracketed status request.
         return K72Tb_LcSetEscapeCmd(b, s, "[1b CD 04 e8 00 01 01 FF] \"Total\"\\n[1D 61 16]");
       },
       {K::kCutterCommand, K::kText, K::kLineFeed, K::kStatusRequest}},
  };
  return cases;
}

TEST(DecoderTest, DecodesEveryEncoderWithItsLength) {
  for (const EncoderCase &c : EncoderCases()) {
    SCOPED_TRACE(c.name);
    // Runs the encoder once into a buffer and keeps only the bytes it reported writing.
    const Bytes bytes = Encode(c.encode);
    ASSERT_FALSE(bytes.empty());
    const std::vector<Command> commands = DecodeAll(bytes);
    std::vector<CommandKind> kinds;
    Bytes joined;
    for (const Command &command : commands) {
      kinds.push_back(command.kind);
      // Joining every command's bytes must give the input back, so commands are contiguous, with
      // no byte dropped or doubled.
      testing::Append(joined, command.bytes);
    }
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(joined, bytes);
    // A single command is decoded with exactly the length the encoder gave it.
    if (c.kinds.size() == 1) {
      // Guards against a command that is framed too short while the remainder still decodes as the
      // expected kinds.
      EXPECT_EQ(commands.front().size(), bytes.size());
    }
  }
}

// All encoders chained into one stream, as the tools send them: every command still ends where
// the next one begins.
TEST(DecoderTest, ChainedStreamDecodesCommandByCommand) {
  Bytes stream;
  std::vector<CommandKind> expected;
  for (const EncoderCase &c : EncoderCases()) {
    testing::Append(stream, Encode(c.encode));
    expected.insert(expected.end(), c.kinds.begin(), c.kinds.end());
  }
  testing::Collector collector;
  Decoder decoder(collector);
  decoder.Feed(stream);
  // No EndOfStream is called, so every command must complete on its own bytes and nothing may stay
  // buffered.
  EXPECT_EQ(decoder.PendingBytes(), 0u);
  EXPECT_EQ(collector.Kinds(), expected);
}

TEST(DecoderTest, AnySplitGivesTheSameCommands) {
  Bytes stream;
  for (const EncoderCase &c : EncoderCases()) testing::Append(stream, Encode(c.encode));
  // The one-piece decode is the reference; the offsets compared below are positions in the whole
  // stream, so they must not restart with each Feed.
  const std::vector<Command> whole = DecodeAll(stream);
  const auto same = [&](const std::vector<Command> &got) {
    ASSERT_EQ(got.size(), whole.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, whole[i].kind) << i;
      EXPECT_EQ(got[i].bytes, whole[i].bytes) << i;
      EXPECT_EQ(got[i].offset, whole[i].offset) << i;
    }
  };
  // Every two-piece split.
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    testing::Collector collector;
    Decoder decoder(collector);
    decoder.Feed(std::span<const uint8_t>(stream).first(cut));
    decoder.Feed(std::span<const uint8_t>(stream).subspan(cut));
    // Flushes whatever the decoder still holds, so a cut at the very end is treated like an
    // unsplit stream.
    decoder.EndOfStream();
    SCOPED_TRACE(cut);
    same(collector.commands);
    // Stops at the first failing cut, since one framing fault would otherwise repeat for thousands
    // of cuts.
    if (::testing::Test::HasFailure()) return;
  }
  // Byte by byte, and random pieces.
  std::mt19937 random(72);
  for (size_t round = 0; round < 20; ++round) {
    testing::Collector collector;
    Decoder decoder(collector);
    for (size_t at = 0; at < stream.size();) {
      // Round 0 feeds one byte at a time; the other rounds feed 1 to 300 bytes, clamped to what
      // remains.
      const size_t piece =
          round == 0 ? 1 : std::min<size_t>(1 + random() % 300, stream.size() - at);
      decoder.Feed(std::span<const uint8_t>(stream).subspan(at, piece));
      at += piece;
    }
    decoder.EndOfStream();
    same(collector.commands);
  }
}

// Bytes the printer does not know, and the edges of the variable commands.
TEST(DecoderTest, FramingRules) {
  struct Case {
    const char *name;
    const char *hex;
    // Size counts every byte of the command, introducer, count and text terminator included.
    std::vector<std::pair<CommandKind, size_t>> commands;  // kind and length
  };
  // A lone unknown control byte costs one byte, and an unknown escape costs two. An introducer
  // before another introducer or a control byte is dropped alone, so the next command is still
  // found. An unknown extended code is skipped by its count byte, 4 header bytes plus 3 giving 7.
  // A command cut off at the end comes out as kIncomplete with the bytes it had.
  const Case cases[] = {
      {"lone control byte", "01 0D 41", {{K::kUnknown, 1}, {K::kUnknown, 1}, {K::kText, 1}}},
      {"unknown escape skips two bytes", "1B 99 41 00", {{K::kUnknown, 2}, {K::kText, 2}}},
      {"introducer before introducer", "1B 1B 40", {{K::kUnknown, 1}, {K::kPrinterReset, 2}}},
      {"introducer before control byte", "1D 0A", {{K::kUnknown, 1}, {K::kLineFeed, 1}}},
      {"unknown extended code by its count",
       "1B CD 03 55 01 02 03 41",
       {{K::kUnknownExtended, 7}, {K::kText, 1}}},
      {"known code with a foreign count", "1B CD 03 E1 00 01 02", {{K::kUnknownExtended, 7}}},
      {"burn-time table ignores its count byte",
       "1B CD 11 E2 00 01 02 03 04 05 06 07 08 09 0A 0B",
       {{K::kBurnTimeCorr, 16}}},
      {"data piece of any count", "1B CD 02 F7 AA BB", {{K::kDataPiece, 6}}},
      {"F7 without data is the reset", "1B CD 00 F7", {{K::kReset, 4}}},
      {"tab list stops after 32 positions",
       "1B 44 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C "
       "1D 1E 1F 20 21 00",
       {{K::kHorizontalTabPos, 34}, {K::kText, 2}}},
      {"tab list of 32 positions with its terminator",
       "1B 44 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C "
       "1D 1E 1F 20 00 41",
       {{K::kHorizontalTabPos, 35}, {K::kText, 1}}},
      {"registered image with zero size and a number", "1D 26 05 00 03 00", {{K::kRegImgDef, 6}}},
      {"registered characters last before first", "1B 26 00 43 41 00", {{K::kExtRegCharDef, 6}}},
      {"registered characters follow the print mode",
       "1B 21 01 1B 26 00 41 41 00",
       {{K::kPrintMode, 3}, {K::kIncomplete, 6}}},
      {"cut-off command at the end", "41 42 1D 61", {{K::kText, 2}, {K::kIncomplete, 2}}},
      {"text without terminator at the end", "41 42 43", {{K::kText, 3}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Command> commands = DecodeAll(FromHex(c.hex));
    std::vector<std::pair<CommandKind, size_t>> got;
    // Compares kinds and sizes only; the bytes themselves are covered by the encoder tests.
    for (const Command &command : commands) got.emplace_back(command.kind, command.size());
    EXPECT_EQ(got, c.commands);
  }
}

// The only line longer than 448 dots the encoder makes cannot be framed: the printer takes 56
// bytes for the line and reads the rest as what follows.
TEST(DecoderTest, GraphicsLineIsAlways56Bytes) {
  // 449 dots round up to 57 bytes; the last is 'A', so the byte the decoder leaves over is
  // recognisable as text.
  Bytes bits(57, 0xFF);
  bits.back() = 'A';
  const Bytes bytes = Encode(
      [&](uint8_t *b, uint32_t s) { return K72Tb_LcSetGraphicsLine(b, s, bits.data(), 449); });
  const std::vector<Command> commands = DecodeAll(bytes);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].kind, K::kGraphicsLine);
  // 56 bytes are 448 dots, the fixed size of a graphics line.
  EXPECT_EQ(commands[0].Payload().size(), 56u);
  EXPECT_EQ(commands[1].kind, K::kText);
  EXPECT_EQ(commands[1].Text(), "A");
}

TEST(DecoderTest, ValuesAndPayloads) {
  // "1B 26 00 41 42 00" defines glyphs 41 to 42; the 64 hex digits give two 16-byte glyphs of 0x77
  // each.
  const Bytes stream =
      FromHex("1B 26 00 41 42 00" + std::string(2 * 32, '7') +  // two 16-byte glyphs
              "1D 6B 41 03 31 32 33"                            // bar code
              "1B 44 08 10 FF 00"                               // tab positions
              "48 69 00");                                      // text
  const std::vector<Command> commands = DecodeAll(stream);
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].GlyphBytes(), 16u);
  EXPECT_EQ(commands[0].Payload().size(), 32u);
  EXPECT_EQ(testing::ToHex(commands[1].Payload()), "313233");
  // Value(0) is the byte after the command code, here the bar code type, while the payload starts
  // after the count.
  EXPECT_EQ(commands[1].Value(0), 0x41);
  // The tab payload stops before its 00 terminator.
  EXPECT_EQ(testing::ToHex(commands[2].Payload()), "0810FF");
  EXPECT_EQ(commands[3].Text(), "Hi");
  EXPECT_TRUE(commands[3].Terminated());
  // The text command includes its terminator, so it starts 3 bytes before the end.
  EXPECT_EQ(commands[3].offset, stream.size() - 3);
}

TEST(DecoderTest, LongTextComesInPieces) {
  // Two full runs plus 10 bytes, so the text is delivered as three kText commands and only the
  // last carries the terminator.
  const std::string text(Decoder::kMaxTextRun * 2 + 10, 'x');
  const Bytes bytes =
      Encode([&](uint8_t *b, uint32_t s) { return K72Tb_LcSetText(b, s, text.c_str()); });
  const std::vector<Command> commands = DecodeAll(bytes);
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].Text().size(), Decoder::kMaxTextRun);
  EXPECT_FALSE(commands[0].Terminated());
  EXPECT_EQ(commands[2].Text().size(), 10u);
  EXPECT_TRUE(commands[2].Terminated());
}

TEST(DecoderTest, ResetDropsAPartialCommandButKeepsThePrintMode) {
  testing::Collector collector;
  Decoder decoder(collector);
  decoder.Feed(FromHex("1B 21 01 1D 26 01 02"));
  // "1B 21 01" completed as a print mode, and the four bytes of the unfinished "1D 26" command are
  // held back.
  EXPECT_EQ(decoder.PendingBytes(), 4u);
  decoder.Reset();
  EXPECT_EQ(decoder.PendingBytes(), 0u);
  // Reset drops the held bytes without emitting them, but the print mode already decoded stays 1.
  EXPECT_EQ(decoder.print_mode(), 1);
  decoder.Feed(FromHex("1B 40"));
  ASSERT_EQ(collector.commands.size(), 2u);
  EXPECT_EQ(collector.commands[1].kind, K::kPrinterReset);
  // Offsets restart at 0 after Reset.
  EXPECT_EQ(collector.commands[1].offset, 0u);
  // 1B 40 is the printer reset, which puts the print mode back to 0.
  EXPECT_EQ(decoder.print_mode(), 0);
}

// With a wide character set selected, a byte 80-FF and the byte after it are one character code,
// even when that second byte is a control byte; ASCII stays one byte a character.
TEST(DecoderTest, TwoByteTextWhileAWideSetIsSelected) {
  struct Case {
    const char *name;
    const char *hex;
    std::vector<std::pair<CommandKind, size_t>> commands;  // after the selection
  };
  const Case cases[] = {
      {"codes with control second bytes",
       "E0 00 E0 0A E0 1B 41 0A",
       {{K::kText, 7}, {K::kLineFeed, 1}}},
      {"terminator after a code", "A1 A1 00 1B 40", {{K::kText, 3}, {K::kPrinterReset, 2}}},
      {"a first byte cut off at the end", "41 E0", {{K::kText, 2}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // "1B CD 02 E1 00 01" selects a wide set; it decodes as the first command, which the loop
    // below skips.
    const std::vector<Command> commands =
        DecodeAll(FromHex(std::string("1B CD 02 E1 00 01 ") + c.hex));
    std::vector<std::pair<CommandKind, size_t>> got;
    for (size_t i = 1; i < commands.size(); ++i)
      got.emplace_back(commands[i].kind, commands[i].size());
    // In the first case, E0 00, E0 0A and E0 1B are each one character code, so neither the 00 nor
    // the 1B ends the text. In the second, the 00 after the code A1 A1 does end it. In the third,
    // a lone first byte at the end is kept as text.
    EXPECT_EQ(got, c.commands);
  }
  // Selection 7 (the end of every character set printout) and resets end two-byte text.
  testing::Collector collector;
  Decoder decoder(collector);
  decoder.Feed(FromHex("1B CD 02 E1 00 02"));
  // Selection 2 turns two-byte text on as well.
  EXPECT_TRUE(decoder.two_byte_text());
  decoder.Feed(FromHex("1B CD 02 E1 00 07 E0 0A"));
  EXPECT_FALSE(decoder.two_byte_text());
  // After selection 7, E0 is one byte of text again, so the 0A that follows is a line feed on its
  // own.
  EXPECT_EQ(collector.commands.back().kind, K::kLineFeed);
  decoder.Feed(FromHex("1B CD 02 E1 00 03 1B 40"));
  // The printer reset 1B 40 also ends two-byte text, even right after a selection that turned it
  // on.
  EXPECT_FALSE(decoder.two_byte_text());
}

}  // namespace
}  // namespace k72::vprinter
