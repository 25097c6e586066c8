/*
 * Turns a port's device text into a DeviceAddress or a one-line reason. ParseDeviceAddress rejects
 * control characters, then picks the form by its prefix and hands the rest to ParseTcp or
 * ParseLine. Those parse numbers with ParseNumber and return every failure through Fail, which
 * fills *error when it is given.
 */
#include "device_address.h"

#include <charconv>

namespace k72::monitor {
namespace {

// The rates serial:PATH?baud=N accepts. OpenLine in device_link.cc looks the rate up in its own
// table of the same values, and a rate missing there leaves the line's speed as it was.
constexpr uint32_t kBaudRates[] = {1200,    2400,    4800,    9600,    19200,   38400,   57600,
                                   115200,  230400,  460800,  500000,  576000,  921600,  1000000,
                                   1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};

template <typename Number>
bool ParseNumber(std::string_view text, Number *value) {
  // from_chars takes no sign or spaces here, and it reports overflow through ec. "9100x" stops at
  // 'x' and fails the end check, and "99999999999" fails as out of range for the type.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Always returns nothing, so a caller can write `return Fail(...)`. error may be null when the
// caller wants no reason.
std::optional<DeviceAddress> Fail(std::string *error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return std::nullopt;
}

// Bytes 0x80 and up pass, so a UTF-8 path or host name is not rejected.
bool HasControl(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

std::optional<DeviceAddress> ParseTcp(std::string_view rest, std::string *error) {
  DeviceAddress address;
  address.kind = DeviceAddress::Kind::kTcp;
  std::string_view host;
  std::string_view port;
  // "[::1]:9100": close is 4, host is "::1" and port is "9100". "[::1]" without a port, or
  // "[::1]9100", fails the check below.
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
      return Fail(error, "tcp device: write an IPv6 host as [ADDRESS]:PORT");
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    // rfind splits at the last colon, so "printer.local:9100" gives the host "printer.local" and
    // the port "9100".
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return Fail(error, "tcp device: use tcp:HOST:PORT");
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  unsigned number = 0;
  // Catches "tcp::9100" and "tcp:[]:9100".
  if (host.empty()) return Fail(error, "tcp device: the host is missing");
  if (!ParseNumber(port, &number) || number == 0 || number > 65535)
    return Fail(error, "tcp device: the port must be a number from 1 to 65535");
  address.host = std::string(host);
  address.port = static_cast<uint16_t>(number);
  return address;
}

std::optional<DeviceAddress> ParseLine(DeviceAddress::Kind kind, std::string_view rest,
                                       std::string *error) {
  DeviceAddress address;
  address.kind = kind;
  const char *what = kind == DeviceAddress::Kind::kPty ? "pty device" : "serial device";
  std::string_view options;
  // Only a serial path has options; for a pty any '?' stays in the path.
  if (kind == DeviceAddress::Kind::kSerial) {
    const size_t question = rest.find('?');
    if (question != std::string_view::npos) {
      options = rest.substr(question + 1);
      rest = rest.substr(0, question);
    }
  }
  if (rest.empty() || rest.front() != '/')
    return Fail(error, std::string(what) + ": the path must be absolute");
  address.path = std::string(rest);
  // "baud=9600&flow=rtscts" is read one option at a time. A later option of the same name wins,
  // and an option without '=' has an empty value, which every option rejects.
  while (!options.empty()) {
    const size_t amp = options.find('&');
    const std::string_view option = options.substr(0, amp);
    options = amp == std::string_view::npos ? std::string_view() : options.substr(amp + 1);
    const size_t equals = option.find('=');
    const std::string_view name = option.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : option.substr(equals + 1);
    if (name == "baud") {
      uint32_t baud = 0;
      bool known = ParseNumber(value, &baud);
      bool listed = false;
      // Also turns away 0, which ParseNumber accepts.
      for (const uint32_t rate : kBaudRates) listed |= rate == baud;
      if (!known || !listed)
        return Fail(error, "serial device: unknown baud rate '" + std::string(value) +
                               "' (1200 to 4000000, a standard rate)");
      address.baud = baud;
    } else if (name == "flow") {
      if (value == "rtscts") {
        address.rtscts = true;
      } else if (value == "none") {
        address.rtscts = false;
      } else {
        return Fail(error, "serial device: flow is none or rtscts");
      }
    } else {
      return Fail(error, "serial device: unknown option '" + std::string(name) +
                             "' (baud=N, flow=none|rtscts)");
    }
  }
  return address;
}

}  // namespace

std::optional<DeviceAddress> ParseDeviceAddress(std::string_view text, std::string *error) {
  // Checked before the prefix so that no form can carry a newline or an escape into a path, a host
  // or the log.
  if (HasControl(text)) return Fail(error, "the device text holds control characters");
  if (text.starts_with("tcp:")) return ParseTcp(text.substr(4), error);
  if (text.starts_with("serial:"))
    return ParseLine(DeviceAddress::Kind::kSerial, text.substr(7), error);
  if (text.starts_with("pty:")) return ParseLine(DeviceAddress::Kind::kPty, text.substr(4), error);
  // An empty text matches no prefix and gets its own message.
  if (text.empty()) return Fail(error, "the port has no device");
  return Fail(error, "unknown device '" + std::string(text) +
                         "' (tcp:HOST:PORT, serial:PATH?baud=N or pty:PATH)");
}

}  // namespace k72::monitor
