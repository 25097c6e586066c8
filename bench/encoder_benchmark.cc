// Encoding speed of a typical receipt: 40 commands chained into one 2000-byte buffer the way the
// tools and printouts build their output, next to a plain copy of the same bytes in the same run
// so that the cost of encoding can be read as a ratio.
//
//   K72TBBenchmarks --benchmark_filter=Receipt
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "K72TB.h"

namespace {

// Both benchmarks encode into a buffer of this size, so a receipt that outgrew it would show up as
// fewer than 40 commands rather than as an overrun.
constexpr uint32_t kBufferSize = 2000;
constexpr int kReceiptCommands = 40;

// Thirteen digit characters with no terminating NUL, so sizeof gives exactly 13 when the array is
// passed as the barcode length.
const uint8_t kEan13[] = {'4', '0', '0', '6', '3', '8', '1', '3', '3', '3', '9', '3', '1'};

struct Receipt {
  uint32_t bytes = 0;
  int commands = 0;  // commands that were written; all 40 unless the buffer ran out
};

// Encodes the receipt into buffer; every encoder call is one command.
Receipt BuildReceipt(uint8_t *buffer, uint32_t size) {
  uint32_t used = 0;
  int commands = 0;
  // Both lambdas read used when they are called, so each encoder call gets the room left and the
  // position just after the previous command's bytes, and commands land back to back.
  const auto room = [&] { return size - used; };
  const auto at = [&] { return buffer + used; };
  const auto add = [&](uint32_t written) {
    used += written;
    // A call that returns zero adds no bytes and is not counted, which is how a failed command
    // shows up as a count below 40.
    commands += written != 0 ? 1 : 0;
  };
  add(K72Tb_LcSetPrinterReset(at(), room()));                         // 1
  add(K72Tb_LcSetPrintSpeed(at(), room(), 3));                        // 2
  add(K72Tb_LcSetLeftMargin(at(), room(), 16));                       // 3
  add(K72Tb_LcSetPrintMode(at(), room(), 3));                         // 4
  add(K72Tb_LcSetText(at(), room(), "K-72 CORNER SHOP"));             // 5
  add(K72Tb_LcSetLineFeed(at(), room(), 2));                          // 6
  add(K72Tb_LcSetPrintMode(at(), room(), 0));                         // 7
  add(K72Tb_LcSetHorizontalTabPos(at(), room(), 24, 36, 0));          // 8
  add(K72Tb_LcSetText(at(), room(), "Receipt 000417   2007-01-31"));  // 9
  add(K72Tb_LcSetLineFeed(at(), room(), 1));                          // 10
  static const char *const kLines[] = {"Bread",      "Milk 1l", "Coffee 500g",
                                       "Apples 1kg", "Cheese",  "Butter"};
  // Six items with three calls each make 18 commands, which fills slots 11 through 28.
  for (const char *item : kLines) {  // 11..28
    add(K72Tb_LcSetText(at(), room(), item));
    add(K72Tb_LcSetHorizontalTab(at(), room(), 1));
    add(K72Tb_LcSetText(at(), room(), "EUR 2.49"));
  }
  add(K72Tb_LcSetLineFeed(at(), room(), 1));                                  // 29
  add(K72Tb_LcSetPrintMode(at(), room(), 1));                                 // 30
  add(K72Tb_LcSetText(at(), room(), "TOTAL          EUR 14.94"));             // 31
  add(K72Tb_LcSetLineFeed(at(), room(), 2));                                  // 32
  add(K72Tb_LcSetBarCodeHeight(at(), room(), 80));                            // 33
  add(K72Tb_LcSetBarCodeWidth(at(), room(), 2, 3));                           // 34
  add(K72Tb_LcSetBarCodeSubTitle(at(), room(), 1, 2));                        // 35
  add(K72Tb_LcSetBarCodePrint(at(), room(), 'C', sizeof kEan13, kEan13, 1));  // 36
  add(K72Tb_LcSetEscapeCmd(at(), room(), "\"Thank you!\"\\n"));               // 37
  add(K72Tb_LcSetForwardLineFeed(at(), room(), 5));                           // 38
  add(K72Tb_LcSetCutterCommand(at(), room(), 1, 1, 0));                       // 39
  add(K72Tb_LcSetEndOfDocument(at(), room()));                                // 40
  return {used, commands};
}

void BM_EncodeReceipt(benchmark::State &state) {
  std::array<uint8_t, kBufferSize> buffer{};
  Receipt receipt;
  for (auto _ : state) {
    receipt = BuildReceipt(buffer.data(), kBufferSize);
    // Without these two calls, the compiler could treat the buffer writes as unused and drop part
    // of the work being timed.
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  // Only the last receipt is checked, since every iteration encodes the same inputs.
  if (receipt.commands != kReceiptCommands) state.SkipWithError("a command was not encoded");
  const uint32_t used = receipt.bytes;
  // The iteration-invariant rate is 40 commands per iteration over the elapsed time, and kInvert
  // turns it into time per command; for example, 400 ns per receipt gives 10 ns per command.
  state.counters["per_command"] =
      benchmark::Counter(kReceiptCommands, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
  state.counters["receipt_bytes"] = used;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * used);
}
BENCHMARK(BM_EncodeReceipt);

// The floor: copying the finished receipt's bytes into a buffer of the same size.
void BM_CopyReceiptBytes(benchmark::State &state) {
  std::array<uint8_t, kBufferSize> receipt{};
  std::array<uint8_t, kBufferSize> buffer{};
  // Encoding happens once, before the timed loop, so only the copy is measured, and only the used
  // bytes are copied, not all 2000.
  const Receipt built = BuildReceipt(receipt.data(), kBufferSize);
  if (built.commands != kReceiptCommands) state.SkipWithError("a command was not encoded");
  const uint32_t used = built.bytes;
  for (auto _ : state) {
    // Marking the source as possibly changed keeps the compiler from hoisting the copy out of the
    // loop.
    benchmark::DoNotOptimize(receipt.data());
    std::memcpy(buffer.data(), receipt.data(), used);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  // This is the same counter as in the encoding benchmark, so the two rows compare per command
  // directly.
  state.counters["per_command"] =
      benchmark::Counter(kReceiptCommands, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
  state.counters["receipt_bytes"] = used;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * used);
}
BENCHMARK(BM_CopyReceiptBytes);

}  // namespace
