// The line from the port monitor to one port's printer: connects to the port's device (TCP, a
// serial line or a pseudo-terminal, see device_address.h), reconnects with back-off when the
// printer goes away, and keeps two byte queues: what waits to go to the printer and what the
// printer sent. It never blocks: the port's event loop polls fd() for events() and hands the
// results to OnEvents().
//
//   DeviceLink link("K72PORT1");
//   link.SetDevice("tcp:127.0.0.1:9100");
//   for (;;) {
//     link.Maintain(now);                    // starts a connection when it is time
//     pollfd p{link.fd(), link.events(), 0};
//     poll(&p, 1, ...);
//     link.OnEvents(p.revents, now);         // reads into received(), writes queued bytes
//     if (link.connected()) link.Queue(bytes);
//   }
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "byte_queue.h"
#include "device_address.h"

namespace k72::monitor {

class DeviceLink {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr auto kFirstRetry = std::chrono::milliseconds(50);
  static constexpr auto kLongestRetry = std::chrono::milliseconds(2000);
  // A connection that lived this long resets the back-off to kFirstRetry.
  static constexpr auto kSteadyConnection = std::chrono::milliseconds(1000);
  static constexpr auto kConnectTimeout = std::chrono::milliseconds(3000);
  // What the printer sent and nobody took: the oldest bytes go beyond this.
  static constexpr size_t kMaxReceived = 1u << 20;
  // Bytes queued for the printer at most.
  static constexpr size_t kMaxOutput = 256u << 10;

  enum class State {
    kNoDevice,    // no usable device text (device_error() says why)
    kWaiting,     // waiting for the next attempt
    kConnecting,  // a TCP connection is being made
    kConnected,
  };

  explicit DeviceLink(std::string port_name);
  ~DeviceLink();
  DeviceLink(const DeviceLink &) = delete;
  DeviceLink &operator=(const DeviceLink &) = delete;

  // The port's device text. A changed text drops the connection and connects anew at once.
  void SetDevice(const std::string &device);
  const std::string &device() const { return device_; }

  State state() const { return state_; }
  bool connected() const { return state_ == State::kConnected; }
  // Counts connections made: an owner that sees it change knows the line was lost meanwhile.
  uint64_t generation() const { return generation_; }

  // Starts an attempt when one is due.
  void Maintain(Clock::time_point now);
  // When Maintain() has something to do next (an attempt, a connect time-out); nothing if idle.
  std::optional<Clock::time_point> next_event() const;

  // For poll(): the descriptor (-1 when there is none) and the events wanted.
  int fd() const { return fd_; }
  short events() const;
  // Handles what poll() reported for fd(): completes a connection, reads, writes, notices loss.
  void OnEvents(short revents, Clock::time_point now);

  // Queues bytes for the printer, as many as there is room for; returns the bytes taken (0 when
  // not connected). They are written as the line takes them.
  size_t Queue(std::span<const uint8_t> bytes);
  size_t output_room() const;
  size_t pending_output() const { return output_.size(); }
  // Bytes written to the line so far, over all connections.
  uint64_t flushed() const { return flushed_; }
  // How far, counted like flushed(), the printer took the bytes of connection generation off the
  // line (acknowledged by the peer on TCP, drained from the output queue on a serial line or a
  // terminal), as the kernel last told; for a connection that has died, as it stood at its death.
  // An owner that noted flushed() + pending_output() before its first byte learns from this
  // whether the printer took any of its bytes. 0 for a generation that is not known.
  uint64_t accepted_through(uint64_t generation) const;
  // Forgets queued bytes that have not been written.
  void DiscardOutput() { output_.Clear(); }

  // The last failure of the line in words ("cannot connect to ...: Connection refused", "lost
  // after 2 ms: the printer closed the line"); kept until the next failure.
  const std::string &last_error() const { return last_error_; }

  // What the printer sent, oldest first, not taken yet.
  ByteQueue &received() { return received_; }

 private:
  void Attempt(Clock::time_point now);
  void Connected(Clock::time_point now);
  void Lost(const std::string &why, Clock::time_point now);
  void ScheduleRetry(Clock::time_point now);
  void Flush(Clock::time_point now);
  void ReadAvailable(Clock::time_point now);
  void CloseFd();
  // Learns from the kernel how many written bytes still wait for the printer.
  void SampleAccepted();
  void Report(const std::string &error);

  std::string port_;
  std::string device_;
  bool configured_ = false;
  bool quiet_losses_ = false;  // short-lived connections are told once
  std::optional<DeviceAddress> address_;
  State state_ = State::kNoDevice;
  int fd_ = -1;
  bool is_socket_ = false;
  Clock::time_point next_attempt_{};
  Clock::time_point connect_deadline_{};
  Clock::time_point connected_at_{};
  Clock::duration retry_ = kFirstRetry;
  uint64_t generation_ = 0;
  uint64_t flushed_ = 0;
  uint64_t accepted_through_ = 0;
  uint64_t lost_generation_ = 0;
  uint64_t lost_accepted_through_ = 0;
  std::string last_report_;
  std::string last_error_;
  ByteQueue output_;
  ByteQueue received_;
};

}  // namespace k72::monitor
