// Build step of the virtual printer: makes the source file that holds its built-in character
// sets from the bitmap fonts of the system's font packages.
//
//   builtin_fonts_generator ter-u16n.bdf ter-u24n.bdf unifont.hex builtin_fonts_data.cc
//
// - The 8 x 16 and 12 x 24 sets are the Windows-1252 characters of two BDF fonts (Terminus, made
//   from its PCF files with pcf2bdf), laid out exactly as a character set upload puts them into
//   flash: 256 slots of 16 bytes (one byte a row) and 256 slots of 64 bytes (two bytes a row, 24
//   rows and 8 empty rows), leftmost dot in the high bit. Codes 00-1F, 7F and the codes
//   Windows-1252 leaves unused are blank.
// - The wide sets are 16 x 16 glyphs of GNU Unifont (unifont.hex), two bytes a row, for every code
//   of the four wide character set selections: 1 and 3 (the standard sets) number i is the
//   ideograph U+4E00 + i; 2 is GB2312 and 4 KS X 1001 (EUC-KR), code bytes A0-FF each, numbered
//   (high - A0) * 96 + (low - A0). Characters are converted with iconv.
//
// It exits with 1 and a message when an input is missing or unreadable, or when a font has not
// the cell size expected, so a broken font package stops the build instead of giving blank text.
#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string &message) {
  std::fprintf(stderr, "builtin_fonts_generator: %s\n", message.c_str());
  std::exit(1);
}

// A bitmap font: every glyph as rows of bits in a cell of width x height dots.
struct CellFont {
  int width = 0;
  int height = 0;
  std::map<uint32_t, std::vector<std::vector<bool>>> glyphs;  // code point -> rows of dots
};

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// A BDF font whose bounding box is width x height; glyphs are placed in that cell by their own
// bounding boxes (dots outside the cell are dropped).
CellFont ReadBdf(const std::string &path, int width, int height) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path);
  CellFont font;
  font.width = width;
  font.height = height;
  int ascent = -1;
  std::string line;
  int encoding = -1;
  int bbx_w = 0, bbx_h = 0, bbx_x = 0, bbx_y = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "FONTBOUNDINGBOX") {
      int w = 0, h = 0;
      words >> w >> h;
      if (w != width || h != height)
        Fail(path + ": cells of " + std::to_string(w) + " x " + std::to_string(h) +
             " dots, expected " + std::to_string(width) + " x " + std::to_string(height));
    } else if (key == "FONT_ASCENT") {
      words >> ascent;
    } else if (key == "ENCODING") {
      words >> encoding;
    } else if (key == "BBX") {
      words >> bbx_w >> bbx_h >> bbx_x >> bbx_y;
    } else if (key == "BITMAP") {
      if (ascent < 0) Fail(path + ": no FONT_ASCENT before the first glyph");
      std::vector<std::vector<bool>> cell(height, std::vector<bool>(width, false));
      const int top = ascent - (bbx_y + bbx_h);
      for (int row = 0; row < bbx_h && std::getline(in, line); ++row) {
        for (int x = 0; x < bbx_w; ++x) {
          const size_t digit = static_cast<size_t>(x / 4);
          if (digit >= line.size()) break;
          const int value = HexDigit(line[digit]);
          if (value < 0 || ((value >> (3 - x % 4)) & 1) == 0) continue;
          const int cx = bbx_x + x;
          const int cy = top + row;
          if (cx >= 0 && cx < width && cy >= 0 && cy < height) cell[cy][cx] = true;
        }
      }
      if (encoding >= 0) font.glyphs[static_cast<uint32_t>(encoding)] = std::move(cell);
      encoding = -1;
    }
  }
  if (font.glyphs.empty()) Fail(path + ": no glyphs");
  return font;
}

