// Empty character set pictures in the readers' layout.
#include "upload_template.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "commands.h"

namespace k72::cli {
namespace {

// These are indexes into the palette EncodeTemplate writes: 0 is white, 1 black, 2 light grey.
constexpr int kPaper = 0, kSeparator = 2;  // palette indexes; index 1 is ink (black)

// Writes value little-endian into bytes bytes. For example, 0x1234 with bytes 2 gives out[at] =
// 0x34 and out[at + 1] = 0x12.
void PutLe(std::vector<uint8_t> &out, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// This text becomes the template command's help footer.
constexpr const char *kLayoutHelp =
    "Writes an empty picture (uncompressed 8-bit Windows bitmap) in exactly the layout the "
    "character set readers take. Code n sits in cell column n mod C and cell row n div C, "
    "counted from the top left. Each cell is the glyph followed by one blank column to its "
    "right and one blank row below it (drawn light grey in the template). Only pure black "
    "pixels (red, green and blue 0) are ink; every other colour is paper. Save the drawing as "
    "an uncompressed bitmap of 1, 4, 8 or 24 bits per pixel and the same size.\n"
    "  charset:          8 x 16 glyphs, cells 9 x 17, C = 32, 8 rows, 288 x 136 pixels\n"
    "  charset --large: 12 x 24 glyphs, cells 13 x 25, C = 32, 8 rows, 416 x 200 pixels\n"
    "  wide:            20 x 20 glyphs, cells 21 x 21, C = 16, 540 rows, 336 x 11340 pixels\n"
    "  wide --large:    24 x 24 glyphs, cells 25 x 25, C = 16, 455 rows, 400 x 11375 pixels";

}  // namespace

// Any kind other than "charset" gets a wide layout. For example, a plain charset is 9 x 32 = 288
// pixels wide and 17 x 8 = 136 pixels high.
TemplateLayout TemplateLayoutOf(const std::string &kind, bool large) {
  if (kind == "charset")
    return large ? TemplateLayout{12, 24, 13, 25, 32, 8} : TemplateLayout{8, 16, 9, 17, 32, 8};
  return large ? TemplateLayout{24, 24, 25, 25, 16, 455} : TemplateLayout{20, 20, 21, 21, 16, 540};
}

std::vector<uint8_t> EncodeTemplate(const TemplateLayout &layout) {
  const uint32_t width = static_cast<uint32_t>(layout.width());
  const uint32_t height = static_cast<uint32_t>(layout.height());
  // Rounds each bitmap row up to a multiple of four bytes. The four layouts are 288, 416, 336 and
  // 400 wide, so none of them needs padding.
  const uint32_t row_bytes = (width + 3) / 4 * 4;
  constexpr uint32_t kColours = 3;
  // The 14-byte file header, the 40-byte info header and the three 4-byte palette entries give 66,
  // the offset of the pixels. A plain charset file is 66 + 288 x 136 = 39234 bytes.
  const uint32_t pixels_at = 14 + 40 + 4 * kColours;
  std::vector<uint8_t> out(pixels_at + size_t{row_bytes} * height, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLe(out, 2, static_cast<uint32_t>(out.size()), 4);
  PutLe(out, 10, pixels_at, 4);
  PutLe(out, 14, 40, 4);
  PutLe(out, 18, width, 4);
  // A positive height means rows are stored bottom-up, which the row pointer below has to follow.
  PutLe(out, 22, height, 4);
  PutLe(out, 26, 1, 2);
  PutLe(out, 28, 8, 2);
  PutLe(out, 30, 0, 4);  // no compression
  PutLe(out, 34, row_bytes * height, 4);
  // Both resolutions are 2835 pixels per metre, about 72 dpi.
  PutLe(out, 38, 2835, 4);
  PutLe(out, 42, 2835, 4);
  PutLe(out, 46, kColours, 4);
  PutLe(out, 50, kColours, 4);
  // The palette entries are blue, green, red, reserved.
  const uint8_t palette[kColours][4] = {{255, 255, 255, 0}, {0, 0, 0, 0}, {192, 192, 192, 0}};
  for (uint32_t i = 0; i < kColours; ++i)
    for (int b = 0; b < 4; ++b) out[54 + 4 * i + b] = palette[i][b];
  for (uint32_t y = 0; y < height; ++y) {  // y from the top; rows are stored bottom-up
    uint8_t *row = out.data() + pixels_at + size_t{height - 1 - y} * row_bytes;
    // The last row and column of each cell are separators. For example, with cell height 17 and
    // glyph height 16, y = 16 is grey and y = 17 begins the next glyph.
    const bool separator_row = static_cast<int>(y) % layout.cell_height >= layout.glyph_height;
    for (uint32_t x = 0; x < width; ++x) {
      const bool separator =
          separator_row || static_cast<int>(x) % layout.cell_width >= layout.glyph_width;
      row[x] = separator ? kSeparator : kPaper;
    }
  }
  return out;
}

void AddUploadTemplateCommand(CLI::App &upload) {
  struct Options {
    std::string kind;
    bool large = false;
    std::string output;
  };
  // A shared pointer, because the callback runs after this function has returned.
  auto options = std::make_shared<Options>();
  CLI::App *command =
      upload.add_subcommand("template", "Write an empty character set picture to draw a font in");
  command->footer(kLayoutHelp);
  command->add_option("KIND", options->kind, "charset or wide")
      ->required()
      ->check(CLI::IsMember({"charset", "wide"}));
  command->add_flag("--large", options->large, "charset: 12 x 24 glyphs; wide: 24 x 24 glyphs");
  command->add_option("-o,--output", options->output, "the picture to write (.bmp)")->required();
  command->callback([options] {
    const TemplateLayout layout = TemplateLayoutOf(options->kind, options->large);
    const std::vector<uint8_t> bytes = EncodeTemplate(layout);
    // The picture is written to FILE.part first, so that the output is only renamed into place
    // once fully written. On any failure the partial file is removed and the command throws.
    const std::string temporary = options->output + ".part";
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) throw CommandError("cannot write " + options->output);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written ||
        std::rename(temporary.c_str(), options->output.c_str()) != 0) {
      std::remove(temporary.c_str());
      throw CommandError("cannot write " + options->output);
    }
    std::printf("%s: %d x %d pixels, %d x %d cells of %d x %d glyphs\n", options->output.c_str(),
                layout.width(), layout.height(), layout.columns, layout.rows, layout.glyph_width,
                layout.glyph_height);
  });
}

}  // namespace k72::cli
