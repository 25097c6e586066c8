// Enumeration of the machine's K-72 printers: a snapshot of the spooler's printer list, walked
// with a restart flag.
#include <cstring>
#include <string>
#include <vector>

#include "K72SDK.h"
#include "K72TB.h"
#include "printer_check.h"

namespace {

// One record of the snapshot; both texts point into the same block, after the records.
struct PrinterRecord {
  const char *printerName;
  const char *driverName;
};

}  // namespace

struct K72PrinterEnum {
  PrinterRecord *list;  // one block: count records, then their texts
  uint32_t listSize;
  uint32_t count;
  uint32_t current;
};

namespace k72::sdk {
namespace {

bool IsK72Record(const PrinterRecord &record) {
  return std::strcmp(record.driverName, kDriverName) == 0;
}

// Copies the spooler's printers into one block of the toolbox allocator; null when it fails.
PrinterRecord *SnapshotPrinters(const std::vector<platform::PrinterInfo2> &printers,
                                uint32_t *size) {
  size_t bytes = printers.size() * sizeof(PrinterRecord);
  for (const auto &p : printers) bytes += p.printerName.size() + p.driverName.size() + 2;
  if (bytes > UINT32_MAX) return nullptr;
  auto *records = static_cast<PrinterRecord *>(K72Tb_LmMemAlloc(static_cast<uint32_t>(bytes)));
  if (records == nullptr) return nullptr;
  char *texts = reinterpret_cast<char *>(records + printers.size());
  for (size_t i = 0; i < printers.size(); ++i) {
    records[i].printerName = texts;
    texts =
        std::strcpy(texts, printers[i].printerName.c_str()) + printers[i].printerName.size() + 1;
    records[i].driverName = texts;
    texts = std::strcpy(texts, printers[i].driverName.c_str()) + printers[i].driverName.size() + 1;
  }
  *size = static_cast<uint32_t>(bytes);
  return records;
}

}  // namespace
}  // namespace k72::sdk

extern "C" const char *K72Sdk_PmGetDriverName(void) {
  return k72::sdk::kDriverName;
}

extern "C" PrinterEnumHandle K72Sdk_PmStartEnumPrinter(void) {
  try {
    std::vector<k72::platform::PrinterInfo2> printers;
    if (!k72::platform::EnumPrinters(&printers) || printers.empty()) return nullptr;
    auto *enumeration = static_cast<K72PrinterEnum *>(K72Tb_LmMemAlloc(sizeof(K72PrinterEnum)));
    if (enumeration == nullptr) return nullptr;
    enumeration->list = k72::sdk::SnapshotPrinters(printers, &enumeration->listSize);
    enumeration->count = static_cast<uint32_t>(printers.size());
    enumeration->current = 0;
    bool any = false;
    for (uint32_t i = 0; enumeration->list != nullptr && i < enumeration->count && !any; ++i)
      any = k72::sdk::IsK72Record(enumeration->list[i]);
    if (!any) {
      K72Sdk_PmEndEnumPrinter(enumeration);
      return nullptr;
    }
    return enumeration;
  } catch (...) {
    return nullptr;
  }
}

extern "C" const char *K72Sdk_PmEnumPrinter(PrinterEnumHandle enumeration, int restart) {
  if (enumeration == nullptr) return nullptr;
  if (restart != 0) {
    enumeration->current = 0;
  } else if (enumeration->current < enumeration->count) {
    ++enumeration->current;  // past the end it stays put: the walk keeps answering none
  }
  while (enumeration->current < enumeration->count &&
         !k72::sdk::IsK72Record(enumeration->list[enumeration->current]))
    ++enumeration->current;
  if (enumeration->current < enumeration->count)
    return enumeration->list[enumeration->current].printerName;
  return nullptr;
}

extern "C" void K72Sdk_PmEndEnumPrinter(PrinterEnumHandle enumeration) {
  if (enumeration == nullptr) return;
  K72Tb_LmMemFree(enumeration->list);
  K72Tb_LmMemFree(enumeration);
}
