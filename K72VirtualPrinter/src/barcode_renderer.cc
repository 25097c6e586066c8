#include "barcode_renderer.h"

#include <zint.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace k72::vprinter {
namespace {

// two_widths decides scaling: a one-module run becomes the narrow width and any longer run the
// wide width, instead of multiplying module counts.
struct Symbology {
  int zint;          // BARCODE_...
  bool two_widths;   // narrow and wide elements (else modules)
  std::string data;  // what zint gets
};

// True for empty data too; callers check lengths separately.
bool AllDigits(std::span<const uint8_t> data) {
  return std::all_of(data.begin(), data.end(), [](uint8_t c) { return c >= '0' && c <= '9'; });
}

std::string AsString(std::span<const uint8_t> data) {
  return std::string(data.begin(), data.end());
}

// The UPC-E digits (number system and six digits) of an 11-digit UPC-A number, when its zeros can
// be suppressed.
std::optional<std::string> SuppressZeros(const std::string &upc_a) {
  // The UPC-E suppression rules, tried in order; upc_a needs at least 11 characters. Example:
  // 01200000345 has manufacturer 12000 and product 00345, matching the first rule and giving 0,
  // 12, 345, 0, that is 0123450.
  const char ns = upc_a[0];
  if (ns != '0' && ns != '1') return std::nullopt;
  const std::string m = upc_a.substr(1, 5);  // manufacturer
  const std::string p = upc_a.substr(6, 5);  // product
  if (m[2] <= '2' && m.substr(3) == "00" && p.substr(0, 2) == "00")
    return std::string(1, ns) + m.substr(0, 2) + p.substr(2, 3) + m[2];
  if (m.substr(3) == "00" && p.substr(0, 3) == "000")
    return std::string(1, ns) + m.substr(0, 3) + p.substr(3, 2) + "3";
  if (m[4] == '0' && p.substr(0, 4) == "0000")
    return std::string(1, ns) + m.substr(0, 4) + p[4] + "4";
  // Only products ending in 5 to 9 fit here, since a last UPC-E digit of 0 to 4 marks one of the
  // earlier rules.
  if (m[4] != '0' && p.substr(0, 4) == "0000" && p[4] >= '5') return std::string(1, ns) + m + p[4];
  return std::nullopt;
}

// Code 128 symbol values (start value first, no check value, no stop) as the characters they
// stand for.
std::optional<std::string> Code128Text(std::span<const uint8_t> values, std::string &error) {
  enum Set { kA, kB, kC };
  // Values 103, 104 and 105 are the start codes of sets A, B and C in that order, so the cast
  // below maps them onto the enum.
  if (values.empty() || values[0] < 103 || values[0] > 105) {
    error = "Code 128 data must begin with a start value 67, 68 or 69 (hexadecimal)";
    return std::nullopt;
  }
  Set set = static_cast<Set>(values[0] - 103);
  std::string text;
  bool shift = false;
  for (size_t i = 1; i < values.size(); ++i) {
    const uint8_t v = values[i];
    // A shift (98) swaps A and B for the next value only.
    const Set now = shift ? (set == kA ? kB : kA) : set;
    shift = false;
    if (v > 102) {
      error = "Code 128 value " + std::to_string(v) + " is not allowed after the start";
      return std::nullopt;
    }
    if (now == kC) {
      // Set C packs two digits per value: 7 becomes "07".
      if (v < 100) {
        text += static_cast<char>('0' + v / 10);
        text += static_cast<char>('0' + v % 10);
      } else if (v == 100) {
        set = kB;
      } else if (v == 101) {
        set = kA;
      }
      // Only 102 reaches here in set C.
      continue;  // 102: FNC1
    }
    // In A, 0 to 63 and in B, 0 to 95 are ASCII value+32, so 33 is 'A'; A's 64 to 95 are the
    // control characters 0 to 31.
    if (v < 64 || (now == kB && v < 96)) {
      text += static_cast<char>(v + 32);
    } else if (now == kA && v < 96) {
      text += static_cast<char>(v - 64);
    } else if (v == 98) {
      shift = true;
    } else if (v == 99) {
      set = kC;
    } else if (v == (now == kA ? 100 : 101)) {
      set = now == kA ? kB : kA;
    }
    // 96, 97, 102 and FNC4: function characters, left out.
  }
  return text;
}

std::optional<Symbology> Choose(uint8_t type, std::span<const uint8_t> data, std::string &error) {
  const std::string text = AsString(data);
  // Builds messages like "the data must be 11 or 12 digits" when the data is not all digits of an
  // allowed length.
  const auto digits = [&](std::initializer_list<size_t> lengths) {
    if (!AllDigits(data) ||
        std::find(lengths.begin(), lengths.end(), data.size()) == lengths.end()) {
      error = "the data must be ";
      for (const size_t length : lengths)
        error += std::to_string(length) + (length == *(lengths.end() - 1) ? "" : " or ");
      error += " digits";
      return false;
    }
    return true;
  };
  switch (type) {
    case 'A':
      if (!digits({11, 12})) return std::nullopt;
      // With 12 digits the host supplies the check digit, which the _CHK symbology takes; with 11
      // the check digit is left to zint.
      return Symbology{data.size() == 12 ? BARCODE_UPCA_CHK : BARCODE_UPCA, false, text};
    case 'B': {
      // Six to eight digits are taken as UPC-E already; 11 or 12 are a UPC-A number to be
      // shortened, and a supplied check digit is appended unchanged.
      if (AllDigits(data) && data.size() >= 6 && data.size() <= 8)
        return Symbology{data.size() == 8 ? BARCODE_UPCE_CHK : BARCODE_UPCE, false, text};
      if (!digits({11, 12})) return std::nullopt;
      const auto upc_e = SuppressZeros(text.substr(0, 11));
      if (!upc_e) {
        error = "the UPC-A number " + text + " cannot be written as UPC-E";
        return std::nullopt;
      }
      if (data.size() == 12) return Symbology{BARCODE_UPCE_CHK, false, *upc_e + text[11]};
      return Symbology{BARCODE_UPCE, false, *upc_e};
    }
    case 'C':
      if (!digits({12, 13})) return std::nullopt;
      // BARCODE_EANX picks EAN-13 or EAN-8 from the length, so C and D differ only in the lengths
      // they allow.
      return Symbology{data.size() == 13 ? BARCODE_EANX_CHK : BARCODE_EANX, false, text};
    case 'D':
      if (!digits({7, 8})) return std::nullopt;
      return Symbology{data.size() == 8 ? BARCODE_EANX_CHK : BARCODE_EANX, false, text};
    case 'E': {
      // zint adds the start and stop characters itself.
      std::string inner = text;
      // A lone "*" is stripped to nothing and fails later as no data.
      if (!inner.empty() && inner.front() == '*') inner.erase(0, 1);
      if (!inner.empty() && inner.back() == '*') inner.pop_back();
      return Symbology{BARCODE_CODE39, true, inner};
    }
    case 'F':
      return Symbology{BARCODE_C25INTER, true, text};
    case 'G': {
      const auto start_stop = [](char c) {
        return (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
      };
      const bool framed = text.size() >= 2 && start_stop(text.front()) && start_stop(text.back());
      // Unframed data gets A at both ends: 123 becomes A123A.
      return Symbology{BARCODE_CODABAR, true, framed ? text : "A" + text + "A"};
    }
    case 'H':
      return Symbology{BARCODE_CODE93, false, text};
    case 'I': {
      const auto decoded = Code128Text(data, error);
      if (!decoded) return std::nullopt;
      return Symbology{BARCODE_CODE128, false, *decoded};
    }
    default:
      error = "unknown bar code type " + std::to_string(type);
      return std::nullopt;
  }
}

// zint's human-readable text is UTF-8; the printer's fonts take one byte a character.
std::string Latin1(const unsigned char *utf8) {
  // Lead bytes C2 and C3 with a continuation byte give the code points 0x80 to 0xFF, so C3 A9
  // gives 0xE9. Any other multi-byte character becomes one '?', because its continuation bytes are
  // dropped.
  std::string text;
  for (size_t i = 0; utf8[i] != 0; ++i) {
    const unsigned char c = utf8[i];
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && utf8[i + 1] >= 0x80 && utf8[i + 1] < 0xC0) {
      text += static_cast<char>(((c & 0x03) << 6) | (utf8[i + 1] & 0x3F));
      ++i;
    } else if ((c & 0xC0) == 0xC0) {
      text += '?';
    }
  }
  return text;
}

struct ZintDeleter {
  void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

}  // namespace

std::optional<BarCode> RenderBarCode(uint8_t type, std::span<const uint8_t> data,
                                     const BarCodeSettings &settings, int max_width,
                                     std::string &error) {
  const std::optional<Symbology> symbology = Choose(type, data, error);
  if (!symbology) return std::nullopt;
  // Checked after Choose because stripping can leave nothing.
  if (symbology->data.empty()) {
    error = "no data to encode";
    return std::nullopt;
  }

  std::unique_ptr<zint_symbol, ZintDeleter> symbol(ZBarcode_Create());
  if (!symbol) {
    error = "out of memory";
    return std::nullopt;
  }
  symbol->symbology = symbology->zint;
  // Data mode hands the bytes to zint without character-set conversion.
  symbol->input_mode = DATA_MODE;
  const int result =
      ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(symbology->data.data()),
                      static_cast<int>(symbology->data.size()));
  if (result >= ZINT_ERROR) {
    error = symbol->errtxt;
    return std::nullopt;
  }

