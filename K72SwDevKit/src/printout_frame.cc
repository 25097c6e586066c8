#include "printout_frame.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "K72Platform/spooler.h"
#include "printer_check.h"

namespace k72::sdk {

PrintoutComposer::PrintoutComposer(K72PrinterHandle *printer, uint32_t bufferSize)
    : printer_(printer), size_(std::min(bufferSize, kWidePrintoutBufferSize)) {}

void PrintoutComposer::Advance(uint32_t bytes) {
  // Every piece of a printout writes at least one byte; nothing means it did not fit.
  if (bytes == 0)
    failed_ = true;
  else
    used_ += bytes;
}

void PrintoutComposer::AddBytes(std::span<const uint8_t> bytes) {
  if (failed_) return;
  if (bytes.size() > size_ - used_) {
    failed_ = true;
    return;
  }
  std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
  used_ += static_cast<uint32_t>(bytes.size());
}

void PrintoutComposer::AddFormat(const char *format, ...) {
  if (failed_) return;
  const uint32_t room = size_ - used_;
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(reinterpret_cast<char *>(buffer_ + used_), room, format, args);
  va_end(args);
  // The text must fit with its NUL, which the next piece then overwrites.
  Advance(length > 0 && static_cast<uint32_t>(length) < room ? static_cast<uint32_t>(length) : 0);
}

void PrintoutComposer::Send() {
  if (failed_) return;
  uint32_t written = 0;
  if (!platform::WritePrinter(printer_, std::span<const uint8_t>(buffer_, used_), &written) ||
      written != used_)
    failed_ = true;
  used_ = 0;
}

void AddStandardOpening(PrintoutComposer &out, uint8_t speed, uint8_t printMode) {
  out.Add(K72Tb_LcSetExtRegCharSet, 0);
  out.Add(K72Tb_LcSetPrintSpeed, speed);
  out.Add(K72Tb_LcSetRotation, 48, 0);
  out.Add(K72Tb_LcSetPrintQuality, 1);
  out.Add(K72Tb_LcSetImprEnergyCorrection, 90);
  out.Add(K72Tb_LcSetPrintMode, printMode);
}

int RunPrintout(const char *printerName, const K72WChar *documentName, uint32_t bufferSize,
                const std::function<void(PrintoutComposer &)> &compose) {
  try {
    if (!IsK72Printer(printerName)) return 0;
    OpenedPrinter printer(printerName);
    if (!printer) return 0;
    // The spooler names jobs in 8-bit text.
    std::unique_ptr<char, decltype(&K72Tb_LmMemFree)> jobName(
        K72Tb_LmMemAllocStrWc2Mb(documentName), &K72Tb_LmMemFree);
    if (jobName == nullptr) return 0;
    if (platform::StartDocPrinter(printer.get(), jobName.get(), platform::kRawDataType) == 0)
      return 0;
    PrintoutComposer out(printer.get(), bufferSize);
    compose(out);
    if (out.failed()) {
      // A job with a piece missing would print garbage: drop it whole.
      platform::AbortPrinter(printer.get());
      return 0;
    }
    return platform::EndDocPrinter(printer.get()) ? 1 : 0;
  } catch (...) {
    return 0;  // the printer handle closes, which drops an unfinished job
  }
}

}  // namespace k72::sdk
