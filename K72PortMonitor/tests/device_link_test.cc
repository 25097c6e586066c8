// The line to a printer over its three kinds of device, with the test as the printer: the master
// side of a pseudo-terminal (serial: and pty:) or a TCP listener.
#include "device_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace k72::monitor {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Runs the line as the port's worker does until done() or timeout_ms.
bool Pump(DeviceLink &link, const std::function<bool()> &done, int timeout_ms = 3000) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    link.Maintain(Clock::now());
    if (done()) return true;
    if (Clock::now() >= end) return false;
    pollfd p{link.fd(), link.events(), 0};
    ::poll(&p, 1, 5);
    link.OnEvents(p.revents, Clock::now());
  }
}

Bytes ReadSome(int fd) {
  Bytes bytes(256);
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 2000) <= 0) return {};
  const ssize_t n = ::read(fd, bytes.data(), bytes.size());
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

TEST(DeviceLinkTest, SerialLineIsRawAndFollowsItsPrinter) {
  int master = -1, slave = -1;
  char name[128] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  ::close(slave);
  DeviceLink link("COM1");
  link.SetDevice(std::string("serial:") + name + "?baud=9600");
  ASSERT_TRUE(Pump(link, [&] { return link.connected(); }));
  EXPECT_EQ(link.generation(), 1u);

  // Raw: a line feed and a 0x03 arrive as they are, nothing is echoed back.
  const Bytes bytes = {0x0A, 0x03, 0x1B, 0x40, 0x0D};
  EXPECT_EQ(link.Queue(bytes), bytes.size());
  EXPECT_EQ(ReadSome(master), bytes);
  termios settings{};
  ASSERT_EQ(::tcgetattr(link.fd(), &settings), 0);
  EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B9600));
  EXPECT_EQ(settings.c_lflag & ECHO, 0u);

  const Bytes answer = {0x80, 0x00, 0x19, 0x00};
  ASSERT_EQ(::write(master, answer.data(), answer.size()), 4);
  ASSERT_TRUE(Pump(link, [&] { return link.received().size() == 4; }));
  EXPECT_EQ(Bytes(link.received().Front().begin(), link.received().Front().end()), answer);

  // The printer goes: the line is lost, tried again, and stays down.
  ::close(master);
  ASSERT_TRUE(Pump(link, [&] { return !link.connected(); }));
  EXPECT_EQ(link.state(), DeviceLink::State::kWaiting);
  EXPECT_EQ(link.Queue(bytes), 0u) << "nothing is taken while the line is down";
}

TEST(DeviceLinkTest, TcpConnectsReconnectsAndFollowsADeviceChange) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
  const std::string device = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  DeviceLink link("NET1");
  link.SetDevice(device);
  ASSERT_TRUE(Pump(link, [&] { return link.connected(); }));
  int printer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(printer, 0);
  const Bytes bytes = {0x1D, 0x61, 0x16};
  link.Queue(bytes);
  EXPECT_EQ(ReadSome(printer), bytes);

  // The printer hangs up and comes back: the line connects again by itself.
  ::close(printer);
  ASSERT_TRUE(Pump(link, [&] { return link.generation() == 2 && link.connected(); }));
  printer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(printer, 0);
  ::close(printer);

  // A device that refuses stays in back-off; a text that is no device is no device.
  link.SetDevice("tcp:127.0.0.1:1");
  EXPECT_FALSE(Pump(
      link, [&] { return link.connected(); }, 200));
  EXPECT_NE(link.state(), DeviceLink::State::kConnected);
  link.SetDevice("usb:/dev/usb/lp0");
  EXPECT_EQ(link.state(), DeviceLink::State::kNoDevice);
  EXPECT_EQ(link.fd(), -1);
  ::close(listener);
}

}  // namespace
}  // namespace k72::monitor
