// The frame every self-test printout runs in: the printer check, one RAW spooler job named with
// the printout's wide-character document name, and one fixed buffer into which the printout
// chains toolbox encoders and which goes to the spooler in one write per Send().
//
//   constexpr auto kName = k72::sdk::WideName("K72-HELLO");
//   return k72::sdk::RunPrintout(printerName, kName.text, k72::sdk::kPrintoutBufferSize,
//                                [](k72::sdk::PrintoutComposer &out) {
//                                  k72::sdk::AddStandardOpening(out, 97, 1);
//                                  out.Add(K72Tb_LcSetText, "HELLO\n");
//                                  out.Send();
//                                });
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "K72TB.h"

struct K72PrinterHandle;

namespace k72::sdk {

// Composition buffers: 500 bytes for the information and 8-bit character set printouts, 1000 for
// the wide character set printouts. One line of any printout fits with room to spare.
inline constexpr uint32_t kPrintoutBufferSize = 500;
inline constexpr uint32_t kWidePrintoutBufferSize = 1000;

// The line of 37 stars that frames every printout.
inline constexpr char kStarLine[] = "*************************************\n";

// A zero-terminated wide text made from a plain ASCII literal at compile time.
template <size_t N>
struct WideText {
  K72WChar text[N];
};
template <size_t N>
constexpr WideText<N> WideName(const char (&ascii)[N]) {
  WideText<N> wide{};
  for (size_t i = 0; i < N; ++i) wide.text[i] = static_cast<unsigned char>(ascii[i]);
  return wide;
}

// Composes the printer data of one printout. Every piece goes at the current position with the
// room that is left; a piece that does not fit, or a write the spooler refuses, spoils the
// printout: nothing more is composed or sent and the job is dropped.
class PrintoutComposer {
 public:
  PrintoutComposer(K72PrinterHandle *printer, uint32_t bufferSize);
  PrintoutComposer(const PrintoutComposer &) = delete;
  PrintoutComposer &operator=(const PrintoutComposer &) = delete;

  // One command by its toolbox encoder, e.g. Add(K72Tb_LcSetPrintMode, 1).
  template <typename... Params, typename... Args>
  void Add(uint32_t (*encoder)(uint8_t *, uint32_t, Params...), Args... args) {
    if (failed_) return;
    Advance(encoder(buffer_ + used_, size_ - used_, static_cast<Params>(args)...));
  }
  // Bytes as they are (a character code, a blank).
  void AddBytes(std::span<const uint8_t> bytes);
  // Formatted text without its terminating NUL.
  void AddFormat(const char *format, ...) __attribute__((format(printf, 2, 3)));

  // Hands the composed bytes to the spooler in one write and starts again at the buffer's start.
  void Send();

  bool failed() const { return failed_; }

 private:
  void Advance(uint32_t bytes);

  K72PrinterHandle *printer_;
  uint32_t size_;
  uint32_t used_ = 0;
  bool failed_ = false;
  uint8_t buffer_[kWidePrintoutBufferSize];
};

// The opening every printout starts with: registered characters off, print speed, rotation
// 48/0, print quality 1, energy correction 90 and the print mode (1: the 12x24 font, 0: 08x16).
void AddStandardOpening(PrintoutComposer &out, uint8_t speed, uint8_t printMode);

// Runs one printout on printerName: refuses a printer that is not a K-72 printer, opens it, starts
// the RAW job documentName (converted to the spooler's 8-bit names), lets compose fill and send
// the data, and ends the job. 1 when the whole job was handed to the spooler; 0 when the printer
// was refused or did not open, the spooler did not start or take the job, or composing failed
// (no job is left behind then).
int RunPrintout(const char *printerName, const K72WChar *documentName, uint32_t bufferSize,
                const std::function<void(PrintoutComposer &)> &compose);

}  // namespace k72::sdk
