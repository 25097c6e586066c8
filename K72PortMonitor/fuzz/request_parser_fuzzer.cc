// Fuzzes the port monitor's request parser with whatever a pipe client might send, in pieces of
// every size: the same stream must give the same requests however it is cut, every piece of
// data must lie within the input, and a request ends exactly after its claimed data.
//
// The first input byte chooses the piece sizes and the data limit (so the limit is hit too).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "request_parser.h"

namespace {

using k72::monitor::RequestParser;

struct Outcome {
  std::vector<uint32_t> trace;  // kinds, sequences, data sums and events in order
  RequestParser::Error error = RequestParser::Error::kNone;
  bool operator==(const Outcome &) const = default;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

Outcome Parse(std::span<const uint8_t> stream, size_t piece, size_t max_piece, uint32_t limit) {
  RequestParser parser(limit);
  Outcome outcome;
  uint64_t data_seen = 0;
  uint32_t data_sum = 0;
  for (size_t at = 0; at < stream.size();) {
    std::span<const uint8_t> input = stream.subspan(at, std::min(piece, stream.size() - at));
    at += input.size();
    for (;;) {
      const RequestParser::Step step = parser.Next(input, max_piece);
      Check(step.consumed <= input.size());
      if (step.event == RequestParser::Event::kData) {
        Check(!step.data.empty() && step.data.size() <= max_piece);
        Check(step.data.data() == input.data() && step.data.size() == step.consumed);
        data_seen += step.data.size();
        for (const uint8_t byte : step.data) data_sum = data_sum * 31 + byte;
      }
      input = input.subspan(step.consumed);
      if (step.event == RequestParser::Event::kError) {
        outcome.error = parser.error();
        Check(outcome.error != RequestParser::Error::kNone);
        return outcome;
      }
      if (step.event == RequestParser::Event::kHeader) {
        const auto &header = parser.header();
        Check(header.header_length == 24 || header.header_length == 32);
        Check(header.data_length <= limit);
        Check(parser.data_left() == header.data_length);
        outcome.trace.push_back(header.kind);
        outcome.trace.push_back(header.sequence);
        data_seen = 0;
        data_sum = 0;
      }
      if (step.event == RequestParser::Event::kEnd) {
        Check(data_seen == parser.header().data_length);
        outcome.trace.push_back(data_sum);
      }
      if (step.event == RequestParser::Event::kNeedMore) {
        Check(input.empty());
        break;
      }
    }
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const std::span<const uint8_t> stream(data + 1, size - 1);
  const uint32_t limit = (choice & 0x80) ? 64u : k72::monitor::kMaxRequestData;
  const size_t piece = 1 + (choice & 0x0F);
  const size_t max_piece = 1 + ((choice >> 4) & 0x07);
  const Outcome whole = Parse(stream, stream.size() + 1, SIZE_MAX, limit);
  Check(Parse(stream, piece, SIZE_MAX, limit) == whole);
  Check(Parse(stream, 1, max_piece, limit) == whole);
  return 0;
}
