/*
 * Tests RequestParser by building encoded requests with `Request` and feeding them through
 * `Trace`. `Trace` cuts a stream into fixed-size pieces, calls `Next` on each piece until it
 * reports `kNeedMore`, and writes one token per event. The first test checks that the trace is the
 * same however the stream is cut. The second checks that a broken header is reported and that the
 * parser then stays in error. The third checks that claimed data is handed on in caller-sized
 * slices of the caller's own buffer.
 */
#include "request_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace k72::monitor {
namespace {

using Bytes = std::vector<uint8_t>;
using Event = RequestParser::Event;
using Error = RequestParser::Error;

// `claimed` left at `UINT32_MAX` means the header states the real data size; any other value lets
// a header announce more data than follows, without those bytes existing.
Bytes Request(uint32_t kind, uint32_t sequence, Bytes data = {}, uint32_t claimed = UINT32_MAX) {
  RequestHeader header;
  header.header_length = (kind == kRequestWrite || kind == kRequestRead) ? kLongRequestHeaderBytes
                                                                         : kShortRequestHeaderBytes;
  header.kind = kind;
  header.sequence = sequence;
  header.data_length = claimed != UINT32_MAX ? claimed : static_cast<uint32_t>(data.size());
  // `count` copies the data length for every kind, so a Read built here asks for as many bytes as
  // it carries, zero by default.
  header.count = header.data_length;
  header.timeout_ms = 100;
  // The buffer is sized for the long header, then shrunk to what `EncodeRequestHeader` reports
  // written, so short-header requests carry no padding before their data.
  Bytes bytes(kLongRequestHeaderBytes);
  bytes.resize(EncodeRequestHeader(bytes.data(), header));
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// What the parser made of a stream fed in pieces of `piece` bytes: "H<kind>/<seq>" per header,
// "D<bytes>" for a request's data (its pieces added up), "E" per end, "!<error>" at an error.
std::string Trace(const Bytes &stream, size_t piece) {
  RequestParser parser;
  std::string trace;
  size_t data = 0;
  for (size_t at = 0; at < stream.size(); at += piece) {
    std::span<const uint8_t> input(stream.data() + at, std::min(piece, stream.size() - at));
    // One piece can hold several events, so `Next` is called again on the unconsumed rest until it
    // asks for more input.
    for (;;) {
      const auto step = parser.Next(input);
      input = input.subspan(step.consumed);
      if (step.event == Event::kNeedMore) break;
      if (step.event == Event::kError)
        return trace + "!" + std::string(DescribeError(parser.error()));
      if (step.event == Event::kHeader)
        trace += "H" + std::to_string(parser.header().kind) + "/" +
                 std::to_string(parser.header().sequence) + " ";
      // When pieces split a request's data, it comes out as several `kData` steps. Summing them
      // and printing once at `kEnd` keeps the trace independent of piece size.
      if (step.event == Event::kData) data += step.data.size();
      if (step.event == Event::kEnd) {
        if (data > 0) trace += "D" + std::to_string(data) + " ";
        trace += "E ";
        data = 0;
      }
    }
  }
  return trace;
}

TEST(RequestParserTest, RequestsComeOutTheSameWhateverThePieces) {
  Bytes stream = Request(kRequestOpen, 1);
  for (const Bytes &more : {Request(kRequestWrite, 2, {0x1D, 0x61, 0x16}), Request(kRequestRead, 3),
                            Request(kRequestReadClear, 4), Request(kRequestClose, 5)})
    stream.insert(stream.end(), more.begin(), more.end());
  // The sizes range from single bytes, through 7, 24 and 33, which split headers at different
  // offsets, to the whole stream at once.
  for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{24}, size_t{33}, stream.size()}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(Trace(stream, piece), "H1/1 E H3/2 D3 E H4/3 E H7/4 E H2/5 E ");
  }
}

TEST(RequestParserTest, BrokenHeadersFailForGood) {
  Bytes bad_magic = Request(kRequestOpen, 1);
  bad_magic[0] = 0x56;
  struct Case {
    const char *name;
    Bytes stream;
    size_t piece;
    std::string trace;
  };
  // The first case supplies only four bytes, so the magic check must fire before a full header has
  // arrived.
  const Case cases[] = {
      {"wrong magic, seen after four bytes", Bytes(bad_magic.begin(), bad_magic.begin() + 4), 4,
       "!a packet without the magic value AA55"},
      {"random bytes", {0x12, 0x34, 0x56, 0x78, 0x9A}, 1, "!a packet without the magic value AA55"},
      {"header length 28 (a reply's)",
       [] {
         Bytes request = Request(kRequestOpen, 1);
         // The header-length field at offset 4 is overwritten and the packet is cut to that
         // length, so the only fault is the length value.
         PutLe32(request.data() + 4, 28);
         request.resize(28);
         return request;
       }(),
       64, "!a header length other than 24 or 32"},
      {"header length 0",
       {0x55, 0xAA, 0, 0, 0, 0, 0, 0},
       1,
       "!a header length other than 24 or 32"},
      {"data beyond the limit", Request(kRequestWrite, 9, {}, kMaxRequestData + 1), 64,
       "!a data length beyond 16 MiB"},
      {"an error after a good request",
       [&] {
         Bytes both = Request(kRequestOpen, 1);
         both.insert(both.end(), bad_magic.begin(), bad_magic.end());
         return both;
       }(),
       64, "H1/1 E !a packet without the magic value AA55"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Trace(c.stream, c.piece), c.trace);
  }
  // Once in error, the parser refuses even a well-formed request and consumes none of its bytes.
  RequestParser parser;
  const Bytes junk = {0, 1, 2, 3};
  EXPECT_EQ(parser.Next(junk).event, Event::kError);
  const Bytes good = Request(kRequestOpen, 1);
  EXPECT_EQ(parser.Next(good).event, Event::kError);
  EXPECT_EQ(parser.Next(good).consumed, 0u);
}

TEST(RequestParserTest, ClaimedDataIsNeitherHeldNorAllocated) {
  // A header claiming the whole limit is accepted; its data is handed on as it comes, in pieces
  // no larger than the caller can take.
  RequestParser parser;
  const Bytes header = Request(kRequestWrite, 1, {}, kMaxRequestData);
  auto step = parser.Next(header);
  ASSERT_EQ(step.event, Event::kHeader);
  EXPECT_EQ(parser.data_left(), kMaxRequestData);
  const Bytes some(1000, 0x41);
  // `Next`'s second argument caps how many data bytes one step may return; with 0 nothing can be
  // handed on, so it asks for more.
  EXPECT_EQ(parser.Next(some, 0).event, Event::kNeedMore);
  step = parser.Next(some, 300);
  EXPECT_EQ(step.event, Event::kData);
  EXPECT_EQ(step.data.size(), 300u);
  // The returned span points into the caller's input, so the data is not copied.
  EXPECT_EQ(step.data.data(), some.data());
  EXPECT_EQ(parser.data_left(), kMaxRequestData - 300);
  EXPECT_TRUE(parser.mid_request());
}

}  // namespace
}  // namespace k72::monitor
