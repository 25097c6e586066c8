#include "packet.h"

namespace k72::monitor {

void EncodeReplyHeader(uint8_t *out, const ReplyHeader &reply) {
  PutLe32(out + 0, kPacketMagic);
  PutLe32(out + 4, kReplyHeaderBytes);
  PutLe32(out + 8, kMonitorThread);
  PutLe32(out + 12, reply.kind);
  PutLe32(out + 16, reply.data_length);
  PutLe32(out + 20, reply.sequence);
  PutLe32(out + 24, reply.value);
}

size_t EncodeRequestHeader(uint8_t *out, const RequestHeader &header) {
  const bool long_header = header.header_length == kLongRequestHeaderBytes;
  PutLe32(out + 0, kPacketMagic);
  PutLe32(out + 4, long_header ? kLongRequestHeaderBytes : kShortRequestHeaderBytes);
  PutLe32(out + 8, header.thread);
  PutLe32(out + 12, header.kind);
  PutLe32(out + 16, header.data_length);
  PutLe32(out + 20, header.sequence);
  if (!long_header) return kShortRequestHeaderBytes;
  PutLe32(out + 24, header.count);
  PutLe32(out + 28, header.timeout_ms);
  return kLongRequestHeaderBytes;
}

}  // namespace k72::monitor
