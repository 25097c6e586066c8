// The opening and closing command sequences of a document, taken from the printer's stored
// settings record.
#include <cstdlib>
#include <cstring>

#include "K72SDK.h"
#include "K72TB.h"
#include "document.h"
#include "printer_check.h"

namespace k72::sdk {
namespace {

// A stored escape text in its 201-byte field, terminated even when the stored field is not.
struct FieldText {
  explicit FieldText(const char (&field)[201]) {
    std::memcpy(text, field, sizeof field);
    text[sizeof field] = '\0';
  }
  char text[202];
};

// Feed of |distance| x 8 dots, at most 255, backward for a negative distance.
void AddFeed(DocumentHandle document, uint8_t feedSwitch, int32_t distance) {
  if (feedSwitch == 0 || distance == 0) return;
  const int64_t dots = std::llabs(static_cast<int64_t>(distance)) * 8;
  const auto n = static_cast<uint8_t>(dots > 255 ? 255 : dots);
  if (distance < 0)
    K72Sdk_DcAddBackwardPaperFeed(document, n);
  else
    K72Sdk_DcAddForwardPaperFeed(document, n);
}

void AddSpeedQualityEnergy(DocumentHandle document, const K72PrinterSettings &settings) {
  if (settings.extendedSpeed == 0)
    K72Sdk_DcAddPrintSpeed(document, static_cast<uint32_t>(settings.printSpeed));
  else
    K72Sdk_DcAddPrintSpeedExtended(document, static_cast<uint8_t>(settings.printSpeedExtended));
  K72Sdk_DcAddPrintQuality(document, settings.printQuality);
  K72Sdk_DcAddImprEnergyCorrection(document, static_cast<uint8_t>(settings.energyCorrection));
}

// Opens the document's printer and reads its settings; false only when the printer does not
// open. add is called when the record could be read.
template <typename Add>
bool WithSettings(DocumentHandle document, Add add) {
  if (document == nullptr) return false;
  try {
    OpenedPrinter printer(document->printerName);
    if (!printer) return false;
    K72PrinterSettings settings{};
    if (K72Tb_RdPrinterSettings(printer.get(), reinterpret_cast<uint8_t *>(&settings),
                                sizeof settings, 1, 0) != 0)
      add(settings);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace
}  // namespace k72::sdk

extern "C" int K72Sdk_DmAddDocumentInitialSettings(DocumentHandle document) {
  using namespace k72::sdk;
  return WithSettings(document,
                      [document](const K72PrinterSettings &settings) {
                        K72Sdk_DcAddEscapeCmd(document, FieldText(settings.startEscapeFirst).text);
                        AddFeed(document, settings.startFeed, settings.startFeedDistance);
                        if (settings.cutterMode != 0)
                          K72Sdk_DcAddCutterCommand(document, settings.cutterMode == 2 ? 1 : 0, 1,
                                                    0);
                        AddSpeedQualityEnergy(document, settings);
                        K72Sdk_DcAddEscapeCmd(document, FieldText(settings.startEscapeLast).text);
                      })
             ? 1
             : 0;
}

extern "C" int K72Sdk_DmAddDocumentFinalSettings(DocumentHandle document) {
  using namespace k72::sdk;
  return WithSettings(document,
                      [document](const K72PrinterSettings &settings) {
                        K72Sdk_DcAddEscapeCmd(document, FieldText(settings.endEscapeFirst).text);
                        AddFeed(document, settings.endFeed, settings.endFeedDistance);
                        AddSpeedQualityEnergy(document, settings);
                        K72Sdk_DcAddEscapeCmd(document, FieldText(settings.endEscapeLast).text);
                      })
             ? 1
             : 0;
}
