// The upload tool's printer operations: uploads, reset, information and firmware version
// printouts.
#include "upload_tool_workers.h"

#include <algorithm>

#include "K72TB.h"
#include "command_buffer.h"
#include "operation_skeleton.h"
#include "operation_texts.h"

namespace k72::uploadtool {
namespace {

// Firmware blocks get three times the write timeout of every other block and write; the values are
// in milliseconds, as the SDK's sleep and write calls take them.
constexpr uint32_t kFirmwareBlockTimeoutMs = 15000;
constexpr uint32_t kBlockTimeoutMs = 5000;
constexpr uint32_t kWriteTimeoutMs = 5000;
// Binary files go out in pieces of this many bytes, and 102400 in BinaryProgress is 100 times this
// size.
constexpr uint32_t kBinaryPiece = 1024;
// ResetWorker waits this long before it writes the hard reset command.
constexpr uint32_t kResetPauseMs = 2500;

using GetBlock = int32_t (*)(K72UploadSession *, int32_t, uint8_t **, uint16_t *);
using EndSession = void (*)(K72UploadSession *);

// Sends every block of a session: busy on, read-clear, write; progress after each block.
const char *SendBlocks(Phase2 &phase, K72UploadSession *session, GetBlock get, uint32_t timeoutMs,
                       int (*progress)(int), const char *error, bool busyOffAtEnd) {
  // The session's get call fills block and length on each call and returns zero when no block is
  // left, which ends the loop.
  uint8_t *block = nullptr;
  uint16_t length = 0;
  // The second argument is 1 only on the first call (k == 0) and 0 after it, so the session knows
  // when to hand out its first block.
  for (int k = 0; get(session, k == 0 ? 1 : 0, &block, &length); ++k) {
    phase.Busy(true);
    // Busy is switched off before the error returns, so a failed write never leaves it on; with
    // busyOffAtEnd false (firmware), it stays on after the last block.
    if (!phase.ClearAndWrite({block, length}, timeoutMs)) {
      phase.Busy(false);
      return error;
    }
    // The figure is reported after block k is written, e.g. FirmwareProgress gives 0 after the
    // first block, 99 after block 33 and 100 from block 34 on.
    phase.Progress(progress(k));
  }
  if (busyOffAtEnd) phase.Busy(false);
  return nullptr;
}

// A null session, meaning the start call failed, gives startError before anything is sent;
// otherwise the end call is handed to phase before the first block, and phase.EndSession runs only
// after every block was written.
const char *UploadSession(Phase2 &phase, K72UploadSession *session, EndSession end, GetBlock get,
                          uint32_t timeoutMs, int (*progress)(int), const char *startError,
                          const char *sendError, bool busyOffAtEnd) {
  if (session == nullptr) return startError;
  phase.HoldSession([session, end] { end(session); });
  if (const char *error =
          SendBlocks(phase, session, get, timeoutMs, progress, sendError, busyOffAtEnd))
    return error;
  phase.EndSession();
  return nullptr;
}

}  // namespace

// The figure is capped at 100, e.g. block 20 gives 60 and block 40 gives 100, not 120.
int FirmwareProgress(int block) {
  return std::min(3 * block, 100);
}

int WideCharsetProgress(int block) {
  return std::min(block, 100);
}

int BinaryProgress(uint32_t piece, uint32_t size) {
  // The product is computed in 64 bits because piece * 102400 passes 32 bits from piece 41944 on.
  // The figure is the share of bytes before the piece, e.g. size 4096 gives 0, 25, 50 and 75 for
  // pieces 0 to 3. A size of 0 gives 0.
  return size == 0 ? 0 : static_cast<int>(uint64_t{piece} * 102400 / size);
}

void FirmwareUploadWorker(DialogIoContext *io) {
  const auto *params =
      io != nullptr ? static_cast<const FirmwareUploadParams *>(io->parameters) : nullptr;
  // The third argument is the parameter check handed to RunOperation: a null context, parameters
  // or path fails it.
  RunOperation(io, kFirmwareUploadTexts, params != nullptr && params->path != nullptr,
               [params](Phase2 &phase) {
                 return UploadSession(
                     phase, K72Tb_UfStartFirmwareUpload(params->firmwareVersion, params->path),
                     K72Tb_UfEndFirmwareUpload, K72Tb_UfGetFirmwareData, kFirmwareBlockTimeoutMs,
                     FirmwareProgress, "ERROR\nCOULD NOT START FIRMWARE UPLOAD",
                     "ERROR\nCOULD NOT UPLOAD FIRMWARE TO PRINTER", false);
               });
}

void CharsetUploadWorker(DialogIoContext *io) {
  const auto *params =
      io != nullptr ? static_cast<const CharsetUploadParams *>(io->parameters) : nullptr;
  // Slot and font must each be 0 or 1, matching the primary/secondary and 08X16/12X24 choices.
  const bool ok = params != nullptr && params->path != nullptr &&
                  (params->slot == 0 || params->slot == 1) &&
                  (params->font == 0 || params->font == 1);
  // Character sets reuse the firmware progress figure but the shorter block timeout, and switch
  // busy off after the last block.
  RunOperation(io, kCharsetUploadTexts, ok, [params](Phase2 &phase) {
    return UploadSession(phase,
                         K72Tb_UcStartCharsetUpload(params->firmwareVersion, params->path,
                                                    params->slot, params->font),
                         K72Tb_UcEndCharsetUpload, K72Tb_UcGetCharsetData, kBlockTimeoutMs,
                         FirmwareProgress, "ERROR\nCOULD NOT START CHARACTER SET UPLOAD",
                         "ERROR\nCOULD NOT UPLOAD CHARARACTER SET TO PRINTER", true);
  });
}

void WideCharsetUploadWorker(DialogIoContext *io) {
  const auto *params =
      io != nullptr ? static_cast<const FirmwareUploadParams *>(io->parameters) : nullptr;
  RunOperation(io, kWideCharsetUploadTexts, params != nullptr && params->path != nullptr,
               [params](Phase2 &phase) {
                 return UploadSession(
                     phase, K72Tb_UwcStartWideCharsetUpload(params->firmwareVersion, params->path),
                     K72Tb_UwcEndWideCharsetUpload, K72Tb_UwcGetWideCharsetData, kBlockTimeoutMs,
                     WideCharsetProgress, "ERROR\nCOULD NOT START WIDE CHARACTER SET UPLOAD",
                     "ERROR\nCOULD NOT UPLOAD WIDE CHARARACTER SET TO PRINTER", true);
               });
}

void BinaryUploadWorker(DialogIoContext *io) {
  const auto *params =
      io != nullptr ? static_cast<const BinaryUploadParams *>(io->parameters) : nullptr;
  RunOperation(io, kBinaryUploadTexts, params != nullptr && params->path != nullptr,
               [params](Phase2 &phase) -> const char * {
                 // Binary files are not sent block by block by the SDK: the whole data is fetched
                 // once and split here.
                 K72UploadSession *session = K72Tb_UbStartBinaryUpload(params->path);
                 if (session == nullptr) return "ERROR\nCOULD NOT START BINARY FILE UPLOAD";
                 phase.HoldSession([session] { K72Tb_UbEndBinaryUpload(session); });
                 uint8_t *data = nullptr;
                 uint32_t size = 0;
                 // Failing to get the data returns after HoldSession, so ending the session is
                 // still handed to phase.
                 if (!K72Tb_UbGetBinaryData(session, &data, &size))
                   return "ERROR\nCOULD GET BINARY DATA FOR PRINTER";
                 // k * 1024 is compared in 64 bits so the piece offset cannot wrap; size 0 sends
                 // nothing and goes straight to EndSession.
                 for (uint32_t k = 0; uint64_t{k} * kBinaryPiece < size; ++k) {
                   const uint32_t at = k * kBinaryPiece;
                   // The last piece takes what remains, e.g. size 2500 gives pieces of 1024, 1024
                   // and 452 bytes.
                   const uint32_t length = std::min(kBinaryPiece, size - at);
                   phase.Busy(true);
                   if (!phase.ClearAndWrite({data + at, length}, kBlockTimeoutMs)) {
                     phase.Busy(false);
                     return "ERROR\nCOULD NOT UPLOAD BINARY FILE TO PRINTER";
                   }
                   phase.Progress(BinaryProgress(k, size));
                 }
                 phase.Busy(false);
                 phase.EndSession();
                 return nullptr;
               });
}

void ResetWorker(DialogIoContext *io) {
  RunOperation(io, kResetTexts, true, [](Phase2 &phase) -> const char * {
    // The pause comes before the reset command, which is written once with no session or busy
    // handling.
    K72Tb2_DioSleep(kResetPauseMs);
    CommandBuffer buffer(1000);
    buffer.Add(K72Tb_LcSetHardReset);
    return phase.Write(buffer.bytes(), kWriteTimeoutMs) ? nullptr
                                                        : "ERROR\nCOULD NOT RESET PRINTER";
  });
}

void PrintInfoWorker(DialogIoContext *io) {
  RunOperation(io, kPrintInfoTexts, true, [](Phase2 &phase) -> const char * {
    constexpr const char *kError = "ERROR\nCOULD NOT PRINT INFORMATION ON PRINTER";
    CommandBuffer buffer(500);
    buffer.Add(K72Tb_LcSetPrintInfo);
    if (!phase.Write(buffer.bytes(), kWriteTimeoutMs)) return kError;
    K72Tb2_DioSleep(200);
    // The buffer is cleared and reused, so the second write sends only the 25-line feed and not
    // the print info command again.
    buffer.Clear();
    buffer.Add(K72Tb_LcSetForwardLineFeed, uint8_t{25});
    return phase.Write(buffer.bytes(), kWriteTimeoutMs) ? nullptr : kError;
  });
}

void PrintFirmwareVersionWorker(DialogIoContext *io) {
  RunOperation(io, kPrintFirmwareVersionTexts, true, [](Phase2 &phase) -> const char * {
    constexpr const char *kError = "ERROR\nCOULD NOT PRINT FIRMWARE VERSION ON PRINTER";
    CommandBuffer buffer(500);
    // One buffer sets up the print, writes the three header lines and asks for the print info, all
    // in a single write.
    buffer.Add(K72Tb_LcSetExtRegCharSet, 0);
    buffer.Add(K72Tb_LcSetPrintSpeed, uint8_t{96});
    buffer.Add(K72Tb_LcSetRotation, uint8_t{48}, uint8_t{0});
    buffer.Add(K72Tb_LcSetPrintQuality, 1);
    buffer.Add(K72Tb_LcSetImprEnergyCorrection, uint8_t{90});
    buffer.Add(K72Tb_LcSetPrintMode, uint8_t{1});
    buffer.Add(K72Tb_LcSetText, "\n");
    buffer.Add(K72Tb_LcSetText, "*************************************\n");
    buffer.Add(K72Tb_LcSetText, "           VOLKENROD   K-72          \n");
    buffer.Add(K72Tb_LcSetText, "           FIRMWARE VERSION          \n");
    buffer.Add(K72Tb_LcSetPrintInfo);
    if (!phase.Write(buffer.bytes(), kWriteTimeoutMs)) return kError;
    // After 250 ms a separate buffer closes the page with a star line and a 50-line feed; a
    // failure of either write gives the same error.
    K72Tb2_DioSleep(250);
    CommandBuffer closing(500);
    closing.Add(K72Tb_LcSetText, "*************************************\n");
    closing.Add(K72Tb_LcSetForwardLineFeed, uint8_t{50});
    return phase.Write(closing.bytes(), kWriteTimeoutMs) ? nullptr : kError;
  });
}

}  // namespace k72::uploadtool
