#include "printer_check.h"

#include <cstring>

#include "K72Platform/last_error.h"

namespace k72::sdk {

bool IsK72Printer(const char *printerName) {
  try {
    OpenedPrinter printer(printerName);
    platform::PrinterInfo2 info;
    if (!printer || !platform::GetPrinter(printer.get(), &info)) {
      platform::SetLastError(platform::kErrorCantOpen);
      return false;
    }
    // Byte for byte and with its case: the driver name is how the suite knows its printers.
    return info.driverName == kDriverName;
  } catch (...) {
    platform::SetLastError(platform::kErrorCantOpen);
    return false;
  }
}

}  // namespace k72::sdk
