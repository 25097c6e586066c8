// Printer information (Prt): the spooler's level-2 description of a printer handed out as one
// block from the toolbox heap, the structure first and its texts behind it.
#include <cstring>
#include <new>
#include <string>

#include "K72Platform/last_error.h"
#include "K72Platform/spooler.h"
#include "K72TB.h"

namespace k72::toolbox {
namespace {

namespace kp = k72::platform;

constexpr uint32_t kLevel2 = 2;

// The block for info: sizeof(K72PrinterInfo2), then every text with its terminator.
K72PrinterInfo2 *PackPrinterInfo2(const kp::PrinterInfo2 &info) {
  const std::string *texts[] = {&info.serverName, &info.printerName,   &info.shareName,
                                &info.portName,   &info.driverName,    &info.comment,
                                &info.location,   &info.separatorFile, &info.printProcessor,
                                &info.dataType,   &info.parameters};
  size_t size = sizeof(K72PrinterInfo2);
  for (const std::string *text : texts) size += text->size() + 1;
  if (size > UINT32_MAX) return nullptr;
  auto *block = static_cast<K72PrinterInfo2 *>(K72Tb_LmMemAlloc(static_cast<uint32_t>(size)));
  if (block == nullptr) {
    kp::SetLastError(kp::kErrorNotEnoughMemory);
    return nullptr;
  }
  char *cursor = reinterpret_cast<char *>(block + 1);
  char **fields[] = {&block->serverName, &block->printerName,   &block->shareName,
                     &block->portName,   &block->driverName,    &block->comment,
                     &block->location,   &block->separatorFile, &block->printProcessor,
                     &block->dataType,   &block->parameters};
  for (size_t i = 0; i < std::size(texts); ++i) {
    *fields[i] = cursor;
    std::memcpy(cursor, texts[i]->c_str(), texts[i]->size() + 1);
    cursor += texts[i]->size() + 1;
  }
  block->attributes = info.attributes;
  block->priority = info.priority;
  block->defaultPriority = info.defaultPriority;
  block->startTime = info.startTime;
  block->untilTime = info.untilTime;
  block->status = info.status;
  block->jobCount = info.jobCount;
  block->averagePpm = info.averagePpm;
  return block;
}

// The information is fetched once and packed from what was fetched, so a printer that changes
// in between cannot leave the block half filled (the two-call size query of the original
// spooler could).
void *CreatePrinterInfo(K72PrinterHandle *printer, uint32_t level) {
  if (printer == nullptr) return nullptr;
  if (level != kLevel2) {
    kp::SetLastError(kp::kErrorInvalidLevel);
    return nullptr;
  }
  kp::PrinterInfo2 info;
  if (!kp::GetPrinter(printer, &info)) return nullptr;
  return PackPrinterInfo2(info);
}

}  // namespace
}  // namespace k72::toolbox

namespace kp = k72::platform;
using k72::toolbox::CreatePrinterInfo;

extern "C" void *K72Tb_PrtCreatePrinterInfo2(K72PrinterHandle *printer, uint32_t level) {
  try {
    return CreatePrinterInfo(printer, level);
  } catch (...) {
    kp::SetLastError(kp::kErrorNotEnoughMemory);
    return nullptr;
  }
}

extern "C" void *K72Tb_PrtCreatePrinterInfo(const char *printerName, uint32_t level) {
  if (printerName == nullptr) return nullptr;
  try {
    K72PrinterHandle *printer = kp::OpenPrinter(printerName, kp::kPrinterAllAccess);
    if (printer == nullptr) return nullptr;
    void *info = CreatePrinterInfo(printer, level);
    kp::ClosePrinter(printer);
    return info;
  } catch (...) {
    kp::SetLastError(kp::kErrorNotEnoughMemory);
    return nullptr;
  }
}

extern "C" void K72Tb_PrtDestroyPrinterInfo(void *info) {
  K72Tb_LmMemFree(info);
}

extern "C" int32_t K72Tb_PrtSavePrinterInfo(const char *printerName, void *info, uint32_t level) {
  if (printerName == nullptr || info == nullptr) return 0;
  try {
    K72PrinterHandle *printer = kp::OpenPrinter(printerName, kp::kPrinterAllAccess);
    if (printer == nullptr) return 0;
    // The set-status command takes the status out of the information passed; it is the only
    // part of a level-2 record the spooler lets a caller set this way.
    if (level == 2) {
      kp::ControlPrinter(printer, kp::kPrinterControlSetStatus,
                         static_cast<const K72PrinterInfo2 *>(info)->status);
    } else {
      kp::SetLastError(kp::kErrorInvalidLevel);
    }
    kp::ClosePrinter(printer);
  } catch (...) {
    kp::SetLastError(kp::kErrorNotEnoughMemory);
  }
  return 0;
}

extern "C" int32_t K72Tb_PrtGetPrinterNameFromHandle(K72PrinterHandle *printer, char *name) {
  try {
    auto *info = name ? static_cast<K72PrinterInfo2 *>(CreatePrinterInfo(printer, 2)) : nullptr;
    if (info == nullptr) {
      kp::SetLastError(kp::kErrorCantOpen);
      return 0;
    }
    const size_t length = std::strlen(info->printerName);
    std::memcpy(name, info->printerName, length + 1);
    K72Tb_PrtDestroyPrinterInfo(info);
    kp::ClosePrinter(printer);
    return static_cast<int32_t>(length + 1);
  } catch (...) {
    kp::SetLastError(kp::kErrorCantOpen);
    return 0;
  }
}
