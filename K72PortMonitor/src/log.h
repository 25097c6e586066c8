// The port monitor's log: one line per event on standard error (the machine's service log when
// K72PM runs as the "spooler" service), with the local time to the millisecond.
//
//   k72::monitor::Log("port %s: connected to %s", port.c_str(), device.c_str());
//   k72::monitor::Debug("port %s: %zu bytes from the printer", port.c_str(), n);   // --verbose
#pragma once

#include <cstdint>
#include <string>

namespace k72::monitor {

// A platform error code in words for the log: "no space left on the device (error 112)".
std::string ErrorWords(uint32_t code);

void Log(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Written only after SetVerbose(true).
void Debug(const char *format, ...) __attribute__((format(printf, 1, 2)));
void SetVerbose(bool verbose);

}  // namespace k72::monitor
