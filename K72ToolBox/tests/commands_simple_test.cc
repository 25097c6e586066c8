/*
 * Checks the simple command encoders of K72TB.h against a table of calls and the exact bytes each
 * must write. Each entry goes through ExpectEncodes: a size query with a null buffer, then a
 * buffer of exactly that size, then a buffer one byte short that must stay untouched. The same
 * table is then chained into one buffer, where each call gets only the room left after the earlier
 * results. A second table covers refused calls, whose size query still answers but which write
 * nothing: zero counts, negative counts read as unsigned sizes, and sizes of 2^31 or more. A last
 * test calls a C-linkage function and expects it to return 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "K72TB.h"
#include "encoder_test_support.h"

// C linkage lets this C++ file call the function by its unmangled name; HeaderAsC expects it to
// return 1.
extern "C" int k72_header_c_smoke(void);

namespace {

using namespace k72::toolbox::testing;

// Hides a constant from the compiler, so that a wide value can be passed to a byte argument the
// way a caller's variable would be.
int32_t Runtime(int32_t value) {
  // Because the variable is volatile, the compiler must store the value and read it back, so it
  // cannot fold the value into a constant at the call site.
  static volatile int32_t hidden;
  hidden = value;
  return hidden;
}

// Every simple command with arguments that show its bytes, the byte-argument rules included.
constexpr EncoderCase kSimpleCommands[] = {
    {"Text", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetText(b, s, "Hello"); },
     "48 65 6C 6C 6F 00"},
    {"EmptyText", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetText(b, s, ""); }, "00"},
    {"TextWithHighBytes", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetText(b, s, "\xAB\xBB"); },
     "AB BB 00"},
    {"HorizontalTab", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetHorizontalTab(b, s, 3); },
     "09 09 09"},
    {"LineFeed", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetLineFeed(b, s, 3); }, "0A 0A 0A"},
    {"FormFeed", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetFormFeed(b, s, 1); }, "0C"},
    {"PrinterReset", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrinterReset(b, s); }, "1B 40"},
    {"PrintMode", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrintMode(b, s, 3); }, "1B 21 03"},
    {"LinePitch16Inch", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetLinePitch16Inch(b, s); },
     "1B 32"},
    {"LinePitch", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetLinePitch(b, s, 0x18); },
     "1B 33 18"},
    {"LineSpacing", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetLineSpacing(b, s, 5); },
     "1B 41 05"},
    {"PageLength", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPageLength(b, s, 0xFF); },
     "1B 43 FF"},
    {"ForwardPaperFeed",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetForwardPaperFeed(b, s, 0x10); }, "1B 4A 10"},
    {"BackwardPaperFeed",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBackwardPaperFeed(b, s, 0x20); }, "1B 4B 20"},
    {"Rotation", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetRotation(b, s, 1, 2); },
     "1B 56 01 02"},
    {"MotorExcitation100",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetMotorExcitation(b, s, 100); }, "1B 58 C8 C8"},
    {"MotorExcitation200",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetMotorExcitation(b, s, 200); }, "1B 58 90 90"},
    {"MotorExcitation128",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetMotorExcitation(b, s, 128); }, "1B 58 00 00"},
    {"MotorExcitation255",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetMotorExcitation(b, s, 255); }, "1B 58 FE FE"},
    {"ForwardLineFeed", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetForwardLineFeed(b, s, 4); },
     "1B 64 04"},
    {"BackwardLineFeed",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBackwardLineFeed(b, s, 255); }, "1B 65 FF"},
    {"PrintSpeed", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrintSpeed(b, s, 7); },
     "1B 73 07"},
    {"UpsideDownOn", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetUpsideDownPrinting(b, s, -5); },
     "1B 7B 01"},
    {"UpsideDownOff", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetUpsideDownPrinting(b, s, 0); },
     "1B 7B 00"},
    {"EnableReversePrinting",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetEnableReversePrinting(b, s); }, "1B 1E"},
    {"DisableReversePrinting",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetDisableReversePrinting(b, s); }, "1B 1F"},
    {"ReversePrintingOn",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetReversePrinting(b, s, INT32_MIN); }, "1B 1E"},
    {"ReversePrintingOff",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetReversePrinting(b, s, 0); }, "1B 1F"},
    {"DetectionFunction",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetDetectionFunction(b, s, 1); }, "1C 39 01"},
    {"ImprEnergyCorrection",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetImprEnergyCorrection(b, s, 0x80); },
     "1C 45 80"},
    {"Parameter", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetParameter(b, s, 2); }, "1C 72 02"},
    {"MarkDetectionExecution",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetMarkDetectionExecution(b, s); }, "1D 3C"},
    {"PrintQuality0", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrintQuality(b, s, 0); },
     "1D 45 00"},
    {"PrintQuality1", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrintQuality(b, s, 1); },
     "1D 45 01"},
    {"PrintQuality5", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrintQuality(b, s, 5); },
     "1D 45 01"},
    {"PrintQualityMax",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrintQuality(b, s, INT32_MAX); }, "1D 45 01"},
    {"PrintQualityMinus1", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrintQuality(b, s, -1); },
     "1D 45 FF"},
    {"PrintQualityMinus2", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrintQuality(b, s, -2); },
     "1D 45 FE"},
    {"LeftMargin256", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetLeftMargin(b, s, 256); },
     "1D 4C 00 01"},
    {"LeftMargin1023", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetLeftMargin(b, s, 1023); },
     "1D 4C FF 03"},
    {"LeftMargin4660", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetLeftMargin(b, s, 4660); },
     "1D 4C 34 02"},
    {"LeftMarginAllBits",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetLeftMargin(b, s, 0xFFFFFFFFu); },
     "1D 4C FF 03"},
    {"StatusRequest", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetStatusRequest(b, s, 0x16); },
     "1D 61 16"},
    {"BarCodeWidth", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBarCodeWidth(b, s, 2, 3); },
     "1D 65 02 03"},
    {"BarCodeHeight", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBarCodeHeight(b, s, 0x50); },
     "1D 68 50"},
    {"BarCodeWidthMagnification",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBarCodeWidthMagnification(b, s, 2); },
     "1D 77 02"},
    {"EndOfPage", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetEndOfPage(b, s); }, "1B CD 00 70"},
    {"EndOfDocument", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetEndOfDocument(b, s); },
     "1B CD 00 71"},
    {"PrintInfo", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrintInfo(b, s); }, "1B CD 00 FF"},
    {"SoftReset", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetSoftReset(b, s); }, "1B CD 00 F9"},
    {"HardReset", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetHardReset(b, s); }, "1B CD 00 F8"},
    {"Reset", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetReset(b, s); }, "1B CD 00 F7"},
    {"PrintSpeedExtended",
     [](uint8_t *b, uint32_t s) {
       // The uint8_t cast keeps only the low byte, so 0x1234 reaches the encoder as 0x34, the
       // fifth expected byte.
       return K72Tb_LcSetPrintSpeedExtended(b, s, static_cast<uint8_t>(Runtime(0x1234)));
     },
     "1B CD 02 42 34 1E"},
    {"FeedReduction", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetFeedReduction(b, s, 3); },
     "1B CD 01 80 03"},
    {"FeedLengths", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetFeedLengths(b, s, 1, 2); },
     "1B CD 02 81 01 02"},
    {"PrintInfoEnabled",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrintInfoEnabled(b, s, 1); }, "1B CD 01 82 01"},
};

// SCOPED_TRACE names the failing entry, because every case shares this one loop and ExpectEncodes
// only sees the bytes.
TEST(SimpleCommands, WriteTheirBytesAndKeepTheSizeConvention) {
  for (const EncoderCase &c : kSimpleCommands) {
    SCOPED_TRACE(c.name);
    ExpectEncodes(c);
  }
}

// Only size bytes are offered in total, so the chain must fill the buffer exactly.
TEST(SimpleCommands, ChainIntoOneBufferWithAnOffset) {
  // The tools' pattern: one buffer, each encoder gets the rest of it, the results add up.
  std::vector<uint8_t> expected;
  for (const EncoderCase &c : kSimpleCommands) {
    const std::vector<uint8_t> bytes = FromHex(c.bytes);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  // The buffer is 3 bytes longer than the room the encoders are told about; those extra sentinel
  // bytes catch a write past the reported size.
  std::vector<uint8_t> buffer(expected.size() + 3, kSentinel);
  const auto size = static_cast<uint32_t>(expected.size());
  uint32_t used = 0;
  // Each call gets the remaining room (size - used) and adds what it wrote. If one encoder wrote
  // fewer bytes than its table entry, every later command would shift and the hex comparison would
  // fail.
  for (const EncoderCase &c : kSimpleCommands) used += c.encode(buffer.data() + used, size - used);
  // ASSERT rather than EXPECT: with a wrong total, the span and subspan below would compare the
  // wrong ranges.
  ASSERT_EQ(used, expected.size());
  EXPECT_EQ(ToHex(std::span(buffer).first(used)), ToHex(expected));
  EXPECT_TRUE(AllSentinel(std::span(buffer).subspan(used)));

  // Once the buffer is full, further commands add nothing.
  EXPECT_EQ(K72Tb_LcSetPrinterReset(buffer.data() + used, size - used), 0u);
  // With a real buffer and no room, even a repeated code returns 0; it reports its count only to a
  // null-buffer size query.
  EXPECT_EQ(K72Tb_LcSetLineFeed(buffer.data() + used, size - used, 1), 0u);
  EXPECT_TRUE(AllSentinel(std::span(buffer).subspan(used)));
}

// query is what a null-buffer call answers. The encoder then gets a real 4096-byte sentinel buffer
// with size bytes of room (4096 unless given) and must return 0 without writing.
constexpr RefusalCase kSimpleRefusals[] = {
    {"NullText", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetText(b, s, nullptr); }, 0},
    {"ForwardLineFeedOfNoLines",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetForwardLineFeed(b, s, 0); }, 3},
    {"BackwardLineFeedOfNoLines",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetBackwardLineFeed(b, s, 0); }, 3},
    // Only the low byte of a byte argument counts: 256 lines are 0 lines.
    {"ForwardLineFeedOf256Lines",
     [](uint8_t *b, uint32_t s) {
       // 256 is 0x100, and its low byte is 0, so this is refused exactly like
       // ForwardLineFeedOfNoLines, with the same query of 3.
       return K72Tb_LcSetForwardLineFeed(b, s, static_cast<uint8_t>(Runtime(256)));
     },
     3},
    // The repeated codes answer the count unchanged, even when nothing could be written.
    {"LineFeedOfNone", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetLineFeed(b, s, 0); }, 0},
    {"HorizontalTabNegative",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetHorizontalTab(b, s, -1); }, 0xFFFFFFFFu},
    {"LineFeedNegativeIntoTheLargestSize",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetLineFeed(b, s, -1); }, 0xFFFFFFFFu,
     0xFFFFFFFFu},
    {"FormFeedMostNegative",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetFormFeed(b, s, INT32_MIN); }, 0x80000000u,
     0xFFFFFFFFu},
    {"LineFeedLongerThanTheBuffer",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetLineFeed(b, s, 5000); }, 5000},
    // Buffer sizes of 2^31 and more cannot be copied into; the encoders refuse them.
    {"FixedCommandIntoA2GiBSize",
     [](uint8_t *b, uint32_t s) { return K72Tb_LcSetPrinterReset(b, s); }, 2, 0x80000000u},
    {"TextIntoA2GiBSize", [](uint8_t *b, uint32_t s) { return K72Tb_LcSetText(b, s, "Hi"); }, 3,
     0x80000000u},
};

// Each case is checked twice: once as a null-buffer query, then with a real sentinel buffer that
// must come back unchanged.
TEST(SimpleCommands, RefusedCallsWriteNothing) {
  for (const RefusalCase &c : kSimpleRefusals) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c);
  }
}

// The size passed is 1000 of the buffer's 1010 bytes, so the last 10 bytes show whether the run
// stopped at its count.
TEST(SimpleCommands, RepeatedCodesFillExactlyTheCount) {
  // A long run goes out whole and stops at its count.
  std::vector<uint8_t> buffer(1010, kSentinel);
  // The count equals the room exactly, so a run one byte too long would touch buffer[1000].
  ASSERT_EQ(K72Tb_LcSetFormFeed(buffer.data(), 1000, 1000), 1000u);
  EXPECT_TRUE(
      std::all_of(buffer.begin(), buffer.begin() + 1000, [](uint8_t b) { return b == 0x0C; }));
  EXPECT_TRUE(AllSentinel(std::span(buffer).subspan(1000)));
}

// The helper is declared extern "C" above; the test only needs its result of 1.
TEST(HeaderAsC, EncodesFromACTranslationUnit) {
  EXPECT_EQ(k72_header_c_smoke(), 1);
}

}  // namespace
