// How fast the virtual printer renders the speed test's 10 cm tickets, against the fastest real
// paper speed of 250 mm/s (2.5 tickets a second). Each ticket is decoded, carried out, journaled
// and drawn; a full cut after it makes it a picture (and, in the PNG case, a file). The counter
// x_paper_250mm_s is tickets per second divided by 2.5: above 1 the renderer outruns the paper.
// The run without the renderer shows what decoding and journaling alone cost. Rates are taken
// over wall-clock time: that is what has to keep up with the paper.
//
//   ./build/bench/K72RenderBenchmarks
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "K72TB.h"
#include "decoder.h"
#include "flash.h"
#include "journal.h"
#include "printer.h"
#include "renderer.h"
#include "ticket_folder.h"

namespace {

using k72::vprinter::Decoder;
using k72::vprinter::Flash;
using k72::vprinter::Journal;
using k72::vprinter::Renderer;
using k72::vprinter::TicketFolder;
using k72::vprinter::VirtualPrinter;

constexpr double kRealTicketsPerSecond = 2.5;  // 250 mm/s over 10 cm tickets
constexpr int kSpeed = 240;

class Composer {
 public:
  template <typename... Params, typename... Args>
  void Add(uint32_t (*encoder)(uint8_t *, uint32_t, Params...), Args... args) {
    uint8_t buffer[256];
    const uint32_t n = encoder(buffer, sizeof buffer, static_cast<Params>(args)...);
    bytes_.insert(bytes_.end(), buffer, buffer + n);
  }
  void Line(const std::string &text) { Add(K72Tb_LcSetText, text.c_str()); }
  std::vector<uint8_t> &bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// One speed test ticket of the type (0 standard, 1 typical, 2 full) as the speed test tool sends
// it, then a full cut.
std::vector<uint8_t> SpeedTestTicket(int type, int printed_cm) {
  Composer out;
  out.Add(K72Tb_LcSetExtRegCharSet, 0);
  out.Add(K72Tb_LcSetPrintSpeedExtended, kSpeed);
  out.Add(K72Tb_LcSetRotation, 48, 0);
  out.Add(K72Tb_LcSetPrintQuality, 1);
  out.Add(K72Tb_LcSetImprEnergyCorrection, 90);
  out.Add(K72Tb_LcSetPrintMode, 1);
  out.Add(K72Tb_LcSetLinePitch, 0);
  char counter[64];
  std::snprintf(counter, sizeof counter, " %4.4d.%2.2d METERS ", printed_cm / 100,
                printed_cm % 100);
  char speed[64];
  std::snprintf(speed, sizeof speed, "           SPEED %3.3d MM/SEC          \n", kSpeed);
  const std::string stars(37, '*'), dashes(37, '-');
  if (type == 1) {
    out.Add(K72Tb_LcSetEnableReversePrinting);
    out.Line(std::string(37, ' ') + "\n");
    out.Line("           V O L K E N R O D         \n");
    out.Line(std::string(37, ' ') + "\n");
    out.Add(K72Tb_LcSetDisableReversePrinting);
    out.Add(K72Tb_LcSetLineFeed, 1);
    for (const char *line : {"          Kirchstrasse 12\n", "          D-38100 Sample Town\n",
                             "              GERMANY\n", "         info@volkenrod.example\n",
                             "          www.volkenrod.example\n"})
      out.Line(line);
    out.Add(K72Tb_LcSetLineFeed, 1);
    out.Line(dashes + "\n");
    out.Add(K72Tb_LcSetLineFeed, 1);
    out.Line("      24/01/31       12:00\n");
    out.Add(K72Tb_LcSetLineFeed, 1);
    for (int i = 0; i < 3; ++i) {
      out.Line("      001 996278984 (1)\n");
      out.Line("          2,00 * 4,00 99\n");
      out.Line("          500 g./m2          8,00\n");
    }
    out.Line("                         --------\n");
    out.Line("      Total EUR             28,00\n");
    out.Add(K72Tb_LcSetLineFeed, 1);
    out.Line(dashes + "\n");
    out.Add(K72Tb_LcSetLineFeed, 1);
    out.Line("                 K-72                \n");
    out.Line("          PRINTER SPEED TEST         \n");
    out.Line(speed);
    out.Line(std::string(11, ' ') + counter + "\n");
    out.Add(K72Tb_LcSetLineFeed, 1);
  } else {
    const bool full = type == 2;
    out.Line(stars + "\n");
    out.Line(full ? "########### VOLKENROD K-72 ##########\n"
                  : "            VOLKENROD K-72           \n");
    out.Line(full ? "######### PRINTER SPEED TEST ########\n"
                  : "          PRINTER SPEED TEST         \n");
    out.Line(speed);
    out.Line(dashes + "\n");
    for (int i = 0; i < 20; ++i)
      out.Line(full ? "################ *** ################\n" : "                 ***\n");
    for (const int width : {13, 11, 7, 5, 3, 1}) {
      const std::string arrow(static_cast<size_t>(width), '*');
      const std::string side(static_cast<size_t>((35 - width) / 2), full ? '#' : ' ');
      out.Line(full ? side + " " + arrow + " " + side + "\n" : side + " " + arrow + "\n");
    }
    out.Line(dashes + "\n");
    out.Line((full ? std::string(11, '#') : std::string(11, ' ')) + counter +
             (full ? "##########" : "") + "\n");
  }
  out.Add(K72Tb_LcSetForwardPaperFeed, 10);
  out.Add(K72Tb_LcSetCutterCommand, 1, 1, 0);
  return out.bytes();
}

enum class Output { kNone, kPictures, kPngFiles };

void PrintTickets(benchmark::State &state, Output output) {
  const int type = static_cast<int>(state.range(0));
  std::vector<std::vector<uint8_t>> tickets;
  for (int i = 1; i <= 10; ++i) tickets.push_back(SpeedTestTicket(type, i * 10));

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("k72-render-bench-" + std::to_string(getpid()));
  Flash flash(3000);
  Journal journal;
  VirtualPrinter printer(flash, journal);
  Renderer renderer(printer, &journal);
  int rows = 0;
  renderer.SetTicketHandler(
      [&](const Renderer::Ticket &ticket) { rows = ticket.picture.height(); });
  if (output == Output::kPngFiles) {
    std::string error;
    renderer.SetFolder(TicketFolder::Open(folder.string(), error));
    if (!renderer.folder()) state.SkipWithError(error.c_str());
  }
  if (output != Output::kNone) printer.AddObserver(&renderer);
  Decoder decoder(printer);

  int64_t printed = 0;
  for (auto _ : state) {
    decoder.Feed(tickets[static_cast<size_t>(printed % 10)]);
    ++printed;
    if (output == Output::kPngFiles && printed % 100 == 0) {
      // Keep the folder small; the numbering goes on in memory.
      state.PauseTiming();
      for (const auto &entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove(entry.path());
      state.ResumeTiming();
    }
  }
  state.counters["tickets_per_s"] =
      benchmark::Counter(static_cast<double>(printed), benchmark::Counter::kIsRate);
  state.counters["x_paper_250mm_s"] = benchmark::Counter(
      static_cast<double>(printed) / kRealTicketsPerSecond, benchmark::Counter::kIsRate);
  if (output != Output::kNone) state.counters["ticket_rows"] = rows;
  std::filesystem::remove_all(folder);
}

void BM_DecodeAndJournalOnly(benchmark::State &state) {
  PrintTickets(state, Output::kNone);
}
void BM_RenderTickets(benchmark::State &state) {
  PrintTickets(state, Output::kPictures);
}
void BM_RenderTicketsToPngFiles(benchmark::State &state) {
  PrintTickets(state, Output::kPngFiles);
}

// Ticket types: 0 standard, 1 typical (sales receipt), 2 full (solid background).
BENCHMARK(BM_DecodeAndJournalOnly)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RenderTickets)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RenderTicketsToPngFiles)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
