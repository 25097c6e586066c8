// Receipt content and previews, measured side by side in one run:
//
// - a 448 x 448 PNG logo (grey gradient, shapes, transparency) turned into graphics lines by the
//   toolbox (K72Tb_LcAllocPngGraphics: read, scale, Floyd-Steinberg, lines), against ImageMagick
//   turning the same PNG into a 1-bit Floyd-Steinberg bitmap (`convert ... -monochrome`, the whole
//   command, so its start-up of a few ms is in its figure);
// - a typical receipt (logo, 12 text lines, a QR code, feed and cut) previewed by the whole
//   `k72 render` command, against the virtual-printer chain: the same bytes sent over TCP to a
//   running K72VirtualPrinter that decodes, renders and writes the ticket's PNG before it
//   answers the status request that follows them; and the in-process render alone.
//
//   ./build/bench/K72ReceiptContentBenchmarks
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "K72TB.h"
#include "decoder.h"
#include "flash.h"
#include "journal.h"
#include "png_file.h"
#include "printer.h"
#include "renderer.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

// The run's scratch folder, removed at exit.
const fs::path &Scratch() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "k72-content-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] { fs::remove_all(Scratch()); });
    return fs::path(pattern);
  }();
  return dir;
}

// A 448 x 448 logo: a diagonal grey gradient, a black ring, a transparent corner.
const fs::path &Logo() {
  static const fs::path path = [] {
    std::vector<uint8_t> rgba(448 * 448 * 4);
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 448; ++x) {
        uint8_t *p = &rgba[(y * 448 + x) * 4];
        const int dx = x - 224, dy = y - 224, r2 = dx * dx + dy * dy;
        const bool ring = r2 > 150 * 150 && r2 < 180 * 180;
        p[0] = p[1] = p[2] = ring ? 0 : static_cast<uint8_t>((x + y) * 255 / 894);
        p[3] = x + y < 120 ? 0 : 255;
      }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 448, image.height = 448, image.format = PNG_FORMAT_RGBA;
    const fs::path file = Scratch() / "logo.png";
    if (!png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr)) std::abort();
    return file;
  }();
  return path;
}

std::vector<uint8_t> Lines(uint8_t *block, uint32_t length) {
  if (block == nullptr) std::abort();
  std::vector<uint8_t> bytes(block, block + length);
  K72Tb_LmMemFree(block);
  return bytes;
}

// The typical receipt's bytes, also as receipt.prn in the scratch folder.
const std::vector<uint8_t> &Receipt() {
  static const std::vector<uint8_t> bytes = [] {
    uint32_t length = 0;
    std::vector<uint8_t> out = Lines(
        K72Tb_LcAllocPngGraphics(Logo().c_str(), 192, K72_DITHER_FLOYD, K72_ALIGN_CENTER, &length),
        length);
    std::string text = "CAF\xC3\x89 DU COIN\n12 rue de la Gare\n\n";
    for (int i = 1; i <= 8; ++i)
      text += "Article " + std::to_string(i) + "\t\t" + std::to_string(i) + ",50 \xE2\x82\xAC\n";
    text += "TOTAL\t\t\t40,00 \xE2\x82\xAC\n";
    std::vector<uint8_t> printed(text.size());
    printed.resize(K72Tb_LcSetPlainText(printed.data(), printed.size(), text.data(), text.size(),
                                        K72_TEXT_UTF8, nullptr));
    out.insert(out.end(), printed.begin(), printed.end());
    const std::string url = "https://example.org/receipt/0042";
    const auto qr = Lines(
        K72Tb_LcAllocQrGraphics(url.data(), url.size(), 4, 'M', K72_ALIGN_CENTER, &length), length);
    out.insert(out.end(), qr.begin(), qr.end());
    for (uint8_t b : {0x1B, 0x64, 0x03, 0x1B, 0xCD, 0x04, 0xE8, 0x00, 0x00, 0x00, 0x00})
      out.push_back(b);
    std::ofstream(Scratch() / "receipt.prn", std::ios::binary)
        .write(reinterpret_cast<const char *>(out.data()),
               static_cast<std::streamsize>(out.size()));
    return out;
  }();
  return bytes;
}

