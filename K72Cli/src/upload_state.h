// What the printer made of an upload: the printer answers nothing to upload blocks, so after
// the last one k72 asks for its status (1D 61 02, answered once everything before it has been
// carried out) and reads status byte 3: bit 1 a refused step, bit 0 an upload still open.
//
//   if (LooksLikeUpload(bytes)) CheckUploadAccepted("K-72 Receipt");   // throws when refused
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace k72::cli {

// True when bytes hold an upload command (1B CD n F6 sector start, F7 data piece, FA region
// check or F8 upload end).
bool LooksLikeUpload(std::span<const uint8_t> bytes);

// Asks the printer, through the port monitor, for its status after the upload. Throws
// CommandError "the printer refused a step of the upload ..." when status byte 3 says so, or
// when the printer cannot be asked; prints a note when the upload is still open (no upload end).
void CheckUploadAccepted(const std::string &printer);

}  // namespace k72::cli
