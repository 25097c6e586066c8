// Splits the byte stream a pipe client sends into requests: a header, then its data in pieces,
// then the end of the request. Bytes may come in any pieces; the parser never copies or holds
// data (a data piece is a view into the caller's input) and never allocates, whatever length a
// header claims. A stream that breaks the packet rules fails for good: the client is dropped.
//
//   k72::monitor::RequestParser parser;
//   for (;;) {
//     const auto step = parser.Next(input);
//     input = input.subspan(step.consumed);
//     if (step.event == RequestParser::Event::kNeedMore) break;        // read more bytes
//     if (step.event == RequestParser::Event::kError) drop(parser.error());
//     if (step.event == RequestParser::Event::kHeader) begin(parser.header());
//     if (step.event == RequestParser::Event::kData) forward(step.data);
//     if (step.event == RequestParser::Event::kEnd) answer();
//   }
//
// Rules: the first four bytes of a header must be the magic value AA55 (checked as soon as they
// are there, so a client talking nonsense is dropped at once), the header length 24 or 32, and
// the data length at most max_data. Kinds are not judged here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "packet.h"

namespace k72::monitor {

class RequestParser {
 public:
  enum class Event {
    kNeedMore,  // every byte given was consumed (or none may be taken now); give more
    kHeader,    // a whole header: header() describes the request
    kData,      // a piece of the request's data: data (a view into the input)
    kEnd,       // the request is complete (also right after a header without data)
    kError,     // the stream broke the rules: error(); every later call says so again
  };
  enum class Error { kNone, kBadMagic, kBadHeaderLength, kDataTooLong };

  struct Step {
    Event event = Event::kNeedMore;
    size_t consumed = 0;              // bytes of input used by this step
    std::span<const uint8_t> data{};  // kData only
  };

  explicit RequestParser(uint32_t max_data = kMaxRequestData) : max_data_(max_data) {}

  // The next event from input, the bytes not consumed so far. kData pieces hold at most
  // max_piece bytes (a caller with no room passes 0 and gets kNeedMore without consuming).
  Step Next(std::span<const uint8_t> input, size_t max_piece = SIZE_MAX);

  // The current request's header (valid from kHeader until the next request's header begins).
  const RequestHeader &header() const { return header_; }
  // Data bytes of the current request still to come.
  uint32_t data_left() const { return data_left_; }
  Error error() const { return error_; }
  // True while a request has begun (some header byte seen) and has not ended.
  bool mid_request() const { return state_ != State::kHeader || have_ > 0; }

 private:
  enum class State { kHeader, kData, kFailed };

  Step Fail(Error error, size_t consumed);

  uint32_t max_data_;
  State state_ = State::kHeader;
  Error error_ = Error::kNone;
  uint8_t bytes_[kLongRequestHeaderBytes] = {};
  size_t have_ = 0;
  RequestHeader header_;
  uint32_t data_left_ = 0;
};

// A short English description of a parser error, for logs.
std::string_view DescribeError(RequestParser::Error error);

}  // namespace k72::monitor
