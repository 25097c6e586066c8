// Printing a document as one RAW spooler job, with a job number from the printer's status
// record that every process printing on the printer shares.
#include <cstdio>
#include <cstring>
#include <span>

#include "K72SDK.h"
#include "K72TB.h"
#include "document.h"
#include "printer_check.h"
#include "status_record.h"

namespace k72::sdk {
namespace {

constexpr uint8_t kJobNumbers = 31;

// The next number of the cycle 1, 2, ..., 30, 0; its table entry starts from 0.
uint8_t AllocateJobNumber(const char *printerName) {
  if (printerName == nullptr) return K72_JOB_NONE;
  uint8_t number = K72_JOB_NONE;
  const bool done = WithStatusRecord(printerName, [&](K72PrinterStatus &record) {
    number = static_cast<uint8_t>((record.lastJobNumber + 1) % kJobNumbers);
    record.jobStatus[number] = 0;
    record.lastJobNumber = number;
    return true;
  });
  return done ? number : K72_JOB_NONE;
}

bool SetJobStatusBits(const char *printerName, uint8_t jobNumber, uint32_t bits) {
  if (printerName == nullptr || jobNumber >= kJobNumbers) return false;
  return WithStatusRecord(printerName, [&](K72PrinterStatus &record) {
    record.jobStatus[jobNumber] |= bits;
    return true;
  });
}

// Writes every chunk of the document as one RAW job named jobName. A job the spooler refuses
// to start, to take a chunk of, or to close is not reported as printed: a half-written job is
// dropped rather than printed with a piece missing.
bool SpoolDocument(const K72Document &document, const char *jobName) {
  OpenedPrinter printer(document.printerName);
  if (!printer) return false;
  if (platform::StartDocPrinter(printer.get(), jobName, platform::kRawDataType) == 0) return false;
  for (const DocumentChunk *chunk = document.chunks; chunk != nullptr; chunk = chunk->next) {
    uint32_t written = 0;
    if (!platform::WritePrinter(printer.get(), std::span<const uint8_t>(chunk->data, chunk->used),
                                &written) ||
        written != chunk->used) {
      platform::AbortPrinter(printer.get());
      return false;
    }
  }
  return platform::EndDocPrinter(printer.get());
}

}  // namespace
}  // namespace k72::sdk

extern "C" uint8_t K72Sdk_DmPrintDocument(DocumentHandle document) {
  using namespace k72::sdk;
  if (document == nullptr || !HasData(*document)) return K72_JOB_NONE;
  try {
    document->jobNumber = AllocateJobNumber(document->printerName);
    if (document->jobNumber == K72_JOB_NONE) return K72_JOB_NONE;
    const size_t name_size = std::strlen(document->documentName) + 6;
    auto *jobName = static_cast<char *>(K72Tb_LmMemAlloc(static_cast<uint32_t>(name_size)));
    if (jobName == nullptr) return K72_JOB_NONE;
    std::snprintf(jobName, name_size, "%s [%2.2d]", document->documentName, document->jobNumber);
    SetJobStatusBits(document->printerName, document->jobNumber, K72_JOB_SPOOLING);
    const bool spooled = SpoolDocument(*document, jobName);
    K72Tb_LmMemFree(jobName);
    if (!spooled) return K72_JOB_NONE;
    SetJobStatusBits(document->printerName, document->jobNumber, K72_JOB_SPOOLED);
    return document->jobNumber;
  } catch (...) {
    return K72_JOB_NONE;
  }
}

extern "C" int K72Sdk_DmPrintDocument2(DocumentHandle document) {
  using namespace k72::sdk;
  if (document == nullptr || !HasData(*document)) return 0;
  try {
    return SpoolDocument(*document, document->documentName) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
