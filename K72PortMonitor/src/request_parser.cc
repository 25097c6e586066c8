/*
 * Parses requests step by step with three states. kHeader gathers header bytes in bytes_ across
 * calls. kData hands out views into the caller's input while counting data_left_ down. kFailed
 * answers every call with kError. Each call returns one event and the bytes it used, so the caller
 * moves its input on by consumed and calls again.
 */
#include "request_parser.h"

#include <algorithm>

namespace k72::monitor {

RequestParser::Step RequestParser::Fail(Error error, size_t consumed) {
  // The bytes consumed up to the fault are still reported; every later call returns kError with
  // nothing consumed.
  state_ = State::kFailed;
  error_ = error;
  return Step{Event::kError, consumed, {}};
}

RequestParser::Step RequestParser::Next(std::span<const uint8_t> input, size_t max_piece) {
  switch (state_) {
    case State::kFailed:
      return Step{Event::kError, 0, {}};

    case State::kHeader: {
      size_t used = 0;
      // The fixed part first (magic and header length), then the rest of the header.
      while (used < input.size()) {
        // The target is 8 bytes until those are in, then the header length from bytes 4 to 7,
        // already checked to be 24 or 32, so bytes_ cannot overflow. For example, with 5 bytes and
        // then 30, the first call keeps 5 and returns kNeedMore. The second call takes 3, reads
        // 24, takes 16 more and returns kHeader with 19 consumed.
        const size_t want = have_ < 8 ? 8 : GetLe32(bytes_ + 4);
        const size_t take = std::min(want - have_, input.size() - used);
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(used), take, bytes_ + have_);
        have_ += take;
        used += take;
        if (have_ >= 4 && GetLe32(bytes_) != kPacketMagic) return Fail(Error::kBadMagic, used);
        if (have_ < 8) continue;
        const uint32_t length = GetLe32(bytes_ + 4);
        if (length != kShortRequestHeaderBytes && length != kLongRequestHeaderBytes)
          return Fail(Error::kBadHeaderLength, used);
        if (have_ < length) continue;

        RequestHeader header;
        header.header_length = length;
        header.thread = GetLe32(bytes_ + 8);
        header.kind = GetLe32(bytes_ + 12);
        header.data_length = GetLe32(bytes_ + 16);
        header.sequence = GetLe32(bytes_ + 20);
        if (length == kLongRequestHeaderBytes) {
          header.count = GetLe32(bytes_ + 24);
          header.timeout_ms = GetLe32(bytes_ + 28);
        }
        if (header.data_length > max_data_) return Fail(Error::kDataTooLong, used);
        header_ = header;
        have_ = 0;
        data_left_ = header.data_length;
        state_ = State::kData;
        return Step{Event::kHeader, used, {}};
      }
      return Step{Event::kNeedMore, used, {}};
    }

    case State::kData: {
      // A header with a data length of 0 still yields kEnd on the following call, with nothing
      // consumed.
      if (data_left_ == 0) {
        state_ = State::kHeader;
        return Step{Event::kEnd, 0, {}};
      }
      const size_t take = std::min({input.size(), static_cast<size_t>(data_left_), max_piece});
      // Happens for empty input or when max_piece is 0.
      if (take == 0) return Step{Event::kNeedMore, 0, {}};
      data_left_ -= static_cast<uint32_t>(take);
      return Step{Event::kData, take, input.first(take)};
    }
  }
  return Step{Event::kError, 0, {}};
}

std::string_view DescribeError(RequestParser::Error error) {
  switch (error) {
    case RequestParser::Error::kNone:
      return "no error";
    case RequestParser::Error::kBadMagic:
      return "a packet without the magic value AA55";
    case RequestParser::Error::kBadHeaderLength:
      return "a header length other than 24 or 32";
    case RequestParser::Error::kDataTooLong:
      return "a data length beyond 16 MiB";
  }
  return "unknown error";
}

}  // namespace k72::monitor
