// Ticket content from the command line, shared by k72 print and k72 render: UTF-8 texts, PNG
// pictures and QR codes turned into the printer's commands by the toolbox, in the order they are
// given, and the end of the ticket (a feed, then a cut).
//
//   auto content = AddContentOptions(command);          // --text, --image, --qr, --cut, ...
//   command->callback([=] {
//     if (content->Given()) bytes = BuildContent(*content, *command);   // throws CommandError
//   });
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace k72::cli {

struct ContentOptions {
  std::vector<std::string> texts;   // files, "-" for standard input
  std::vector<std::string> images;  // PNG files
  std::vector<std::string> qrs;     // QR code texts
  std::string dither = "floyd";
  unsigned width = 0;
  std::string align = "left";
  unsigned qr_size = 4;
  std::string qr_ecc = "M";
  std::string encoding = "utf-8";
  std::string cut;  // "", "full", "partial", "none"
  unsigned feed = 0;
  bool feed_given = false;

  // Whether any content or ticket end was asked for.
  bool Given() const;
  // Whether a feed or a cut ends the ticket.
  bool EndsTicket() const { return feed_given || (!cut.empty() && cut != "none"); }
};

// Adds the content options to command; the object is filled when the command line is parsed.
std::shared_ptr<ContentOptions> AddContentOptions(CLI::App *command);

// The content's commands in the order given on command's line (texts end with a line feed);
// throws CommandError for input that cannot be printed. Warnings (characters printed as '?') go
// to standard error.
std::vector<uint8_t> BuildContent(const ContentOptions &options, const CLI::App &command);

// The end of the ticket: the feed (1B 64 N) and then the cut; empty when neither was asked for.
std::vector<uint8_t> TicketEnd(const ContentOptions &options);

}  // namespace k72::cli

namespace k72::cli {

// k72 print PRINTER with content options: the content (built before anything is spooled, so bad
// input spools nothing) between the printer's opening and closing commands (none with raw), then
// the ticket end. file must be empty: a file is printed unchanged, without content options.
void PrintContent(const std::string &printer, const std::string &file,
                  const ContentOptions &options, const CLI::App &command, bool raw);

}  // namespace k72::cli
