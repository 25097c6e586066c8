/*
 * Turns the content options of `k72 print` into printer bytes: texts converted to the printer's
 * code page, PNG pictures and QR codes as graphics lines, and a ticket end of line feeds and a
 * cut. AddContentOptions registers the options and returns the shared ContentOptions that they
 * fill. BuildContent later walks the command's parse order, so pieces come out in the order given
 * on the command line. TicketEnd gives the bytes that close the ticket. Every failure becomes a
 * CommandError naming its input.
 */
#include "print_content.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "K72TB.h"
#include "commands.h"
#include "graphics_picture.h"
#include "plain_text.h"
#include "png_picture.h"
#include "qr_picture.h"

namespace k72::cli {
namespace {

namespace kt = k72::toolbox;

// A text to print is read whole; more than this is not a receipt.
constexpr size_t kMaxTextBytes = size_t{16} << 20;

std::string ReadText(const std::string &file) {
  std::string text;
  // Standard input is read to its end. A named file must exist and be a regular file, so a
  // directory or device is refused before it is opened.
  if (file == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
    if (std::cin.bad()) throw CommandError("cannot read the text from standard input");
  } else {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      throw CommandError("cannot read " + Quote(file) + ": no such file or not a regular file");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw CommandError("cannot read " + Quote(file));
    text.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) throw CommandError("cannot read " + Quote(file));
  }
  // The size cap is checked after the whole text is read. The message shows the cap in MiB, 16 <<
  // 20 >> 20 = 16.
  if (text.size() > kMaxTextBytes)
    throw CommandError((file == "-" ? std::string("the text") : Quote(file)) + " is larger than " +
                       std::to_string(kMaxTextBytes >> 20) + " MiB: not printed");
  return text;
}

void AppendText(const ContentOptions &options, const std::string &file, std::vector<uint8_t> &out) {
  const std::string name = file == "-" ? "the standard input" : Quote(file);
  // Only cp1252 is read as 8-bit text. Any other value converts from UTF-8.
  const bool eight_bit = options.encoding == "cp1252";
  const kt::PlainText text = kt::ConvertPlainText(
      ReadText(file), eight_bit ? kt::TextEncoding::kCp1252 : kt::TextEncoding::kUtf8);
  if (!text.valid)
    throw CommandError(name + " is not UTF-8 text (byte " + std::to_string(text.bad_offset) +
                       "); give --encoding cp1252 to print it as 8-bit Windows-1252 text");
  // Characters outside Windows-1252 do not stop the print. Only their count is reported, because
  // they come out as '?'.
  if (text.replaced != 0)
    std::fprintf(stderr,
                 "k72: warning: %zu character%s of %s not in the printer's code page "
                 "(Windows-1252) printed as '?'\n",
                 text.replaced, text.replaced == 1 ? "" : "s", name.c_str());
  out.insert(out.end(), text.bytes.begin(), text.bytes.end());
  // The last line is printed by a line feed of its own, not left waiting for the next command.
  if (!text.bytes.empty() && text.bytes.back() != '\n') out.push_back('\n');
}

kt::PictureOptions PictureOptionsOf(const ContentOptions &options) {
  kt::PictureOptions picture;
  // --width is passed on as the picture's width in dots, checked to 1..448 when it is given.
  picture.dots = static_cast<int>(options.width);
  picture.dither =
      options.dither == "threshold" ? kt::Dither::kThreshold : kt::Dither::kFloydSteinberg;
  // Any other align value, including none, places the picture on the left.
  picture.align = options.align == "center"  ? kt::Align::kCenter
                  : options.align == "right" ? kt::Align::kRight
                                             : kt::Align::kLeft;
  return picture;
}

void AppendImage(const ContentOptions &options, const std::string &file,
                 std::vector<uint8_t> &out) {
  kt::GreyPicture picture;
  std::string error;
  if (kt::ReadPngPicture(file, picture, error) != kt::PngStatus::kOk) throw CommandError(error);
  if (!kt::PictureToGraphicsLines(picture, PictureOptionsOf(options), out, error))
    throw CommandError(Quote(file) + ": " + error);
}

void AppendQr(const ContentOptions &options, const std::string &text, std::vector<uint8_t> &out) {
  kt::GreyPicture picture;
  std::string error;
  // The first letter of --qr-ecc is the error-correction level, and --qr-size is the module size
  // in dots.
  if (!kt::MakeQrPicture(text, static_cast<int>(options.qr_size), options.qr_ecc.at(0), picture,
                         error))
    throw CommandError(error);
  kt::PictureOptions placed = PictureOptionsOf(options);
  placed.dots = 0;  // the modules are drawn at their size already
  // Threshold keeps the QR code's black and white modules from being dithered.
  placed.dither = kt::Dither::kThreshold;
  if (!kt::PictureToGraphicsLines(picture, placed, out, error)) throw CommandError(error);
}

}  // namespace

