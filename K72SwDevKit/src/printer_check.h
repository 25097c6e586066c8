// The printer check that most operations run on a printer name from the caller, and the
// printer handle every SDK operation opens for itself and closes before it returns.
#pragma once

#include "K72Platform/spooler.h"

namespace k72::sdk {

inline constexpr char kDriverName[] = "VOLKENROD K-72 THERMAL PRINTER";

// True when printerName names a printer whose driver is exactly kDriverName. A missing name,
// a printer that does not open or whose information cannot be read sets the thread's last error
// to 1011 (ERROR_CANTOPEN); a printer of another driver is refused without a last error.
bool IsK72Printer(const char *printerName);

// An open printer (full access), closed when the object goes.
class OpenedPrinter {
 public:
  explicit OpenedPrinter(const char *printerName)
      : handle_(printerName ? platform::OpenPrinter(printerName, platform::kPrinterAllAccess)
                            : nullptr) {}
  ~OpenedPrinter() {
    if (handle_ != nullptr) platform::ClosePrinter(handle_);
  }
  OpenedPrinter(const OpenedPrinter &) = delete;
  OpenedPrinter &operator=(const OpenedPrinter &) = delete;

  explicit operator bool() const { return handle_ != nullptr; }
  K72PrinterHandle *get() const { return handle_; }

 private:
  K72PrinterHandle *handle_;
};

}  // namespace k72::sdk
