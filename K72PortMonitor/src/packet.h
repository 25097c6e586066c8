// The packets on a port's direct I/O pipe ("K72PM-PORT-" + port name): requests from
// applications (the SDK's K72Sdk_Pio... functions) and the monitor's replies. Every field is a
// 32-bit unsigned number, little-endian.
//
//   request: magic AA55 | header length 24 or 32 | thread | kind | data length | sequence
//            [| count | time-out ms]   (32-byte headers: write and read)   then data length bytes
//   reply:   magic AA55 | header length 28 | thread | kind (6 = acknowledged) | data length |
//            sequence of the request answered | value (a write: bytes accepted)   then the data
//
//   uint8_t reply[k72::monitor::kReplyHeaderBytes];
//   k72::monitor::EncodeReplyHeader(reply, {.kind = k72::monitor::kReplyAcknowledge,
//                                           .sequence = 7, .value = 3});
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace k72::monitor {

inline constexpr uint32_t kPacketMagic = 0xAA55;
inline constexpr uint32_t kShortRequestHeaderBytes = 24;  // open, close, read-clear
inline constexpr uint32_t kLongRequestHeaderBytes = 32;   // write, read: + count, time-out
inline constexpr uint32_t kReplyHeaderBytes = 28;

// Request kinds.
inline constexpr uint32_t kRequestOpen = 1;
inline constexpr uint32_t kRequestClose = 2;
inline constexpr uint32_t kRequestWrite = 3;
inline constexpr uint32_t kRequestRead = 4;
inline constexpr uint32_t kRequestReadClear = 7;

// Reply kinds: 6 acknowledges; the monitor refuses a request of a kind it does not know with
// 0x15 (any kind but 6 is a refusal to the SDK).
inline constexpr uint32_t kReplyAcknowledge = 6;
inline constexpr uint32_t kReplyRefuse = 0x15;

// The most data one request may carry; a client that claims more is dropped.
inline constexpr uint32_t kMaxRequestData = 16u << 20;

// The thread field the monitor puts in its replies (clients do not look at it).
inline constexpr uint32_t kMonitorThread = 0;

struct RequestHeader {
  uint32_t header_length = 0;  // 24 or 32
  uint32_t thread = 0;
  uint32_t kind = 0;
  uint32_t data_length = 0;
  uint32_t sequence = 0;
  // 32-byte headers only; a 24-byte header leaves them 0.
  uint32_t count = 0;
  uint32_t timeout_ms = 0;
};

struct ReplyHeader {
  uint32_t kind = kReplyAcknowledge;
  uint32_t data_length = 0;
  uint32_t sequence = 0;
  uint32_t value = 0;
};

inline uint32_t GetLe32(const uint8_t *bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline void PutLe32(uint8_t *bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Writes the 28 bytes of a reply header to out.
void EncodeReplyHeader(uint8_t *out, const ReplyHeader &reply);

// Writes a request header (24 or 32 bytes, by header.header_length) to out, for tests and tools
// that speak to the monitor without the SDK. Returns the bytes written.
size_t EncodeRequestHeader(uint8_t *out, const RequestHeader &header);

}  // namespace k72::monitor
