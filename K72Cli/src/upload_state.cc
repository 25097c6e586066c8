/*
 * Asks a printer, after an upload, whether it took it. CheckUploadAccepted opens the printer,
 * sends the 1D 61 02 request and reads a four-byte answer, and closes the connection before any
 * decision. It then joins the bytes into one status word and tests its refused and still-open
 * bits. LooksLikeUpload only scans bytes for an upload command; any call order between the two is
 * up to the caller.
 */
#include "upload_state.h"

#include <cstdio>

#include "K72SDK.h"
#include "commands.h"

namespace k72::cli {
namespace {

constexpr uint32_t kOpenMs = 5000;
// The printer answers once it has carried out everything sent before: a whole flash sector
// write included.
constexpr uint32_t kAnswerMs = 15000;

}  // namespace

// Each candidate needs four bytes, hence i + 3 < size. A data piece counts only when its third
// byte is above zero. For example, 1B CD 01 F7 counts and 1B CD 00 F7 does not; F6, FA and F8
// count whatever their third byte is.
bool LooksLikeUpload(std::span<const uint8_t> bytes) {
  for (size_t i = 0; i + 3 < bytes.size(); ++i) {
    if (bytes[i] != 0x1B || bytes[i + 1] != 0xCD) continue;
    const uint8_t code = bytes[i + 3];
    if (code == 0xF6 || code == 0xFA || code == 0xF8 || (code == 0xF7 && bytes[i + 2] > 0))
      return true;
  }
  return false;
}

void CheckUploadAccepted(const std::string &printer) {
  PrinterConnection connection = K72Sdk_PioPrinterOpen(printer.c_str(), kOpenMs);
  if (connection == nullptr)
    throw CommandError("cannot ask " + Quote(printer) +
                       " how the upload went: " + K72Sdk_GpGetErrorText(K72Pf_GetLastError()));
  static const uint8_t kRequest[] = {0x1D, 0x61, 0x02};
  uint8_t status[4] = {};
  // The && chain stops at the first step that fails. A short write or a short read both leave
  // answered false, and the connection is closed in every case.
  const bool answered = K72Sdk_PioPrinterReadClear(connection) &&
                        K72Sdk_PioPrinterWrite(connection, kRequest, 3, kAnswerMs) == 3 &&
                        K72Sdk_PioPrinterRead(connection, status, 4, kAnswerMs) == 4;
  K72Sdk_PioPrinterClose(connection);
  if (!answered)
    throw CommandError(Quote(printer) + " did not answer after the upload: its outcome is unknown");
  // The first status byte is the lowest. For example, the bytes 00 00 00 02 give the word
  // 0x02000000, printed as 02000000.
  const uint32_t word = static_cast<uint32_t>(status[0]) | status[1] << 8 | status[2] << 16 |
                        static_cast<uint32_t>(status[3]) << 24;
  char text[16];
  std::snprintf(text, sizeof text, "%08X", word);
  // A refusal throws. An open upload only prints a note and returns normally.
  if (word & K72_STATUS_UPLOAD_REFUSED)
    throw CommandError("the printer refused a step of the upload (status " + std::string(text) +
                       "); its flash keeps what it had");
  if (word & K72_STATUS_UPLOAD_OPEN)
    std::fprintf(stderr, "note: the printer still has the upload open (no upload end was sent)\n");
}

}  // namespace k72::cli
