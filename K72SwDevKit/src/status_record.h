// Read-modify-write of a printer's status record under the global lock, shared by printing
// (job numbers and job bits) and the status queries.
//
//   uint8_t last = 0;
//   bool read = k72::sdk::WithStatusRecord(name, [&](K72PrinterStatus &record) {
//     last = record.lastJobNumber;
//     return false;  // nothing changed: do not write back
//   });
#pragma once

#include <cstdint>
#include <functional>

#include "K72TB.h"

namespace k72::sdk {

// Opens the printer, takes the global lock (a wait that runs out carries on without it), reads
// the status record (defaults when none is stored), calls use, writes the record back when use
// returns true, releases the lock and closes the printer. False when the printer does not open
// or the record cannot be read; use is then not called.
bool WithStatusRecord(const char *printerName, const std::function<bool(K72PrinterStatus &)> &use);

}  // namespace k72::sdk
