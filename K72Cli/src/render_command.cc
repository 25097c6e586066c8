// k72 render [FILE] [--text|--image|--qr ...] -o ticket.png: a preview without a printer. The
// bytes (a file's, or the content built from the options) go through the virtual printer's own
// decoder, printer and renderer in this process, with a fresh printer's built-in character sets,
// and every ticket comes out as the PNG the virtual printer would write for the same bytes.
//
//   k72 render receipt.prn -o receipt.png
//   k72 render --image logo.png --align center --text receipt.txt --qr "https://example.org"
//              --feed 3 --cut full -o receipt.png          (one command line)
//
// A ticket ends at each cut; the paper left after the last cut is the last ticket. The first
// ticket is written to the -o file, the next ones beside it with -2, -3, ... before ".png".
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "decoder.h"
#include "flash.h"
#include "journal.h"
#include "png_file.h"
#include "print_content.h"
#include "printer.h"
#include "renderer.h"

namespace k72::cli {
namespace {

namespace fs = std::filesystem;
namespace vp = k72::vprinter;

// Print files to preview are read whole; more than this is refused.
constexpr uintmax_t kMaxFileBytes = uintmax_t{256} << 20;

std::vector<uint8_t> ReadPrintFile(const std::string &file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec))
    throw CommandError("cannot read " + Quote(file) + ": no such file or not a regular file");
  const uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxFileBytes)
    throw CommandError(Quote(file) + " is larger than " + std::to_string(kMaxFileBytes >> 20) +
                       " MiB: not rendered");
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (!in && !in.eof()) throw CommandError("cannot read " + Quote(file));
  return bytes;
}

// ticket.png, ticket-2.png, ticket-3.png, ...
fs::path TicketPath(const fs::path &first, size_t index) {
  if (index == 0) return first;
  fs::path path = first;
  const std::string extension = first.extension().string();
  path.replace_filename(first.stem().string() + "-" + std::to_string(index + 1) +
                        (extension.empty() ? ".png" : extension));
  return path;
}

void Render(const std::string &file, const ContentOptions &options, const CLI::App &command,
            const std::string &output) {
  if (!file.empty() && options.Given())
    throw UsageError("give either FILE or --text, --image, --qr, --cut and --feed");
  if (file.empty() && !options.Given())
    throw UsageError("nothing to render: give a FILE or --text, --image or --qr");
  std::vector<uint8_t> bytes;
  if (!file.empty()) {
    bytes = ReadPrintFile(file);
  } else {
    bytes = BuildContent(options, command);
    const std::vector<uint8_t> end = TicketEnd(options);
    bytes.insert(bytes.end(), end.begin(), end.end());
  }

  vp::Flash flash(3000);
  vp::Journal journal;
  vp::VirtualPrinter printer(flash, journal);
  vp::Renderer renderer(printer, &journal);
  std::vector<vp::Renderer::Ticket> tickets;
  renderer.SetTicketHandler([&](const vp::Renderer::Ticket &ticket) { tickets.push_back(ticket); });
  printer.AddObserver(&renderer);
  vp::Decoder decoder(printer);
  decoder.Feed(bytes);
  decoder.EndOfStream();
  printer.Run();
  renderer.Finish();
  if (tickets.empty()) throw CommandError("nothing was printed: no ticket to write");

  for (size_t i = 0; i < tickets.size(); ++i) {
    const fs::path path = TicketPath(output, i);
    std::string error;
    if (!vp::WritePng(path.string(), tickets[i].picture, error))
      throw CommandError("cannot write " + Quote(path.string()) + ": " + error);
    std::printf("%s  (%d x %d dots, %s)\n", path.c_str(), tickets[i].picture.width(),
                tickets[i].picture.height(), tickets[i].reason.c_str());
  }
  // What the renderer could not draw (a bar code its symbology refuses, ...) is worth a word.
  for (const std::string &line : journal.Lines(1))
    if (line.find("!not-rendered") != std::string::npos)
      std::fprintf(stderr, "k72: warning: %s\n", line.substr(line.find('!')).c_str());
}

}  // namespace

void AddRenderCommand(CLI::App &app) {
  CLI::App *render = app.add_subcommand(
      "render", "Preview tickets as PNG pictures, drawn as the virtual printer draws them");
  auto file = std::make_shared<std::string>();
  auto output = std::make_shared<std::string>();
  render->add_option("FILE", *file, "A print file whose bytes are rendered unchanged");
  render->add_option("-o,--output", *output, "The first ticket's PNG file (next ones: NAME-2.png)")
      ->required();
  auto content = AddContentOptions(render);
  render->callback([=] { Render(*file, *content, *render, *output); });
}

}  // namespace k72::cli
