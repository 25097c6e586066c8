// Direct I/O: bytes to and from a K-72 printer through its port monitor's pipe, bypassing the
// spooler (the upload tool, the print terminal and `k72 send` work this way). The packets and
// the waiting are pipe_channel.h; here are the connection handles and the five exports.
#include <algorithm>
#include <climits>
#include <mutex>
#include <unordered_set>

#include "K72Platform/last_error.h"
#include "K72SDK.h"
#include "K72TB.h"
#include "pipe_channel.h"
#include "printer_check.h"

// The record behind a PrinterConnection; its memory comes from the toolbox allocator.
struct K72PrinterConnection {
  uint32_t magic;  // kConnectionMagic while the connection is open
  char *printerName;
  k72::sdk::PipeChannel *channel;
};

namespace k72::sdk {
namespace {

constexpr uint32_t kConnectionMagic = 0x948A72BF;
constexpr uint32_t kLongestWriteWaitMs = 10000;
// Added to a write's wait for its answer, which the monitor gives at the time-out itself.
constexpr uint32_t kWriteAnswerMarginMs = 1000;
// A write whose pipe takes no byte for this long gives up (the monitor drops a client that stops
// in the middle of a request for 10 s, and reads on at once otherwise).
constexpr uint32_t kWriteStallMs = 15000;
constexpr uint32_t kReadClearWaitMs = 100;
constexpr uint32_t kRequestTransferMs = 1000;
// A read waits for its reply this much longer than the monitor waits for the printer.
constexpr uint32_t kReadReplyGraceMs = 1000;

// Connections that are open. A handle is looked up here before its magic value is read, so a
// closed or made-up handle is refused instead of being read through.
std::mutex &LiveMutex() {
  static std::mutex mutex;
  return mutex;
}
std::unordered_set<const K72PrinterConnection *> &Live() {
  static std::unordered_set<const K72PrinterConnection *> live;
  return live;
}

bool IsOpen(const K72PrinterConnection *connection) {
  if (connection == nullptr) return false;
  std::lock_guard lock(LiveMutex());
  return Live().count(connection) != 0 && connection->magic == kConnectionMagic;
}

// The caller's last error survives a call unless the call fails with a code of its own (the
// platform calls inside leave codes of theirs that callers must not mistake for the SDK's).
class LastErrorResult {
 public:
  LastErrorResult() : code_(platform::LastError()) {}
  ~LastErrorResult() { platform::SetLastError(code_); }
  LastErrorResult(const LastErrorResult &) = delete;
  LastErrorResult &operator=(const LastErrorResult &) = delete;
  void Fail(uint32_t code) { code_ = code; }

