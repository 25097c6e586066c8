// The character set printouts: all 256 codes of the primary or secondary set in eight sizes, and
// the codes of a wide character set in rows.
#include <cstdio>
#include <string>

#include "K72TB.h"
#include "command_buffer.h"
#include "operation_skeleton.h"
#include "operation_texts.h"
#include "upload_tool_workers.h"

namespace k72::uploadtool {
namespace {

constexpr uint32_t kWriteTimeoutMs = 5000;
constexpr size_t kBufferSize = 1000;
constexpr const char *kError = "ERROR\nCOULD NOT PRINT INFORMATION ON PRINTER";
constexpr const char *kStars = "*************************************\n";
// The cell sizes in the order of the column heading.
constexpr uint8_t kCellModes[8] = {0, 2, 1, 3, 48, 50, 49, 51};

// The opening commands shared by both printouts. Only the print speed differs: 96 for the
// character sets and 98 for the wide sets.
void AddPrinterSetUp(CommandBuffer &buffer, uint8_t speed) {
  buffer.Add(K72Tb_LcSetExtRegCharSet, 0);
  buffer.Add(K72Tb_LcSetPrintSpeed, speed);
  buffer.Add(K72Tb_LcSetRotation, uint8_t{48}, uint8_t{0});
  buffer.Add(K72Tb_LcSetPrintQuality, 1);
  buffer.Add(K72Tb_LcSetImprEnergyCorrection, uint8_t{90});
  buffer.Add(K72Tb_LcSetPrintMode, uint8_t{1});
}

// Sends the heading in one write, then one write per code line, then a closing block. It returns
// nullptr on success and kError at the first failed write.
const char *PrintCharset(Phase2 &phase, int slot) {
  CommandBuffer buffer(kBufferSize);
  AddPrinterSetUp(buffer, 96);
  buffer.Add(K72Tb_LcSetText, "\n");
  buffer.Add(K72Tb_LcSetText, kStars);
  buffer.Add(K72Tb_LcSetText, "          VOLKENROD    K-72          \n");
  buffer.Add(K72Tb_LcSetText, slot == 0 ? "          PRIMARY   CHARSET          \n"
                                        : "          SECONDARY CHARSET          \n");
  buffer.Add(K72Tb_LcSetPrintMode, uint8_t{0});
  buffer.Add(K72Tb_LcSetText, "     08x16 16x16 12x24 24x24 16x32 32x32 24x48 48x48\n");
  buffer.Add(K72Tb_LcSetPrintMode, uint8_t{1});
  buffer.Add(K72Tb_LcSetText, kStars);
  buffer.Add(K72Tb_LcSetWideCharset, uint8_t{0});
  if (!phase.Write(buffer.bytes(), kWriteTimeoutMs)) return kError;

  for (int k = 0; k < 256; ++k) {
    buffer.Clear();
    buffer.Add(K72Tb_LcSetExtRegCharSet, 0);
    buffer.Add(K72Tb_LcSetPrintMode, uint8_t{1});
    char number[32];
    // The number is zero-padded to three decimal digits and two hex digits: k = 65 gives " 065
    // [41]  ".
    std::snprintf(number, sizeof number, " %3.3d  [%2.2x]  ", k, k);
    buffer.Raw(number);
    for (int cell = 0; cell < 8; ++cell) {
      // On the secondary slot, codes above 32 switch to extended set 1 for their cell only. Codes
      // 0 to 32 print as a blank in every cell.
      buffer.Add(K72Tb_LcSetExtRegCharSet, slot == 1 && k > 32 ? 1 : 0);
      buffer.Add(K72Tb_LcSetPrintMode, kCellModes[cell]);
      buffer.Byte(k > 32 ? static_cast<uint8_t>(k) : uint8_t{0x20});
      buffer.Add(K72Tb_LcSetExtRegCharSet, 0);
      // A blank in mode 0 separates the cells, with none after the eighth.
      if (cell < 7) {
        buffer.Add(K72Tb_LcSetPrintMode, uint8_t{0});
        buffer.Byte(0x20);
      }
    }
    buffer.Add(K72Tb_LcSetLineFeed, 1);
    // Busy may have been switched on in an earlier pass, so it is switched off before returning
    // the error.
    if (!phase.Write(buffer.bytes(), kWriteTimeoutMs)) {
      phase.Busy(false);
      return kError;
    }
    // Progress runs from 0 to 99 (255 x 100 / 256), and Busy is raised on every tenth line.
    phase.Progress(k * 100 / 256);
    if (k % 10 == 0) phase.Busy(true);
  }
  phase.Busy(false);

  buffer.Clear();
  buffer.Add(K72Tb_LcSetPrintMode, uint8_t{1});
  buffer.Add(K72Tb_LcSetText, kStars);
  buffer.Add(K72Tb_LcSetForwardLineFeed, uint8_t{50});
  buffer.Add(K72Tb_LcSetWideCharset, uint8_t{7});
  return phase.Write(buffer.bytes(), kWriteTimeoutMs) ? nullptr : kError;
}

struct WideSet {
  const char *heading;
  int cellWidth;
  int codes;  // for the standard sets; 0 for the lead/trail byte sets
};

// PrintWideCharset indexes this table with set - 1, and the worker limits set to 1 to 4.
constexpr WideSet kWideSets[4] = {
    {"           STANDARD  24X24           \n", 24, 7280},
    {"           GB2312    24X24           \n", 24, 0},
    {"           STANDARD  20X20           \n", 20, 8192},
    {"           KS5601    20X20           \n", 20, 0},
};

const char *PrintWideCharset(Phase2 &phase, int set, int scale) {
  const WideSet &wide = kWideSets[set - 1];
  const WideLayout layout = WidePrintoutLayout(scale, wide.cellWidth);

  CommandBuffer buffer(kBufferSize);
  AddPrinterSetUp(buffer, 98);
  buffer.Add(K72Tb_LcSetText, "\n");
  buffer.Add(K72Tb_LcSetText, kStars);
  buffer.Add(K72Tb_LcSetText, "           VOLKENROD  K-72           \n");
  buffer.Add(K72Tb_LcSetText, "           WIDE    CHARSET           \n");
  buffer.Add(K72Tb_LcSetText, wide.heading);
  buffer.Add(K72Tb_LcSetPrintMode, uint8_t{1});
  buffer.Add(K72Tb_LcSetText, kStars);
  if (!phase.Write(buffer.bytes(), kWriteTimeoutMs)) return kError;

  buffer.Clear();
  buffer.Add(K72Tb_LcSetLeftMargin, static_cast<uint32_t>(layout.margin));
  buffer.Add(K72Tb_LcSetLineFeed, 1);
  buffer.Add(K72Tb_LcSetWideCharset, static_cast<uint8_t>(set));
  // Scales 1 to 4 give print modes 0, 4, 8 and 12.
  buffer.Add(K72Tb_LcSetPrintMode, static_cast<uint8_t>(4 * (scale - 1)));
  if (!phase.Write(buffer.bytes(), kWriteTimeoutMs)) return kError;

  buffer.Clear();
  int on_line = 0;
  // Adds one lead/trail pair. After perLine pairs it ends the line, sends the buffer and clears
  // it, returning whether that write succeeded.
  const auto put = [&](uint8_t lead, uint8_t trail) -> bool {
    buffer.Byte(lead);
    buffer.Byte(trail);
    if (++on_line < layout.perLine) return true;
    on_line = 0;
    buffer.Add(K72Tb_LcSetLineFeed, 1);
    const bool sent = phase.Write(buffer.bytes(), kWriteTimeoutMs);
    buffer.Clear();
    return sent;
  };
  if (wide.codes > 0) {
    for (int n = 0; n < wide.codes; ++n) {
      phase.Progress(n * 100 / wide.codes);
      if (n % 256 == 0) phase.Busy(true);
      // The standard sets number their codes from lead 0xE0: with 7280 codes the last, n = 7279,
      // gives lead 0xE0 + 28 = 0xFC and trail 111.
      if (!put(static_cast<uint8_t>(0xE0 + n / 256), static_cast<uint8_t>(n % 256))) {
        phase.Busy(false);
        return kError;
      }
    }
  } else {
    // The lead/trail sets print every pair with both bytes from 0xA0 to 0xFF, which is 96 x 96 =
    // 9216 pairs.
    for (int lead = 0xA0; lead <= 0xFF; ++lead) {
      for (int trail = 0xA0; trail <= 0xFF; ++trail) {
        phase.Progress(lead * 100 / 255);
        if (!put(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail))) {
          phase.Busy(false);
          return kError;
        }
      }
    }
  }
  // A part-filled last line still needs its line feed and write.
  if (on_line > 0) {
    buffer.Add(K72Tb_LcSetLineFeed, 1);
    if (!phase.Write(buffer.bytes(), kWriteTimeoutMs)) {
      phase.Busy(false);
      return kError;
    }
  }
  phase.Busy(false);