// unifont.hex: "CODEPOINT:HEX" with 32 hex digits (8 x 16) or 64 (16 x 16); each glyph comes
// back as 16 rows of 16 bits, narrow glyphs centred.
std::map<uint32_t, std::array<uint16_t, 16>> ReadUnifont(const std::string &path) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path);
  std::map<uint32_t, std::array<uint16_t, 16>> glyphs;
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon > 6) continue;
    const uint32_t code = static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
    const std::string hex = line.substr(colon + 1);
    const size_t digits_per_row = hex.size() / 16;
    if (digits_per_row != 2 && digits_per_row != 4) continue;
    std::array<uint16_t, 16> rows{};
    for (size_t row = 0; row < 16; ++row) {
      unsigned value = 0;
      for (size_t d = 0; d < digits_per_row; ++d) {
        const int digit = HexDigit(hex[row * digits_per_row + d]);
        if (digit < 0) Fail(path + ": bad line for " + line.substr(0, colon));
        value = value << 4 | static_cast<unsigned>(digit);
      }
      rows[row] = static_cast<uint16_t>(digits_per_row == 2 ? value << 4 : value);
    }
    glyphs[code] = rows;
  }
  if (glyphs.empty()) Fail(path + ": no glyphs");
  return glyphs;
}

// The Unicode code point of bytes in charset, or nothing when the charset has no such character.
class Converter {
 public:
  explicit Converter(const char *charset) : iconv_(iconv_open("UTF-32LE", charset)) {
    if (iconv_ == reinterpret_cast<iconv_t>(-1))
      Fail(std::string("iconv does not know the character set ") + charset);
  }
  ~Converter() { iconv_close(iconv_); }
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;

  std::optional<uint32_t> ToUnicode(std::string bytes) {
    iconv(iconv_, nullptr, nullptr, nullptr, nullptr);
    unsigned char out[8] = {};
    char *in_at = bytes.data();
    size_t in_left = bytes.size();
    char *out_at = reinterpret_cast<char *>(out);
    size_t out_left = sizeof out;
    if (iconv(iconv_, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) ||
        in_left != 0 || sizeof out - out_left != 4)
      return std::nullopt;
    return static_cast<uint32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                 static_cast<uint32_t>(out[3]) << 24);
  }

 private:
  iconv_t iconv_;
};

// Writes bytes as one string literal, 32 bytes a line.
void WriteLiteral(std::ostream &out, const std::vector<uint8_t> &bytes) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t at = 0; at < bytes.size(); at += 32) {
    out << "    \"";
    for (size_t i = at; i < bytes.size() && i < at + 32; ++i)
      out << "\\x" << kDigits[bytes[i] >> 4] << kDigits[bytes[i] & 15];
    out << "\"\n";
  }
  if (bytes.empty()) out << "    \"\"\n";
}

void WriteTable(std::ostream &out, const char *name, const std::vector<uint16_t> &entries) {
  out << "const uint16_t " << name << "[" << entries.size() << "] = {";
  for (size_t i = 0; i < entries.size(); ++i)
    out << (i % 16 == 0 ? "\n    " : " ") << entries[i] << ",";
  out << "\n};\n\n";
}