 private:
  uint32_t code_;
};

// Frees what a connection holds, closing its channel first (as K72Sdk_PioPrinterClose does).
void Destroy(K72PrinterConnection *connection) {
  {
    std::lock_guard lock(LiveMutex());
    Live().erase(connection);
  }
  PipeChannel::Close(connection->channel);
  connection->channel = nullptr;
  connection->magic = 0;
  K72Tb_LmMemFree(connection->printerName);
  K72Tb_LmMemFree(connection);
}

int ClampToInt(uint32_t value) {
  return value > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

}  // namespace
}  // namespace k72::sdk

extern "C" PrinterConnection K72Sdk_PioPrinterOpen(const char *printerName, uint32_t timeoutMs) {
  using namespace k72::sdk;
  LastErrorResult result;
  K72PrinterConnection *connection = nullptr;
  try {
    // A printer that is not a K-72 printer never gets near a pipe.
    if (printerName == nullptr || !IsK72Printer(printerName)) {
      result.Fail(K72_ERROR_INVALID_HANDLE);
      return nullptr;
    }
    connection = static_cast<K72PrinterConnection *>(K72Tb_LmMemAlloc(sizeof *connection));
    if (connection == nullptr) {
      result.Fail(K72_ERROR_NO_MEMORY);
      return nullptr;
    }
    connection->magic = kConnectionMagic;
    connection->printerName = K72Tb_LmMemAllocStrA(printerName);
    if (connection->printerName == nullptr) {
      Destroy(connection);
      result.Fail(K72_ERROR_NO_MEMORY);
      return nullptr;
    }
    uint32_t error = K72_ERROR_NO_MEMORY;
    connection->channel = PipeChannel::Open(printerName, timeoutMs, &error);
    if (connection->channel == nullptr) {
      // The clean-up sends nothing more, but keeps the code the failure set.
      Destroy(connection);
      result.Fail(error);
      return nullptr;
    }
    std::lock_guard lock(LiveMutex());
    Live().insert(connection);
    return connection;
  } catch (...) {
    if (connection != nullptr) Destroy(connection);
    result.Fail(K72_ERROR_NO_MEMORY);
    return nullptr;
  }
}

extern "C" int K72Sdk_PioPrinterClose(PrinterConnection connection) {
  using namespace k72::sdk;
  LastErrorResult result;
  if (!IsOpen(connection)) {
    result.Fail(K72_ERROR_INVALID_HANDLE);
    return 0;
  }
  Destroy(connection);
  return 1;
}

extern "C" int K72Sdk_PioPrinterWrite(PrinterConnection connection, const uint8_t *data,
                                      uint32_t length, uint32_t timeoutMs) {
  using namespace k72::sdk;
  LastErrorResult result;
  if (!IsOpen(connection) || connection->channel == nullptr || data == nullptr) {
    result.Fail(K72_ERROR_INVALID_HANDLE);
    return -1;
  }
  if (length == 0) return 0;
  const uint32_t limit = PioLimit(timeoutMs);
  PipeChannel &channel = *connection->channel;
  const uint32_t sequence = channel.NextSequence();
  // The header carries the raised limit. The monitor answers once the line has taken the data
  // or its time-out, counted from the header, has run out: the answer is awaited that long (at
  // most 10 s) from the start, plus a margin so that an answer given at the time-out is not
  // missed. The request goes whole however long the line takes (the monitor reads the data it
  // could not pass on and drops it), so the connection stays usable after a time-out.
  const uint32_t started = K72Tb_LtTimGetStampMs();
  if (channel.Send(kPioWrite, sequence, std::span<const uint8_t>(data, length), true, length, limit,
                   kWriteStallMs)) {
    const uint32_t wait = std::min(limit, kLongestWriteWaitMs) + kWriteAnswerMarginMs;
    const uint32_t spent = K72Tb_LtTimGetAgeMs(started);
    const uint32_t left = spent >= wait ? 0 : wait - spent;
    const PipeReply reply =
        channel.Receive(nullptr, 0, std::max(left, kWriteAnswerMarginMs), sequence);
    if (reply.acknowledged) return ClampToInt(reply.value);
  }
  result.Fail(K72_ERROR_WRITE);
  return 0;
}

extern "C" int K72Sdk_PioPrinterRead(PrinterConnection connection, uint8_t *buffer, uint32_t size,
                                     uint32_t timeoutMs) {
  using namespace k72::sdk;
  LastErrorResult result;
  if (!IsOpen(connection) || connection->channel == nullptr || buffer == nullptr) {
    result.Fail(K72_ERROR_INVALID_HANDLE);
    return -1;
  }
  if (size == 0) return 0;
  PipeChannel &channel = *connection->channel;
  // Replies that came too late for earlier requests must not pass for this one's.
  channel.Drain();
  const uint32_t sequence = channel.NextSequence();
  if (!channel.Send(kPioRead, sequence, {}, true, size, timeoutMs, kRequestTransferMs)) {
    result.Fail(K72_ERROR_READ);
    return -1;
  }
  // The monitor answers within the caller's time-out; a second more for the answer to come.
  const uint32_t wait =
      timeoutMs > UINT32_MAX - kReadReplyGraceMs ? UINT32_MAX : timeoutMs + kReadReplyGraceMs;
  const uint32_t capacity = std::min<uint32_t>(size, INT_MAX);
  // A refusal or no answer in time gives 0 bytes and no error code.
  return ClampToInt(channel.Receive(buffer, capacity, wait, sequence).stored);
}

extern "C" int K72Sdk_PioPrinterReadClear(PrinterConnection connection) {
  using namespace k72::sdk;
  LastErrorResult result;
  if (!IsOpen(connection) || connection->channel == nullptr) {
    result.Fail(K72_ERROR_INVALID_HANDLE);
    return 0;
  }
  PipeChannel &channel = *connection->channel;
  channel.Drain();
  const uint32_t sequence = channel.NextSequence();
  if (channel.Send(kPioReadClear, sequence, {}, false, 0, 0, kRequestTransferMs) &&
      channel.Receive(nullptr, 0, kReadClearWaitMs, sequence).acknowledged)
    return 1;
  result.Fail(K72_ERROR_READ);
  return 0;
}
