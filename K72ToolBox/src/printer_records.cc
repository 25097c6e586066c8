// The driver's two records (Rd) in a printer's data: read with defaults, written back whole.
#include <cstring>
#include <string_view>

#include "K72Platform/last_error.h"
#include "K72Platform/spooler.h"
#include "K72TB.h"

namespace k72::toolbox {
namespace {

namespace kp = k72::platform;

void SetSettingsDefaults(K72PrinterSettings *r) {
  r->recordSize = K72TB_SETTINGS_SIZE;
  r->version = K72TB_SETTINGS_VERSION;
  r->printQuality = 0;
  r->energyCorrection = 100;
  r->extendedSpeed = 0;
  r->printSpeed = 97;
  r->printSpeedExtended = 100;
  r->startFeed = 0;
  r->startFeedDistance = -10;
  r->endFeed = 1;
  r->endFeedDistance = 20;
  r->driverSwitch44 = 1;
  r->driverValue48 = 100;
  r->driverValue52 = 2;
  r->driverValue56 = 8;
  r->startEscapeFirst[0] = 0;
  r->startEscapeLast[0] = 0;
  r->endEscapeFirst[0] = 0;
  r->endEscapeLast[0] = 0;
  r->driverValue864 = 1;
  r->driverValue868 = 0;
  r->cutterMode = 0;
}

void SetStatusDefaults(K72PrinterStatus *r) {
  r->recordSize = K72TB_STATUS_SIZE;
  r->version = K72TB_STATUS_VERSION;
  r->printerStatus = 0;
  for (uint32_t &job : r->jobStatus) job = 0;
  r->lastJobNumber = 0;
  r->confirmedJobNumber = K72TB_JOB_NONE;
  std::memcpy(r->firmwareVersion, "V-.--", 6);
  r->statusTimeStamp = 0;
  r->statusRead = 0;
  r->driverValue160 = 0;
}

template <typename Record>
struct RecordKind {
  std::string_view value;
  uint32_t size;
  uint8_t version;
  void (*set_defaults)(Record *);
};

constexpr RecordKind<K72PrinterSettings> kSettings{K72TB_SETTINGS_VALUE, K72TB_SETTINGS_SIZE,
                                                   K72TB_SETTINGS_VERSION, SetSettingsDefaults};
constexpr RecordKind<K72PrinterStatus> kStatus{K72TB_STATUS_VALUE, K72TB_STATUS_SIZE,
                                               K72TB_STATUS_VERSION, SetStatusDefaults};

// Reads into buffer. A stored value that is missing, not binary, of another size or another
// version gives the defaults over what buffer held. A printer that cannot be read at all (a
// closed handle, a deleted printer, a busy or damaged registry) fails instead: defaults taken
// for a passing error would be written back by a read-modify-write and wipe the stored record.
template <typename Record>
bool ReadRecord(K72PrinterHandle *printer, uint8_t *buffer, const RecordKind<Record> &kind) {
  kp::RegistryValue stored;
  const uint32_t code = kp::GetPrinterData(printer, K72TB_RECORD_KEY, kind.value, &stored);
  if (code != kp::kErrorSuccess && code != kp::kErrorFileNotFound) return false;
  if (code == kp::kErrorSuccess && stored.type == kp::kRegBinary &&
      stored.data.size() == kind.size && stored.data[4] == kind.version) {
    std::memcpy(buffer, stored.data.data(), kind.size);
    return true;
  }
  Record record;
  std::memcpy(&record, buffer, sizeof record);
  kind.set_defaults(&record);
  std::memcpy(buffer, &record, sizeof record);
  return true;
}

template <typename Record>
int32_t AccessRecord(K72PrinterHandle *printer, void *record, uint32_t size, uint8_t read,
                     uint8_t write, const RecordKind<Record> &kind) {
  if (printer == nullptr || record == nullptr || size != kind.size) return 0;
  try {
    auto *bytes = static_cast<uint8_t *>(record);
    if (read && !ReadRecord(printer, bytes, kind)) return 0;
    if (write) {
      const uint32_t code =
          kp::SetPrinterData(printer, K72TB_RECORD_KEY, kind.value,
                             kp::RegistryValue::Binary(std::span<const uint8_t>(bytes, kind.size)));
      if (code != kp::kErrorSuccess) return 0;
    }
    return 1;
  } catch (...) {
    kp::SetLastError(kp::kErrorNotEnoughMemory);
    return 0;
  }
}

}  // namespace
}  // namespace k72::toolbox

extern "C" int32_t K72Tb_RdPrinterSettings(K72PrinterHandle *printer, void *record, uint32_t size,
                                           uint8_t read, uint8_t write) {
  return k72::toolbox::AccessRecord(printer, record, size, read, write, k72::toolbox::kSettings);
}

extern "C" int32_t K72Tb_RdPrinterStatus(K72PrinterHandle *printer, void *record, uint32_t size,
                                         uint8_t read, uint8_t write) {
  return k72::toolbox::AccessRecord(printer, record, size, read, write, k72::toolbox::kStatus);
}
