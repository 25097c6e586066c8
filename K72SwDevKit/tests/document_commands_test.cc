/*
 * Checks that each of the 60 K72Sdk_DcAdd members appends to a document exactly the bytes that the
 * K72Tb_LcSet encoder of the same name writes for the same arguments. The ROW macro pastes the
 * name into both calls and wraps each in a lambda, so one argument list feeds both, and Members()
 * builds the table once. Each check sizes the encoder's output with a null buffer, encodes into a
 * buffer of that size and compares the result with the document's bytes. Two more tests cover
 * refused arguments, which append nothing, and the exact bytes of the tab-position and bar-code
 * members.
 */
#include <array>
#include <functional>
#include <vector>

#include "K72TB.h"
#include "sdk_test_machine.h"

namespace k72::sdk::testing {
namespace {

// Twelve digits. The terminating NUL is not counted in BarCodePrint's length of 12.
const uint8_t kDigits[] = "012345678901";
const uint8_t kCode39[] = "*K72*";
// 57 bytes of i × 7 kept to their low 8 bits (i = 37 gives 259, stored as 3); GraphicsLine takes
// this data with 449 and refuses it with 447 in RefusedArgumentsAppendNothing.
const std::array<uint8_t, 57> kLine = [] {
  std::array<uint8_t, 57> bits{};
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 7);
  return bits;
}();
// 96 bytes running from 0xA0 up to exactly 0xFF, so no value wraps.
const std::array<uint8_t, 96> kGlyphs = [] {
  std::array<uint8_t, 96> glyphs{};
  for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = static_cast<uint8_t>(0xA0 + i);
  return glyphs;
}();

// A wide value as the SDK member takes it; the encoder keeps only the bits it uses.
uint32_t Wide(uint32_t value) {
  // Passed through unchanged, so both calls in a row receive the same value.
  return value;
}

// One row: a name for traces, add calling the K72Sdk_DcAdd member on a document, and encode
// calling the matching K72Tb_LcSet encoder on a buffer and its size.
struct Member {
  const char *name;
  std::function<int(DocumentHandle)> add;
  std::function<uint32_t(uint8_t *, uint32_t)> encode;
};

// Each row calls one member and its encoder with the same arguments.
#define ROW(Name, ...)                                                                        \
  Member {                                                                                    \
#Name, [](DocumentHandle d) { return K72Sdk_DcAdd##Name(d __VA_OPT__(, ) __VA_ARGS__); },   \
        [](uint8_t *b, uint32_t s) { return K72Tb_LcSet##Name(b, s __VA_OPT__(, ) __VA_ARGS__); } \
  }

// Built once, on the first call. The test asserts 60 rows, so adding or removing a row means
// changing that count.
const std::vector<Member> &Members() {
  static const std::vector<Member> members = {
      ROW(EndOfDocument),
      ROW(EndOfPage),
      ROW(Parameter, 0x12),
      ROW(PrintSpeed, Wide(0x161)),
      ROW(PrintSpeedExtended, 90),
      ROW(MotorExcitation, 200),
      ROW(PrintQuality, -2),
      ROW(ImprEnergyCorrection, 100),
      ROW(LineSpacing, 3),
      ROW(PageLength, 40),
      ROW(PrintMode, 0x30u),
      ROW(LinePitch, 24),
      ROW(LinePitch16Inch),
      ROW(HorizontalTabPos, 8u, 16u, 300u, 4u, 5u, 6u, 7u, 9u, 10u, 0u),  // the encoder needs its 0
      ROW(EnableReversePrinting),
      ROW(DisableReversePrinting),
      ROW(ReversePrinting, 7),
      ROW(HorizontalTab, 3),
      ROW(LineFeed, 2),
      ROW(FormFeed, 1),
      ROW(FeedReduction, 5),
      ROW(FeedLengths, 1, 2),
      ROW(PrinterReset),
      ROW(ForwardPaperFeed, 160),
      ROW(BackwardPaperFeed, 80),
      ROW(Rotation, Wide(0x101), 2u),
      ROW(ForwardLineFeed, 3),
      ROW(BackwardLineFeed, 1),
      ROW(UpsideDownPrinting, 1),
      ROW(DetectionFunction, Wide(0x1FF)),
      ROW(BarCodeWidth, 2, 3),
      ROW(BarCodeHeight, 80),
      ROW(BarCodeWidthMagnification, 2),
      ROW(Text, "Hello K-72"),
      ROW(GraphicsLine, kLine.data(), 449),
      ROW(PrintInfo),
      ROW(SoftReset),
      ROW(PrintInfoEnabled, 1u),
      ROW(Reset),
      ROW(BarCodePrint, 0x43u, 12, kDigits, 1),
      ROW(StatusRequest, 0x16u),
      ROW(ExtRegCharSet, 1),
      ROW(ExtRegCharDef, 0u, 0x41, 0x46, kGlyphs.data()),
      ROW(ExtRegCharDel, 0u, 0x41, 0x43),
      ROW(ExtRegCharClr, 1u),
      ROW(RegImgDef, 1, 2, 3u, kGlyphs.data()),
      ROW(RegImgClr, 9),
      ROW(RegImgPrint, 1, Wide(0x102)),
      ROW(LeftMargin, 0x1234u),
      ROW(MarkDetectionExecution),
      ROW(BlackMarkSize, 10u, 65u),
      ROW(EscapeCmd, "[1b 40] \"AB\" \\n"),
      ROW(WideCharset, 0x1Fu),
      ROW(DHisPreBurnFac, 120),
      ROW(BurnTimeCorr, 1, -2, 3, -4, 5, -6, 7, 127, -128, 0, 100),
      ROW(MultiStrobeFac, 3),
      ROW(BarCodeSubTitle, 1, 2),
      ROW(FlashWriteProtect, 1),
      ROW(CutterCommand, 1, 1, 0x1FF),
      ROW(HostControlCommand, 7, 258u),
  };
  return members;
}
#undef ROW

using DocumentCommands = SdkMachine;

TEST_F(DocumentCommands, EveryMemberAppendsExactlyItsEncodersBytes) {
  AddPrinter("Till");
  ASSERT_EQ(Members().size(), 60u);
  for (const Member &member : Members()) {
    SCOPED_TRACE(member.name);
    DocumentHandle document = K72Sdk_DmStartDocument("Till", nullptr);
    ASSERT_NE(document, nullptr);
    // Encode with a null buffer and size 0 returns the size it needs. The second call writes into
    // that buffer and returns the length actually written, which may be less, hence the resize.
    std::vector<uint8_t> expected(member.encode(nullptr, 0));
    ASSERT_FALSE(expected.empty());
    expected.resize(member.encode(expected.data(), static_cast<uint32_t>(expected.size())));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(member.add(document), 1);
    EXPECT_EQ(DocumentBytes(document), expected);
    K72Sdk_DmEndDocument(document);
    EXPECT_EQ(member.add(nullptr), 0);
  }
}

// Each call is refused with 0, and the document stays empty. LineFeed and ForwardLineFeed are
// refused with 0 though Members uses 2 and 3, and the 5-byte code of type 0x43 is refused though
// 12 digits are accepted.
TEST_F(DocumentCommands, RefusedArgumentsAppendNothing) {
  AddPrinter("Till");
  DocumentHandle document = K72Sdk_DmStartDocument("Till", nullptr);
  ASSERT_NE(document, nullptr);
  const uint8_t bad_ean[] = "12345";
  EXPECT_EQ(K72Sdk_DcAddLineFeed(document, 0), 0);
  EXPECT_EQ(K72Sdk_DcAddText(document, nullptr), 0);
  EXPECT_EQ(K72Sdk_DcAddEscapeCmd(document, nullptr), 0);
  EXPECT_EQ(K72Sdk_DcAddEscapeCmd(document, ""), 0);
  EXPECT_EQ(K72Sdk_DcAddBarCodePrint(document, 0x43, 5, bad_ean, 1), 0);
  EXPECT_EQ(K72Sdk_DcAddGraphicsLine(document, kLine.data(), 447), 0);
  EXPECT_EQ(K72Sdk_DcAddForwardLineFeed(document, 0), 0);
  EXPECT_TRUE(DocumentBytes(document).empty());
  K72Sdk_DmEndDocument(document);
}

TEST_F(DocumentCommands, ShapedMembers) {
  AddPrinter("Till");
  DocumentHandle document = K72Sdk_DmStartDocument("Till", nullptr);
  ASSERT_NE(document, nullptr);
  // Positions after the first 0 are ignored.
  EXPECT_EQ(K72Sdk_DcAddHorizontalTabPos(document, 8, 16, 0, 40, 0, 0, 0, 0, 0, 0), 1);
  // The bar code needs 54 bytes more room than it writes; only what it writes is appended.
  EXPECT_EQ(K72Sdk_DcAddBarCodePrint(document, 0x45, 5, kCode39, 1), 1);
  // Tab positions stop at the first 0, which is itself written (8, 16, 0). The bar code adds 4
  // header bytes and its 5 characters, 9 bytes in all.
  const std::vector<uint8_t> expected = {0x1B, 0x44, 8,   16,  0,   0x1D, 0x6B,
                                         0x45, 5,    '*', 'K', '7', '2',  '*'};
  EXPECT_EQ(DocumentBytes(document), expected);
  K72Sdk_DmEndDocument(document);
}

}  // namespace
}  // namespace k72::sdk::testing