  // The modules of the symbol's row (linear symbols have one), as runs of bars and spaces.
  struct Run {
    bool bar;
    int width;
  };
  // Linear symbols have one row; bit x&7 of byte x>>3 of that row gives module x.
  const int row = symbol->rows - 1;
  std::vector<Run> runs;
  for (int x = 0; x < symbol->width; ++x) {
    const bool bar = (symbol->encoded_data[row][x >> 3] >> (x & 7)) & 1;
    if (runs.empty() || bar != runs.back().bar) runs.push_back(Run{bar, 0});
    ++runs.back().width;
  }
  // Quiet space that the encoder leaves at either end is not part of what is printed.
  while (!runs.empty() && !runs.back().bar) runs.pop_back();
  // Runs alternate, so at most one leading space run can exist.
  if (!runs.empty() && !runs.front().bar) runs.erase(runs.begin());
  const int magnification = std::max(settings.magnification, 1);
  const int narrow = std::max(settings.narrow, 1);
  // Without a wide width larger than narrow, wide is three narrows: narrow 2 gives 6, and
  // magnification 2 then makes them 4 and 12 dots.
  const int wide = settings.wide > narrow ? settings.wide : 3 * narrow;
  // Held as long so that the sum is compared with max_width before it is cast to int.
  long total = 0;
  for (Run &run : runs) {
    run.width = symbology->two_widths ? (run.width == 1 ? narrow : wide) : run.width * narrow;
    run.width *= magnification;
    total += run.width;
  }
  if (total > max_width) {
    error = "the bar code is " + std::to_string(total) + " dots wide, " +
            std::to_string(max_width) + " fit";
    return std::nullopt;
  }

  BarCode code;
  // A negative height becomes 0 rows.
  code.bars = Bitmap(static_cast<int>(total), std::max(settings.height, 0));
  int x = 0;
  for (const Run &run : runs) {
    if (run.bar) code.bars.Fill(x, 0, run.width, code.bars.height());
    x += run.width;
  }
  code.subtitle = Latin1(symbol->text);
  return code;
}

}  // namespace k72::vprinter
