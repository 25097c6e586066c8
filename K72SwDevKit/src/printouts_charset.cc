// The character set printouts: every code of the primary or secondary 8-bit character set in
// the eight font sizes, and the codes of a wide (two-byte) character set as a compact table or as
// an index with one code per line.
#include <algorithm>
#include <cstdint>

#include "K72SDK.h"
#include "K72TB.h"
#include "printout_frame.h"

namespace k72::sdk {
namespace {

// Spooler document names: the first for every 8-bit character set printout, the second for every
// wide one.
constexpr auto kCharacterSetName = WideName("K72-CHARACTER-SET");
constexpr auto kWideCharacterSetName = WideName("K72-WIDE-CHARACTER-SET");

constexpr uint8_t kCharsetSpeed = 97;
constexpr uint8_t kWideCharsetSpeed = 96;
constexpr uint8_t kBlank = ' ';
// The wide character set selection that ends every character set printout.
constexpr uint8_t kWideCharsetAtEnd = 7;
constexpr uint8_t kClosingLineFeeds = 50;

// Closes each character set printout; callers set print mode 1 first so that the star line prints
// in the opening's font.
void AddClosing(PrintoutComposer &out) {
  out.Add(K72Tb_LcSetText, kStarLine);
  out.Add(K72Tb_LcSetForwardLineFeed, kClosingLineFeeds);
  out.Add(K72Tb_LcSetWideCharset, kWideCharsetAtEnd);
}

// ------------------------------------------------------------------------ 8-bit character sets

// The print modes of the eight sizes of the label line below, in its order.
constexpr uint8_t kCharsetModes[] = {0x00, 0x02, 0x01, 0x03, 0x30, 0x32, 0x31, 0x33};
// Printed in mode 0, these labels name the sizes in the order of kCharsetModes, so the two arrays
// change together.
constexpr char kCharsetSizeLabels[] = "     08x16 16x16 12x24 24x24 16x32 32x32 24x48 48x48\n";
// Codes up to this one are control codes (and the blank): they print as blanks, from the
// primary set.
constexpr int kLastControlCode = 32;

// Composes one table line: the code in decimal and hex in print mode 1, then the character in each
// of the eight modes, with a mode-0 primary-set blank between two characters. Code 10 gives " 010
// [0a]  " and eight blanks.
void AddCharsetLine(PrintoutComposer &out, int code, bool secondary) {
  const bool printable = code > kLastControlCode;
  const uint8_t shown = printable ? static_cast<uint8_t>(code) : kBlank;
  out.Add(K72Tb_LcSetExtRegCharSet, 0);
  out.Add(K72Tb_LcSetPrintMode, 1);
  out.AddFormat(" %3.3d  [%2.2x]  ", code, code);
  for (size_t i = 0; i < std::size(kCharsetModes); ++i) {
    // Only printable codes switch to the secondary set; the blanks that stand in for control codes
    // always come from the primary set.
    out.Add(K72Tb_LcSetExtRegCharSet, secondary && printable ? 1 : 0);
    out.Add(K72Tb_LcSetPrintMode, kCharsetModes[i]);
    out.AddBytes({&shown, 1});
    if (i + 1 < std::size(kCharsetModes)) {
      out.Add(K72Tb_LcSetExtRegCharSet, 0);
      out.Add(K72Tb_LcSetPrintMode, 0);
      out.AddBytes({&kBlank, 1});
    }
  }
  // Back to the primary set, so the lines after code 255 are not printed from the secondary set.
  out.Add(K72Tb_LcSetExtRegCharSet, 0);
  out.Add(K72Tb_LcSetLineFeed, 1);
}

// The header goes out in one write and each of the 256 code lines in its own, so the buffer never
// has to hold more than one line.
int PrintCharset(const char *printerName, bool secondary) {
  return RunPrintout(
      printerName, kCharacterSetName.text, kPrintoutBufferSize, [&](PrintoutComposer &out) {
        AddStandardOpening(out, kCharsetSpeed, 1);
        out.Add(K72Tb_LcSetText, "\n");
        out.Add(K72Tb_LcSetText, kStarLine);
        out.Add(K72Tb_LcSetText, "          VOLKENROD    K-72          \n");
        out.Add(K72Tb_LcSetText, secondary ? "          SECONDARY CHARSET          \n"
                                           : "          PRIMARY   CHARSET          \n");
        out.Add(K72Tb_LcSetPrintMode, 0);
        out.Add(K72Tb_LcSetText, kCharsetSizeLabels);
        out.Add(K72Tb_LcSetPrintMode, 1);
        out.Add(K72Tb_LcSetText, kStarLine);
        out.Add(K72Tb_LcSetWideCharset, 0);
        out.Send();
        // Stops at the first failure, because the composer ignores every later piece anyway and
        // RunPrintout drops the job.
        for (int code = 0; code <= 255 && !out.failed(); ++code) {
          AddCharsetLine(out, code, secondary);
          out.Send();
        }
        // The last code line leaves print mode 0x33 set.
        out.Add(K72Tb_LcSetPrintMode, 1);
        AddClosing(out);
        out.Send();
      });
}

// ------------------------------------------------------------------------ wide character sets

struct WideCharset {
  const char *tableTitle;
  const char *indexTitle;
  uint32_t cellWidth;  // dots
  uint32_t codes;
  // The code of number i: the standard sets run from E0 00 on through all low bytes; the
  // national sets through A0..FF for both bytes.
  bool standard;
};

// Indexed by charset - 1. The standard 24x24 set runs from E0 00 to FC 6F (7280 = 28 * 256 + 112),
// the standard 20x20 set from E0 00 to FF FF, and the national sets from A0 A0 to FF FF.
constexpr WideCharset kWideCharsets[] = {
    {"           STANDARD  24X24           \n", "          STANDARD 24X24 INDEX       \n", 24, 7280,
     true},
    {"           GB2312    24X24           \n", "          GB2312  24X24  INDEX       \n", 24,
     96 * 96, false},
    {"           STANDARD  20X20           \n", "          STANDARD 20X20 INDEX       \n", 20, 8192,
     true},
    {"           KS5601    20X20           \n", "          KS5601  20X20  INDEX       \n", 20,
     96 * 96, false},
};

struct WideCode {
  uint8_t bytes[2];  // high byte first
};

// Number 300 in a standard set is E1 2C (300 / 256 = 1, 300 % 256 = 44). Number 200 in a national
// set is A2 A8 (200 / 96 = 2, 200 % 96 = 8).
WideCode CodeOf(const WideCharset &set, uint32_t number) {
  if (set.standard)
    return {{static_cast<uint8_t>(0xE0 + number / 256), static_cast<uint8_t>(number % 256)}};
  return {{static_cast<uint8_t>(0xA0 + number / 96), static_cast<uint8_t>(0xA0 + number % 96)}};
}

// The table's paper is 448 dots wide, of which 408 take characters.
constexpr uint32_t kPaperDots = 448;
constexpr uint32_t kTableDots = 408;
// The print modes that enlarge wide characters 1 to 4 times.
constexpr uint8_t kScaleModes[] = {0, 4, 8, 12};

void AddWideHeader(PrintoutComposer &out, const char *firstTitle, const char *secondTitle,
                   const char *setTitle) {
  AddStandardOpening(out, kWideCharsetSpeed, 1);
  out.Add(K72Tb_LcSetText, "\n");
  out.Add(K72Tb_LcSetText, kStarLine);
  out.Add(K72Tb_LcSetText, firstTitle);
  out.Add(K72Tb_LcSetText, secondTitle);
  out.Add(K72Tb_LcSetText, setTitle);
}

// Prints the codes of charset (1 to 4) as rows of wide characters enlarged scale (1 to 4) times.
// The rows are centred on the paper and each row is one write.
void ComposeWideTable(PrintoutComposer &out, uint8_t charset, int scale) {
  const WideCharset &set = kWideCharsets[charset - 1];
  AddWideHeader(out, "           VOLKENROD  K-72           \n",
                "           WIDE    CHARSET           \n", set.tableTitle);
  out.Add(K72Tb_LcSetPrintMode, 1);
  out.Add(K72Tb_LcSetText, kStarLine);
  out.Send();

  const uint32_t cell = set.cellWidth * static_cast<uint32_t>(scale);
  // The 24x24 set at scale 2 gives 48-dot cells, 408 / 48 = 8 per row and a margin of (448 - 384)
  // / 2 = 32. The 20x20 set at scale 1 gives 20 per row and a margin of 24.
  const uint32_t perLine = kTableDots / cell;
  out.Add(K72Tb_LcSetLeftMargin, (kPaperDots - cell * perLine) / 2);
  out.Add(K72Tb_LcSetLineFeed, 1);
  out.Add(K72Tb_LcSetWideCharset, charset);
  out.Add(K72Tb_LcSetPrintMode, kScaleModes[scale - 1]);
  out.Send();

  uint32_t inLine = 0;
  for (uint32_t number = 0; number < set.codes && !out.failed(); ++number) {
    out.AddBytes(CodeOf(set, number).bytes);
    if (++inLine == perLine) {
      out.Add(K72Tb_LcSetLineFeed, 1);
      out.Send();
      inLine = 0;
    }
  }
  // A short last row still needs its line feed: 7280 codes at 17 per row leave 4 on the last one.
  if (inLine > 0) {
    out.Add(K72Tb_LcSetLineFeed, 1);
    out.Send();
  }

  // Clears the margin and returns to mode 1, so the closing star line prints unshifted in the
  // header's font.
  out.Add(K72Tb_LcSetExtRegCharSet, 0);
  out.Add(K72Tb_LcSetLeftMargin, 0);
  out.Add(K72Tb_LcSetPrintMode, 1);
  out.Add(K72Tb_LcSetLineFeed, 1);
  AddClosing(out);
  out.Send();
}

// One line per code: its number and hex bytes in mode 1, then the character in the four scale
// modes separated by mode-0 blanks, sent as its own write. Number 300 of a standard set starts
// with " 0300  [e12c]  ".
void ComposeWideIndex(PrintoutComposer &out, uint8_t charset) {
  const WideCharset &set = kWideCharsets[charset - 1];
  AddWideHeader(out, "          VOLKENROD       K-72       \n",
                "          WIDE         CHARSET       \n", set.indexTitle);
  out.Add(K72Tb_LcSetPrintMode, 0);
  out.Add(K72Tb_LcSetText, "                 24x24 48X48 96X96 128x128\n");
  out.Add(K72Tb_LcSetPrintMode, 1);
  out.Add(K72Tb_LcSetText, kStarLine);
  out.Add(K72Tb_LcSetWideCharset, charset);
  out.Send();

  for (uint32_t number = 0; number < set.codes && !out.failed(); ++number) {
    const WideCode code = CodeOf(set, number);
    out.Add(K72Tb_LcSetExtRegCharSet, 0);
    out.Add(K72Tb_LcSetPrintMode, 1);
    out.AddFormat(" %4.4u  [%2.2x%2.2x]  ", number, code.bytes[0], code.bytes[1]);
    out.Add(K72Tb_LcSetPrintMode, 0);
    out.AddBytes(code.bytes);
    // Scale mode 0 was printed above, so the loop adds the three larger sizes.
    for (size_t i = 1; i < std::size(kScaleModes); ++i) {
      out.Add(K72Tb_LcSetExtRegCharSet, 0);
      out.Add(K72Tb_LcSetPrintMode, 0);
      out.AddBytes({&kBlank, 1});
      out.Add(K72Tb_LcSetPrintMode, kScaleModes[i]);
      out.AddBytes(code.bytes);
    }
    out.Add(K72Tb_LcSetPrintMode, 0);
    out.Add(K72Tb_LcSetExtRegCharSet, 0);
    out.Add(K72Tb_LcSetLineFeed, 1);
    out.Send();
  }

  out.Add(K72Tb_LcSetPrintMode, 1);
  AddClosing(out);
  out.Send();
}

// Wide printouts use the 1000-byte buffer; the index layout ignores scale.
int PrintWideCharset(const char *printerName, uint8_t charset, bool index, int scale) {
  return RunPrintout(printerName, kWideCharacterSetName.text, kWidePrintoutBufferSize,
                     [&](PrintoutComposer &out) {
                       if (index)
                         ComposeWideIndex(out, charset);
                       else
                         ComposeWideTable(out, charset, scale);
                     });
}

}  // namespace
}  // namespace k72::sdk

extern "C" int K72Sdk_PsPrintoutCharset(const char *printerName, int secondary) {
  // Any other value refuses without starting a job.
  if (secondary != 0 && secondary != 1) return 0;
  return k72::sdk::PrintCharset(printerName, secondary == 1);
}

extern "C" int K72Sdk_PsPrintoutWideCharset(const char *printerName, int charset, int index,
                                            int scale) {
  // Outside 1 to 4, kWideCharsets[charset - 1] would leave the table. Scale is clamped instead, so
  // 0 prints at scale 1 and 9 at scale 4.
  if (charset < 1 || charset > 4) return 0;
  return k72::sdk::PrintWideCharset(printerName, static_cast<uint8_t>(charset), index != 0,
                                    std::clamp(scale, 1, 4));
}
