// The upload tool's printer operations as progress-dialog workers (K72TB2): uploads of firmware,
// character sets, wide character sets and binary files, the reset, the information and firmware
// version printouts and the character set printouts. The tool's window and the k72 command run
// the very same workers, under the window or the terminal front end.
//
//   FirmwareUploadParams params{3000, "/data/main.K72FW"};
//   int32_t result = K72Tb2_DioDoDialogIo(window, 0, FirmwareUploadWorker, "K-72 Receipt",
//                                         &params, 0);   // 1: uploaded
//
// Every worker opens a direct connection (phase 0), checks it with a status request (phase 1),
// does its work (phase 2) and closes the connection (phase 3); the stop request is looked at
// between the phases. The parameter records must stay untouched until the call returns.
#pragma once

#include <cstdint>

#include "K72TB2.h"

namespace k72::uploadtool {

// Firmware and wide character set uploads.
struct FirmwareUploadParams {
  uint16_t firmwareVersion;
  const char *path;
};

// Character set uploads: slot 0 primary, 1 secondary; font 0 08X16, 1 12X24.
struct CharsetUploadParams {
  uint16_t firmwareVersion;
  const char *path;
  int32_t slot;
  int32_t font;
};

// The upload of a binary upload file (.K72BIN), sent unchanged.
struct BinaryUploadParams {
  const char *path;
};

// Character set printout: slot 0 primary, 1 secondary.
struct CharsetPrintoutParams {
  int32_t slot;
};

// Wide character set printout: set 1 to 4, reserved 0, scale 1 to 4 (values below 1 print at 1,
// above 4 at 4; the worker writes the value it used back).
struct WidePrintoutParams {
  int32_t set;
  int32_t reserved;
  int32_t scale;
};

void FirmwareUploadWorker(DialogIoContext *io);        // parameters: FirmwareUploadParams
void CharsetUploadWorker(DialogIoContext *io);         // parameters: CharsetUploadParams
void WideCharsetUploadWorker(DialogIoContext *io);     // parameters: FirmwareUploadParams
void BinaryUploadWorker(DialogIoContext *io);          // parameters: BinaryUploadParams
void ResetWorker(DialogIoContext *io);                 // no parameters
void PrintInfoWorker(DialogIoContext *io);             // no parameters
void PrintFirmwareVersionWorker(DialogIoContext *io);  // no parameters
void PrintCharsetWorker(DialogIoContext *io);          // parameters: CharsetPrintoutParams
void PrintWideCharsetWorker(DialogIoContext *io);      // parameters: WidePrintoutParams

// The figures the workers report in phase 2.
int FirmwareProgress(int block);                    // min(3 k, 100), also for character sets
int WideCharsetProgress(int block);                 // min(k, 100)
int BinaryProgress(uint32_t piece, uint32_t size);  // k * 102400 / size

// The layout of a wide character set printout: characters per line and left margin in dots.
struct WideLayout {
  int perLine;
  int margin;
};
WideLayout WidePrintoutLayout(int scale, int cellWidth);

}  // namespace k72::uploadtool
