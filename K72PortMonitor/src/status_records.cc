#include "status_records.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "K72Platform/spooler.h"
#include "K72TB.h"

namespace k72::monitor {
namespace {

namespace kp = k72::platform;

// Runs change on the status record of each printer while the global lock is held (a wait that
// runs out goes on without it, as the applications do). False when a record could not be read.
bool UpdateRecords(const std::vector<std::string> &printers,
                   const std::function<void(K72PrinterStatus &)> &change) {
  if (printers.empty()) return true;
  K72GlobalLock *lock = K72Tb_MxLockGblMutex();
  bool all = true;
  for (const std::string &name : printers) {
    K72PrinterHandle *printer = kp::OpenPrinter(name, kp::kPrinterAllAccess);
    if (printer == nullptr) {
      all = false;
      continue;
    }
    K72PrinterStatus record{};
    if (K72Tb_RdPrinterStatus(printer, &record, sizeof record, 1, 0) != 0) {
      change(record);
      all &= K72Tb_RdPrinterStatus(printer, &record, sizeof record, 0, 1) != 0;
    } else {
      all = false;
    }
    kp::ClosePrinter(printer);
  }
  K72Tb_MxUnlockGblMutex(lock);
  return all;
}

}  // namespace

bool StoreStatus(const std::vector<std::string> &printers, std::span<const uint8_t, 4> status) {
  const uint32_t word = static_cast<uint32_t>(status[0]) | static_cast<uint32_t>(status[1]) << 8 |
                        static_cast<uint32_t>(status[2]) << 16 |
                        static_cast<uint32_t>(status[3]) << 24;
  return UpdateRecords(printers, [word](K72PrinterStatus &record) {
    record.printerStatus = word;
    // 0 means "never updated"; a reading at tick 0 is stamped 1.
    record.statusTimeStamp = std::max<uint32_t>(K72Tb_LtTimGetStampMs(), 1);
  });
}

bool StoreFirmwareVersion(const std::vector<std::string> &printers, std::string_view text) {
  char field[sizeof(K72PrinterStatus::firmwareVersion)] = {};
  std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
  return UpdateRecords(printers, [&field](K72PrinterStatus &record) {
    std::memcpy(record.firmwareVersion, field, sizeof field);
  });
}

bool AddJobBits(const std::string &printer, uint8_t job, uint32_t bits) {
  if (job >= K72TB_JOB_NUMBERS) return false;
  return UpdateRecords({printer}, [job, bits](K72PrinterStatus &record) {
    record.jobStatus[job] |= bits;
    if (bits & kJobConfirmed) record.confirmedJobNumber = job;
  });
}

}  // namespace k72::monitor