  buffer.Clear();
  buffer.Add(K72Tb_LcSetExtRegCharSet, 0);
  // Resets the extended set, left margin and print mode before the closing stars.
  buffer.Add(K72Tb_LcSetLeftMargin, 0u);
  buffer.Add(K72Tb_LcSetPrintMode, uint8_t{1});
  buffer.Add(K72Tb_LcSetLineFeed, 1);
  buffer.Add(K72Tb_LcSetText, kStars);
  buffer.Add(K72Tb_LcSetForwardLineFeed, uint8_t{50});
  buffer.Add(K72Tb_LcSetWideCharset, uint8_t{7});
  return phase.Write(buffer.bytes(), kWriteTimeoutMs) ? nullptr : kError;
}

}  // namespace

// Fits as many cells as 408 dots allow and centres them in 448. Scale 1 with 24-dot cells gives 17
// per line and a margin of (448 - 408) / 2 = 20; scale 2 with 20-dot cells gives 10 per line and a
// margin of 24.
WideLayout WidePrintoutLayout(int scale, int cellWidth) {
  const int per_line = 408 / (scale * cellWidth);
  return {per_line, (448 - per_line * scale * cellWidth) / 2};
}

void PrintCharsetWorker(DialogIoContext *io) {
  const auto *params =
      io != nullptr ? static_cast<const CharsetPrintoutParams *>(io->parameters) : nullptr;
  // A null context, missing parameters or a slot other than 0 or 1 reach RunOperation as not ok.
  const bool ok = params != nullptr && (params->slot == 0 || params->slot == 1);
  RunOperation(io, kPrintCharsetTexts, ok,
               [params](Phase2 &phase) { return PrintCharset(phase, params->slot); });
}

void PrintWideCharsetWorker(DialogIoContext *io) {
  auto *params = io != nullptr ? static_cast<WidePrintoutParams *>(io->parameters) : nullptr;
  const bool ok = params != nullptr && params->set >= 1 && params->set <= 4;
  // The scale is clamped to 1 to 4 and written back into the caller's parameters: 0 becomes 1 and
  // 7 becomes 4.
  if (ok) params->scale = params->scale < 1 ? 1 : params->scale > 4 ? 4 : params->scale;
  RunOperation(io, kPrintWideCharsetTexts, ok, [params](Phase2 &phase) {
    return PrintWideCharset(phase, params->set, params->scale);
  });
}

}  // namespace k72::uploadtool
