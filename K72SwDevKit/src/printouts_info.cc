// The information printouts: the firmware version page, the printer information page (the
// printer adds its own information block to both) and a paper feed.
#include <cstdint>

#include "K72SDK.h"
#include "K72TB.h"
#include "printout_frame.h"

namespace k72::sdk {
namespace {

constexpr auto kFirmwareVersionName = WideName("K72-FIRMWARE-VERSION");
constexpr auto kPrinterInfoName = WideName("K72-PRINTER-INFO");
constexpr auto kPaperFeedName = WideName("K72-PAPER-FEED");

constexpr uint8_t kSpeed = 97;
// Every full 16 feed units but the last go out as one line of the 08x16 font.
constexpr uint32_t kUnitsPerLine = 16;

// A title page in one write: the printer prints its information block between the titles and
// the closing star line.
int PrintInformationPage(const char *printerName, const K72WChar *documentName,
                         const char *firstTitle, const char *secondTitle) {
  return RunPrintout(printerName, documentName, kPrintoutBufferSize, [&](PrintoutComposer &out) {
    AddStandardOpening(out, kSpeed, 1);
    out.Add(K72Tb_LcSetText, "\n");
    out.Add(K72Tb_LcSetText, kStarLine);
    out.Add(K72Tb_LcSetText, firstTitle);
    out.Add(K72Tb_LcSetText, secondTitle);
    out.Add(K72Tb_LcSetPrintInfo);
    out.Add(K72Tb_LcSetText, kStarLine);
    out.Send();
  });
}

int PrintPaperFeed(const char *printerName, int32_t amount) {
  const bool forward = amount > 0;
  // The magnitude as unsigned, so that the most negative amount has one too.
  uint32_t remaining = forward ? static_cast<uint32_t>(amount) : 0u - static_cast<uint32_t>(amount);
  return RunPrintout(
      printerName, kPaperFeedName.text, kPrintoutBufferSize, [&](PrintoutComposer &out) {
        AddStandardOpening(out, kSpeed, 0);
        out.Send();
        while (remaining > kUnitsPerLine && !out.failed()) {
          out.Add(K72Tb_LcSetPrintMode, 0);
          out.Add(forward ? K72Tb_LcSetForwardLineFeed : K72Tb_LcSetBackwardLineFeed, 1);
          out.Send();
          remaining -= kUnitsPerLine;
        }
        out.Add(forward ? K72Tb_LcSetForwardPaperFeed : K72Tb_LcSetBackwardPaperFeed, remaining);
        out.Send();
      });
}

}  // namespace
}  // namespace k72::sdk

extern "C" int K72Sdk_PsPrintoutFirmwareVersion(const char *printerName) {
  return k72::sdk::PrintInformationPage(printerName, k72::sdk::kFirmwareVersionName.text,
                                        "           VOLKENROD   K-72          \n",
                                        "           FIRMWARE VERSION          \n");
}

extern "C" int K72Sdk_PsPrintoutPrinterInfo(const char *printerName) {
  return k72::sdk::PrintInformationPage(printerName, k72::sdk::kPrinterInfoName.text,
                                        "            VOLKENROD K-72\n",
                                        "            PRINTER   INFO\n");
}

extern "C" int K72Sdk_PsPrintoutPaperfeed(const char *printerName, int32_t amount) {
  if (amount == 0) return 0;  // nothing to feed: no job
  return k72::sdk::PrintPaperFeed(printerName, amount);
}