// Runs a command with its output thrown away; its exit status.
int Run(std::vector<std::string> args) {
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
    ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_PngLogoToGraphicsLines(benchmark::State &state) {
  const std::string path = Logo().string();
  for (auto _ : state) {
    uint32_t length = 0;
    uint8_t *lines =
        K72Tb_LcAllocPngGraphics(path.c_str(), 0, K72_DITHER_FLOYD, K72_ALIGN_LEFT, &length);
    if (lines == nullptr) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(lines);
    K72Tb_LmMemFree(lines);
  }
}
BENCHMARK(BM_PngLogoToGraphicsLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageMagickDitheredBitmap(benchmark::State &state) {
  const std::string out = (Scratch() / "logo.pbm").string();
  for (auto _ : state)
    if (Run({"convert", Logo().string(), "-background", "white", "-flatten", "-colorspace", "gray",
             "-dither", "FloydSteinberg", "-monochrome", out}) != 0)
      state.SkipWithError("convert failed (package imagemagick)");
}
BENCHMARK(BM_ImageMagickDitheredBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderCommand(benchmark::State &state) {
  Receipt();
  const std::string in = (Scratch() / "receipt.prn").string();
  const std::string out = (Scratch() / "preview.png").string();
  for (auto _ : state)
    if (Run({K72_CLI_PATH, "render", in, "-o", out}) != 0) state.SkipWithError("k72 render failed");
}
BENCHMARK(BM_RenderCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderInProcess(benchmark::State &state) {
  const std::vector<uint8_t> &bytes = Receipt();
  const std::string out = (Scratch() / "in-process.png").string();
  for (auto _ : state) {
    k72::vprinter::Flash flash(3000);
    k72::vprinter::Journal journal;
    k72::vprinter::VirtualPrinter printer(flash, journal);
    k72::vprinter::Renderer renderer(printer, &journal);
    std::string error;
    renderer.SetTicketHandler([&](const k72::vprinter::Renderer::Ticket &ticket) {
      k72::vprinter::WritePng(out, ticket.picture, error);
    });
    printer.AddObserver(&renderer);
    k72::vprinter::Decoder decoder(printer);
    decoder.Feed(bytes);
    printer.Run();
  }
}
BENCHMARK(BM_RenderInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The virtual printer program, started once for the benchmark, writing tickets to a folder.
void BM_VirtualPrinterChain(benchmark::State &state) {
  const std::vector<uint8_t> &bytes = Receipt();
  const fs::path tickets = Scratch() / "tickets";
  int out[2];
  if (::pipe(out) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::execl(K72_VIRTUAL_PRINTER_PROGRAM, K72_VIRTUAL_PRINTER_PROGRAM, "--listen", "tcp:127.0.0.1:0",
            "--output", tickets.c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string banner;
  char c;
  while (banner.find("ready\n") == std::string::npos && ::read(out[0], &c, 1) == 1) banner += c;
  const size_t colon = banner.find(':', banner.find("tcp:") + 4);
  if (colon == std::string::npos) {
    state.SkipWithError("the virtual printer did not start");
    return;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::stoi(banner.substr(colon + 1))));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
    state.SkipWithError("cannot connect");
  std::vector<uint8_t> job = bytes;
  for (uint8_t b : {0x1D, 0x61, 0x02}) job.push_back(b);
  for (auto _ : state) {
    if (::write(fd, job.data(), job.size()) != static_cast<ssize_t>(job.size())) break;
    uint8_t status[4];
    size_t got = 0;
    while (got < sizeof status) {
      const ssize_t n = ::read(fd, status + got, sizeof status - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::close(out[0]);
}
BENCHMARK(BM_VirtualPrinterChain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
