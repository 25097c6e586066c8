// Fuzzes the renderer behind the printer: whatever the bytes, drawing never fails, every ticket
// is 448 dots wide and at most one 2 m piece long, and the picture of the ticket so far is exactly
// what the end of the run hands on (one ticket, or its 2 m pieces one below the other). The first
// byte picks the firmware (flash layout) and whether the stream starts upside down, so both ways of
// drawing get bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "decoder.h"
#include "flash.h"
#include "journal.h"
#include "printer.h"
#include "renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const uint8_t seed = data[0];
  // One flash for all runs, erased at the start of each so that every run starts alike.
  static k72::vprinter::Flash flash(3000);
  for (size_t sector = 0; sector < k72::vprinter::kSectorCount; ++sector) flash.EraseSector(sector);
  flash.SetVersionCode(seed & 1 ? 3000 : 2010);
  k72::vprinter::Journal journal(64);
  k72::vprinter::VirtualPrinter printer(flash, journal);
  k72::vprinter::Renderer renderer(printer, &journal);
  const auto check = [](const k72::vprinter::Renderer::Ticket &ticket) {
    if (ticket.picture.width() != k72::vprinter::kHeadDots || ticket.picture.height() <= 0 ||
        ticket.picture.height() > k72::vprinter::kMaxTicketRows)
      std::abort();
  };
  // The tickets handed on at the end, one below the other.
  k72::vprinter::Bitmap at_end(k72::vprinter::kHeadDots, 0);
  bool ending = false;
  renderer.SetTicketHandler([&](const k72::vprinter::Renderer::Ticket &ticket) {
    check(ticket);
    if (!ending) return;
    const int top = at_end.height();
    at_end.Resize(top + ticket.picture.height());
    at_end.Draw(ticket.picture, 0, top);
  });
  printer.AddObserver(&renderer);
  k72::vprinter::Decoder decoder(printer);
  if (seed & 2) {
    const uint8_t upside_down[] = {0x1B, 0x7B, 0x01};
    decoder.Feed(upside_down);
  }
  decoder.Feed(std::span<const uint8_t>(data + 1, size - 1));
  decoder.EndOfStream();
  printer.Run();

  const k72::vprinter::Bitmap so_far = renderer.TicketSoFar();
  ending = true;
  renderer.Finish();
  if (so_far.empty() ? at_end.height() != 0 : !(so_far == at_end)) std::abort();
  return 0;
}
