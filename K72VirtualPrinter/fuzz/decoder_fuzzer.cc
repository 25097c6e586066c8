// Fuzzes the command decoder and the printer behind it. The first byte chooses how the rest is cut
// into reads. Whatever the bytes:
// - every byte ends up in exactly one command, in order, and the commands' offsets follow on;
// - the commands are the same whether the stream comes whole or cut into reads;
// - the printer carries them all out (answers, flash uploads, journal lines) without failing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "decoder.h"
#include "flash.h"
#include "journal.h"
#include "printer.h"

namespace {

using k72::vprinter::Command;

struct Collector : k72::vprinter::CommandSink {
  std::vector<Command> commands;
  void OnCommand(const Command &command) override { commands.push_back(command); }
};

std::vector<Command> DecodeWhole(std::span<const uint8_t> bytes) {
  Collector collector;
  k72::vprinter::Decoder decoder(collector);
  decoder.Feed(bytes);
  decoder.EndOfStream();
  return std::move(collector.commands);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const unsigned seed = data[0];
  const std::span<const uint8_t> stream(data + 1, size - 1);

  const std::vector<Command> whole = DecodeWhole(stream);
  std::vector<uint8_t> joined;
  uint64_t offset = 0;
  for (const Command &command : whole) {
    if (command.bytes.empty() || command.offset != offset) std::abort();
    offset += command.size();
    joined.insert(joined.end(), command.bytes.begin(), command.bytes.end());
  }
  if (joined.size() != stream.size() || !std::equal(joined.begin(), joined.end(), stream.begin()))
    std::abort();

  // The same stream in reads of 1 to 8 bytes (seed picks the pattern), through the printer.
  // One flash for all runs, erased at the start of each so that every run starts alike.
  static k72::vprinter::Flash flash(3000);
  for (size_t sector = 0; sector < k72::vprinter::kSectorCount; ++sector) flash.EraseSector(sector);
  flash.SetVersionCode(seed & 1 ? 3000 : 2010);
  k72::vprinter::Journal journal(64);
  k72::vprinter::VirtualPrinter printer(flash, journal);
  size_t answered = 0;
  printer.SetAnswerOutput([&](std::span<const uint8_t> bytes) { answered += bytes.size(); });
  Collector carried_out;
  printer.AddObserver(&carried_out);
  Collector split;
  struct Tee : k72::vprinter::CommandSink {
    Collector &copy;
    k72::vprinter::VirtualPrinter &printer;
    Tee(Collector &c, k72::vprinter::VirtualPrinter &p) : copy(c), printer(p) {}
    void OnCommand(const Command &command) override {
      copy.OnCommand(command);
      printer.OnCommand(command);
    }
  } tee(split, printer);
  k72::vprinter::Decoder decoder(tee);
  size_t at = 0;
  unsigned step = seed;
  while (at < stream.size()) {
    const size_t length = std::min<size_t>(stream.size() - at, 1 + (step % 8));
    decoder.Feed(stream.subspan(at, length));
    at += length;
    step = step * 33 + 7;
  }
  decoder.EndOfStream();
  printer.Run();

  if (split.commands.size() != whole.size()) std::abort();
  for (size_t i = 0; i < whole.size(); ++i) {
    if (split.commands[i].kind != whole[i].kind || split.commands[i].bytes != whole[i].bytes ||
        split.commands[i].offset != whole[i].offset)
      std::abort();
    (void)k72::vprinter::DescribeCommand(whole[i]);
  }
  if (printer.QueuedBytes() != 0 || carried_out.commands.size() > whole.size()) std::abort();
  return 0;
}
