// The check of a port's device before k72 stores it: the port monitor reads the very same forms,
// so a device it could not serve is refused at once, with the forms it accepts.
//
//   CheckDevice("tcp:127.0.0.1:9100");   // fine
//   CheckDevice("usb:1");                // throws UsageError: invalid device 'usb:1': ...
#pragma once

#include <string>

namespace k72::cli {

inline constexpr const char *kDeviceForms =
    "tcp:HOST:PORT, serial:PATH[?baud=N][&flow=rtscts] or pty:PATH";

// Nothing for an empty device (the port keeps the one it has). A serial line or pseudo-terminal
// that does not exist (yet) is accepted with a note on standard error.
void CheckDevice(const std::string &device);

}  // namespace k72::cli
