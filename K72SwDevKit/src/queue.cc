// The spooler queue of a K-72 printer: empty or not, how many jobs, purge.
#include <vector>

#include "K72SDK.h"
#include "printer_check.h"

namespace k72::sdk {
namespace {

// Runs use on the opened printer after the printer check; fallback when either fails.
template <typename Result, typename Use>
Result WithCheckedPrinter(const char *printerName, Result fallback, Use use) {
  try {
    if (!IsK72Printer(printerName)) return fallback;
    OpenedPrinter printer(printerName);
    if (!printer) return fallback;
    return use(printer.get());
  } catch (...) {
    return fallback;
  }
}

}  // namespace
}  // namespace k72::sdk

extern "C" int K72Sdk_PmIsSpoolerEmpty(const char *printerName) {
  return k72::sdk::WithCheckedPrinter(printerName, 0, [](K72PrinterHandle *printer) {
    std::vector<k72::platform::JobInfo> first;
    // A failed look counts as a queue that holds jobs: the answer is then 0 either way.
    if (!k72::platform::EnumJobs(printer, 0, 1, &first)) return 0;
    return first.empty() ? 1 : 0;
  });
}

extern "C" int K72Sdk_PmGetSpoolerJobCount(const char *printerName) {
  return k72::sdk::WithCheckedPrinter(printerName, -1, [](K72PrinterHandle *printer) {
    std::vector<k72::platform::JobInfo> jobs;
    if (!k72::platform::EnumJobs(printer, 0, 0xFFFFFFFFu, &jobs)) return -1;
    return static_cast<int>(jobs.size());
  });
}

extern "C" int K72Sdk_PmClearSpooler(const char *printerName) {
  return k72::sdk::WithCheckedPrinter(printerName, 0, [](K72PrinterHandle *printer) {
    return k72::platform::ControlPrinter(printer, k72::platform::kPrinterControlPurge) ? 1 : 0;
  });
}
