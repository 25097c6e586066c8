// Where a port's printer is reached: the device text of the port (PortInfo::device), as
// `k72 printer add --device` stores it.
//
//   tcp:HOST:PORT                         a printer (or the virtual printer) on a TCP port;
//                                         an IPv6 host is written in brackets: tcp:[::1]:9100
//   serial:PATH[?baud=N][&flow=rtscts]    a serial line: raw 8N1 at N baud (default 115200),
//                                         hardware flow control when asked
//   pty:PATH                              a pseudo-terminal (the virtual printer's --pty PATH):
//                                         raw like a serial line, no speed
//
//   std::string error;
//   auto address = k72::monitor::ParseDeviceAddress("serial:/dev/ttyUSB0?baud=9600", &error);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace k72::monitor {

struct DeviceAddress {
  enum class Kind { kTcp, kSerial, kPty };
  Kind kind = Kind::kTcp;
  std::string host;  // tcp
  uint16_t port = 0;
  std::string path;  // serial, pty
  uint32_t baud = 115200;
  bool rtscts = false;
};

// Nothing, with a one-line reason in *error, for a text that is none of the forms above (also
// an unknown baud rate, a relative path, a port outside 1 to 65535).
std::optional<DeviceAddress> ParseDeviceAddress(std::string_view text, std::string *error);

}  // namespace k72::monitor