// The 256 Windows-1252 characters of font in the flash layout: slot bytes per character, rows of
// (width + 7) / 8 bytes.
std::vector<uint8_t> SingleByteSet(const CellFont &font, size_t slot_bytes, unsigned &missing) {
  const size_t row_bytes = static_cast<size_t>(font.width + 7) / 8;
  std::vector<uint8_t> set(256 * slot_bytes, 0);
  Converter cp1252("WINDOWS-1252");
  for (unsigned code = 0x20; code < 256; ++code) {
    if (code == 0x7F) continue;
    const auto unicode = cp1252.ToUnicode(std::string(1, static_cast<char>(code)));
    if (!unicode) continue;
    const auto glyph = font.glyphs.find(*unicode);
    if (glyph == font.glyphs.end()) {
      ++missing;
      continue;
    }
    for (int row = 0; row < font.height; ++row)
      for (int x = 0; x < font.width; ++x)
        if (glyph->second[row][x])
          set[code * slot_bytes + static_cast<size_t>(row) * row_bytes +
              static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  return set;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) Fail("usage: builtin_fonts_generator SMALL.bdf LARGE.bdf unifont.hex OUT.cc");
  const CellFont small = ReadBdf(argv[1], 8, 16);
  const CellFont large = ReadBdf(argv[2], 12, 24);
  const auto unifont = ReadUnifont(argv[3]);

  unsigned missing = 0;
  const std::vector<uint8_t> small_set = SingleByteSet(small, 16, missing);
  const std::vector<uint8_t> large_set = SingleByteSet(large, 64, missing);

  // Wide glyphs: one copy of each code point's glyph; the tables hold index + 1, 0 for none.
  std::vector<uint8_t> wide_glyphs;
  std::map<uint32_t, uint16_t> glyph_index;
  const auto index_of = [&](std::optional<uint32_t> unicode) -> uint16_t {
    if (!unicode) return 0;
    const auto known = glyph_index.find(*unicode);
    if (known != glyph_index.end()) return known->second;
    const auto glyph = unifont.find(*unicode);
    if (glyph == unifont.end()) return 0;
    for (const uint16_t row : glyph->second) {
      wide_glyphs.push_back(static_cast<uint8_t>(row >> 8));
      wide_glyphs.push_back(static_cast<uint8_t>(row & 0xFF));
    }
    const auto index = static_cast<uint16_t>(wide_glyphs.size() / 32);
    glyph_index[*unicode] = index;
    return index;
  };
  std::vector<uint16_t> standard(8192);
  for (uint32_t i = 0; i < standard.size(); ++i) standard[i] = index_of(0x4E00 + i);
  const auto national = [&](const char *charset) {
    Converter converter(charset);
    std::vector<uint16_t> table(96 * 96);
    for (size_t n = 0; n < table.size(); ++n) {
      const std::string bytes{static_cast<char>(0xA0 + n / 96), static_cast<char>(0xA0 + n % 96)};
      table[n] = index_of(converter.ToUnicode(bytes));
    }
    return table;
  };
  const std::vector<uint16_t> gb2312 = national("GB2312");
  const std::vector<uint16_t> ksc = national("EUC-KR");
  if (wide_glyphs.size() / 32 >= 65535) Fail("too many wide glyphs for 16-bit indexes");

  std::ofstream out(argv[4], std::ios::trunc);
  if (!out) Fail(std::string("cannot write ") + argv[4]);
  out << "// Generated at build time by builtin_fonts_generator from " << argv[1] << ", " << argv[2]
      << " and " << argv[3] << ". Do not edit.\n"
      << "#include \"builtin_fonts.h\"\n\nnamespace k72::vprinter {\nnamespace {\n\n";
  out << "const unsigned char kSmallSet[] =\n";
  WriteLiteral(out, small_set);
  out << ";\n\nconst unsigned char kLargeSet[] =\n";
  WriteLiteral(out, large_set);
  out << ";\n\nconst unsigned char kWideGlyphs[] =\n";
  WriteLiteral(out, wide_glyphs);
  out << ";\n\n";
  WriteTable(out, "kStandardWide", standard);
  WriteTable(out, "kGb2312Wide", gb2312);
  WriteTable(out, "kKsc5601Wide", ksc);
  out << "std::span<const uint8_t> Bytes(const unsigned char *data, size_t size) {\n"
         "  return {reinterpret_cast<const uint8_t *>(data), size};\n}\n\n"
         "}  // namespace\n\n"
         "std::span<const uint8_t> BuiltinSmallSet() { return Bytes(kSmallSet, "
      << small_set.size()
      << "); }\n"
         "std::span<const uint8_t> BuiltinLargeSet() { return Bytes(kLargeSet, "
      << large_set.size()
      << "); }\n\n"
         "std::span<const uint8_t> BuiltinWideGlyph(int selection, size_t index) {\n"
         "  const uint16_t *table = nullptr;\n"
         "  size_t size = 0;\n"
         "  if (selection == 1 || selection == 3) { table = kStandardWide; size = "
      << standard.size()
      << "; }\n"
         "  if (selection == 2) { table = kGb2312Wide; size = "
      << gb2312.size()
      << "; }\n"
         "  if (selection == 4) { table = kKsc5601Wide; size = "
      << ksc.size()
      << "; }\n"
         "  if (table == nullptr || index >= size || table[index] == 0) return {};\n"
         "  return Bytes(kWideGlyphs + (size_t{table[index]} - 1) * 32, 32);\n}\n\n"
         "}  // namespace k72::vprinter\n";
  out.close();
  if (!out) Fail(std::string("cannot write ") + argv[4]);
  std::printf("builtin fonts: %zu wide glyphs, %u single-byte characters without a glyph\n",
              wide_glyphs.size() / 32, missing);
  return 0;
}
