// The SDK's end of a port monitor's direct I/O pipe "\\.\pipe\K72PM-PORT-" + port name: opening
// it for a printer, sending requests and waiting for the reply that carries the request's
// sequence number. Used by the K72Sdk_Pio... functions (direct_io.cc), one thread at a time.
//
//   uint32_t error = 0;
//   k72::sdk::PipeChannel *channel = k72::sdk::PipeChannel::Open("K-72 Receipt", 5000, &error);
//   const uint32_t sequence = channel->NextSequence();
//   if (channel->Send(k72::sdk::kPioWrite, sequence, bytes, true, 3, 1000)) {
//     k72::sdk::PipeReply reply = channel->Receive(nullptr, 0, 1000, sequence);
//   }
//   k72::sdk::PipeChannel::Close(channel);
//
// Packets (every field 32-bit little-endian): a request is magic AA55, header length (24, or 32
// for write and read), thread (FFFFFFFE), kind, data length, sequence [, count, time-out] and
// the data; a reply is magic AA55, 28, thread, kind (6 acknowledges), data length, sequence,
// value, then its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "K72Platform/pipe.h"

namespace k72::sdk {

inline constexpr uint32_t kChannelMagic = 0x921A73CE;
inline constexpr uint32_t kPioMagic = 0xAA55;
inline constexpr uint32_t kPioOpen = 1;
inline constexpr uint32_t kPioClose = 2;
inline constexpr uint32_t kPioWrite = 3;
inline constexpr uint32_t kPioRead = 4;
inline constexpr uint32_t kPioReadClear = 7;
inline constexpr uint32_t kPioAcknowledge = 6;
// What GetCurrentThread() gives on the original platform; the monitor does not look at it.
inline constexpr uint32_t kPioThread = 0xFFFFFFFE;
inline constexpr char kPioPipePrefix[] = "\\\\.\\pipe\\K72PM-PORT-";

// The time limit of a wait: time-outs of 100 ms or less count as 100 ms.
inline uint32_t PioLimit(uint32_t timeout_ms) {
  return timeout_ms <= 100 ? 100 : timeout_ms;
}

struct PipeReply {
  uint32_t stored = 0;        // data bytes put into the caller's buffer
  bool acknowledged = false;  // a reply of kind 6 with the awaited sequence came
  uint32_t value = 0;         // its value field
};

class PipeChannel {
 public:
  // Opens the pipe of printerName's port and has the monitor acknowledge an open request, trying
  // until timeout_ms (at least 100 ms) pass. Null with *error = K72_ERROR_NO_MEMORY (no memory,
  // no printer information) or K72_ERROR_TIMEOUT; what was opened is closed again.
  static PipeChannel *Open(const char *printerName, uint32_t timeout_ms, uint32_t *error);
  // Sends a close request (waiting up to 1000 ms for its acknowledgement), drains and closes the
  // pipe, then frees the channel. Null is ignored.
  static void Close(PipeChannel *channel);

  uint32_t magic() const { return magic_; }
  // The sequence number of the next request (the first request carries 1).
  uint32_t NextSequence() { return ++sequence_; }

  // Sends a request header (32 bytes when long_header, with count and timeout_ms; else 24) and
  // then data, all of it: the monitor reads every request whole, also after its time-out has
  // run out, so a request is never cut short for time (the stream would be lost). It fails only
  // when the pipe takes no byte for stall_ms or fails; a request half sent then closes the pipe,
  // and the channel fails every later request instead of sending into a broken stream.
  bool Send(uint32_t kind, uint32_t sequence, std::span<const uint8_t> data, bool long_header,
            uint32_t count, uint32_t timeout_ms, uint32_t stall_ms);

  // Waits up to timeout_ms (at least 100 ms) for the reply with sequence, passing over replies
  // of other sequences whole. An acknowledgement's data goes to buffer (up to capacity bytes);
  // the rest is read and discarded. A reply that is not a packet ends the wait with nothing.
  // Afterwards the pipe is drained.
  PipeReply Receive(uint8_t *buffer, size_t capacity, uint32_t timeout_ms, uint32_t sequence);

  // Discards whatever waits in the pipe (replies that came too late for their request).
  void Drain();

 private:
  PipeChannel() = default;
  ~PipeChannel() = default;

  uint32_t magic_ = kChannelMagic;
  std::string pipe_name_;
  platform::PipeConnection pipe_;
  uint32_t sequence_ = 0;
};

}  // namespace k72::sdk
