/*
 * Checks ParseDeviceAddress on the tcp:, serial: and pty: forms, their defaults, and that every
 * refused text sets an error that names the reason.
 */
#include "device_address.h"

#include <gtest/gtest.h>

namespace k72::monitor {
namespace {

using Kind = DeviceAddress::Kind;

// A bracketed IPv6 host comes back without its brackets, and 65535 is accepted. A serial path with
// no options gets 115200 baud and no RTS/CTS flow control.
TEST(DeviceAddressTest, TheThreeForms) {
  std::string error;
  auto tcp = ParseDeviceAddress("tcp:127.0.0.1:9100", &error);
  ASSERT_TRUE(tcp) << error;
  EXPECT_EQ(tcp->kind, Kind::kTcp);
  EXPECT_EQ(tcp->host, "127.0.0.1");
  EXPECT_EQ(tcp->port, 9100);
  auto v6 = ParseDeviceAddress("tcp:[::1]:65535", &error);
  ASSERT_TRUE(v6) << error;
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->port, 65535);
  auto serial = ParseDeviceAddress("serial:/dev/ttyUSB0?baud=9600&flow=rtscts", &error);
  ASSERT_TRUE(serial) << error;
  EXPECT_EQ(serial->kind, Kind::kSerial);
  EXPECT_EQ(serial->path, "/dev/ttyUSB0");
  EXPECT_EQ(serial->baud, 9600u);
  EXPECT_TRUE(serial->rtscts);
  auto plain = ParseDeviceAddress("serial:/dev/ttyS0", &error);
  ASSERT_TRUE(plain) << error;
  EXPECT_EQ(plain->baud, 115200u);
  EXPECT_FALSE(plain->rtscts);
  auto pty = ParseDeviceAddress("pty:/tmp/k72-printer", &error);
  ASSERT_TRUE(pty) << error;
  EXPECT_EQ(pty->kind, Kind::kPty);
  EXPECT_EQ(pty->path, "/tmp/k72-printer");
}

// Ports 0 and 65536 are both refused, so the range is 1 to 65535. An empty baud value counts as
// unknown, and a newline inside the host is refused as a control character.
TEST(DeviceAddressTest, RefusedTextsSayWhy) {
  constexpr struct {
    const char *text;
    const char *reason;
  } kCases[] = {
      {"", "the port has no device"},
      {"usb:/dev/usb/lp0", "unknown device"},
      {"tcp:127.0.0.1", "use tcp:HOST:PORT"},
      {"tcp:127.0.0.1:0", "port must be a number"},
      {"tcp:127.0.0.1:65536", "port must be a number"},
      {"tcp::9100", "host is missing"},
      {"tcp:[::1]9100", "IPv6"},
      {"serial:ttyUSB0", "must be absolute"},
      {"serial:/dev/ttyUSB0?baud=12345", "unknown baud rate"},
      {"serial:/dev/ttyUSB0?baud=", "unknown baud rate"},
      {"serial:/dev/ttyUSB0?parity=even", "unknown option"},
      {"serial:/dev/ttyUSB0?flow=dsr", "flow is none or rtscts"},
      {"pty:relative", "must be absolute"},
      {"tcp:host\n:1", "control characters"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(ParseDeviceAddress(c.text, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace k72::monitor