bool ContentOptions::Given() const {
  // --cut and --feed count as content, so `print P --feed 3` takes the content path even without
  // text.
  return !texts.empty() || !images.empty() || !qrs.empty() || !cut.empty() || feed_given;
}

std::shared_ptr<ContentOptions> AddContentOptions(CLI::App *command) {
  auto options = std::make_shared<ContentOptions>();
  command
      ->add_option("--text", options->texts,
                   "Print a UTF-8 text file (- for standard input) in the printer's code page")
      ->type_name("FILE");
  command
      ->add_option("--image", options->images,
                   "Print a PNG picture as graphics lines (transparency is paper)")
      ->type_name("FILE.png");
  command->add_option("--qr", options->qrs, "Print a QR code of TEXT")->type_name("TEXT");
  command->add_option("--dither", options->dither, "How pictures become dots (default floyd)")
      ->check(CLI::IsMember({"floyd", "threshold"}));
  command
      ->add_option("--width", options->width,
                   "Picture width in dots, 1 to 448 (default: its own, at most 448)")
      ->check(CLI::Range(1u, 448u));
  command->add_option("--align", options->align, "Place pictures and QR codes (default left)")
      ->check(CLI::IsMember({"left", "center", "right"}));
  command->add_option("--qr-size", options->qr_size, "QR module size in dots, 1 to 32 (default 4)")
      ->check(CLI::Range(1u, 32u));
  command->add_option("--qr-ecc", options->qr_ecc, "QR error correction (default M)")
      ->check(CLI::IsMember({"L", "M", "Q", "H"}));
  command
      ->add_option("--encoding", options->encoding,
                   "Encoding of --text: utf-8 (default) or cp1252 (8-bit, printed as it is)")
      ->check(CLI::IsMember({"utf-8", "cp1252"}));
  command->add_option("--cut", options->cut, "End the ticket with a full or partial cut, or none")
      ->check(CLI::IsMember({"full", "partial", "none"}));
  command
      ->add_option("--feed", options->feed,
                   "Feed N lines at the end of the ticket, before the cut (0 to 255)")
      ->check(CLI::Range(0u, 255u))
      ->each([options](const std::string &) { options->feed_given = true; });
  return options;
}

std::vector<uint8_t> BuildContent(const ContentOptions &options, const CLI::App &command) {
  std::vector<uint8_t> out;
  size_t next_text = 0, next_image = 0, next_qr = 0;
  // parse_order lists an option once per occurrence, and the counters pick that option's next
  // value. For example, `--text a --qr x --text b` yields a, x, then b.
  for (const CLI::Option *option : command.parse_order()) {
    const std::string name = option->get_name();
    if (name == "--text" && next_text < options.texts.size())
      AppendText(options, options.texts[next_text++], out);
    else if (name == "--image" && next_image < options.images.size())
      AppendImage(options, options.images[next_image++], out);
    else if (name == "--qr" && next_qr < options.qrs.size())
      AppendQr(options, options.qrs[next_qr++], out);
  }
  return out;
}

std::vector<uint8_t> TicketEnd(const ContentOptions &options) {
  std::vector<uint8_t> out;
  uint8_t buffer[16];
  // A feed of 0 adds no bytes.
  if (options.feed > 0) {
    const uint32_t n =
        K72Tb_LcSetForwardLineFeed(buffer, sizeof buffer, static_cast<uint8_t>(options.feed));
    out.insert(out.end(), buffer, buffer + n);
  }
  // With none or no --cut, no cut is added. The third argument is true for a full cut and false
  // for a partial one.
  if (options.cut == "full" || options.cut == "partial") {
    const uint32_t n = K72Tb_LcSetCutterCommand(buffer, sizeof buffer, options.cut == "full", 1, 0);
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

}  // namespace k72::cli
