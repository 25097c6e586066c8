/*
 * Holds the global lock from before the read until after any write-back, so another holder of the
 * lock cannot change the record between the two.
 */
#include "status_record.h"

#include "printer_check.h"

namespace k72::sdk {

bool WithStatusRecord(const char *printerName, const std::function<bool(K72PrinterStatus &)> &use) {
  OpenedPrinter printer(printerName);
  if (!printer) return false;
  K72GlobalLock *lock = K72Tb_MxLockGblMutex();
  K72PrinterStatus record{};
  auto *bytes = reinterpret_cast<uint8_t *>(&record);
  const bool read = K72Tb_RdPrinterStatus(printer.get(), bytes, sizeof record, 1, 0) != 0;
  if (read && use(record)) K72Tb_RdPrinterStatus(printer.get(), bytes, sizeof record, 0, 1);
  K72Tb_MxUnlockGblMutex(lock);
  return read;
}

}  // namespace k72::sdk
