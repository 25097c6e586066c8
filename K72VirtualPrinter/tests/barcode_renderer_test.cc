#include "barcode_renderer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace k72::vprinter {
namespace {

std::vector<uint8_t> Data(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Widths of the bars and spaces across the first row, left to right.
std::vector<int> Runs(const Bitmap &bars) {
  std::vector<int> runs;
  for (int x = 0; x < bars.width(); ++x) {
    if (x == 0 || bars.Get(x, 0) != bars.Get(x - 1, 0)) runs.push_back(0);
    ++runs.back();
  }
  return runs;
}

// Every symbology the printer knows, with the modules (or, for the two-width symbologies, the
// narrow and wide elements) it must come out with at narrow 2 and wide 6.
TEST(BarCodeRendererTest, EveryTypeDrawsItsSymbol) {
  struct Case {
    const char *name;
    uint8_t type;
    std::vector<uint8_t> data;
    int width;             // dots at narrow 2, wide 6, magnification 1
    const char *subtitle;  // nullptr: not checked
  };
  const Case cases[] = {
      {"UPC-A, check digit added", 'A', Data("03600029145"), 95 * 2, "036000291452"},
      {"UPC-A with its check digit", 'A', Data("036000291452"), 95 * 2, "036000291452"},
      {"UPC-E from a UPC-A number", 'B', Data("01234500006"), 51 * 2, nullptr},
      {"UPC-E digits as they are", 'B', Data("0123456"), 51 * 2, nullptr},
      {"EAN-13", 'C', Data("400638133393"), 95 * 2, "4006381333931"},
      {"EAN-8", 'D', Data("1234567"), 67 * 2, "12345670"},
      // Code 39 "*1*": three characters of six narrow and three wide elements, two narrow gaps.
      {"Code 39 without stars", 'E', Data("1"), 3 * (6 * 2 + 3 * 6) + 2 * 2, "*1*"},
      {"Code 39 with stars", 'E', Data("*1*"), 3 * (6 * 2 + 3 * 6) + 2 * 2, "*1*"},
      // Start (four narrow), two digit pairs of six narrow and four wide, stop (wide, two narrow).
      {"Interleaved 2 of 5", 'F', Data("1234"), 4 * 2 + 2 * (6 * 2 + 4 * 6) + 6 + 2 * 2, "1234"},
      {"Codabar with start and stop", 'G', Data("A12B"), 0, "A12B"},
      {"Codabar framed by the printer", 'G', Data("12"), 0, "A12A"},
      {"Code 93", 'H', Data("K72"), 0, "K72"},
      {"Code 128 values, start B", 'I', {0x68, 'H' - 32, 'i' - 32}, 0, "Hi"},
      {"Code 128 values, start C", 'I', {0x69, 12, 34}, 0, "1234"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BarCodeSettings settings;
    settings.height = 30;
    std::string error;
    const auto code = RenderBarCode(c.type, c.data, settings, 448, error);
    ASSERT_TRUE(code) << error;
    EXPECT_EQ(code->bars.height(), 30);
    if (c.width != 0) {
      EXPECT_EQ(code->bars.width(), c.width);
    }
    if (c.subtitle != nullptr) {
      EXPECT_EQ(code->subtitle, c.subtitle);
    }
    // Bars begin and end the symbol, and every element is a whole number of narrow elements.
    const std::vector<int> runs = Runs(code->bars);
    EXPECT_TRUE(code->bars.Get(0, 0));
    EXPECT_TRUE(code->bars.Get(code->bars.width() - 1, 29));
    EXPECT_EQ(runs.size() % 2, 1u);
    const bool two_widths = c.type == 'E' || c.type == 'F' || c.type == 'G';
    for (const int run : runs) {
      if (two_widths) {
        EXPECT_TRUE(run == 2 || run == 6) << run;
      } else {
        EXPECT_EQ(run % 2, 0) << run;
      }
    }
  }
}

TEST(BarCodeRendererTest, WidthsAndMagnificationScaleTheElements) {
  BarCodeSettings settings;
  settings.narrow = 1;
  settings.wide = 0;  // not above narrow: three times narrow
  settings.height = 5;
  settings.magnification = 2;
  std::string error;
  const auto code = RenderBarCode('E', Data("1"), settings, 448, error);
  ASSERT_TRUE(code) << error;
  const std::vector<int> runs = Runs(code->bars);
  EXPECT_EQ(std::set<int>(runs.begin(), runs.end()), (std::set<int>{2, 6}));
  EXPECT_EQ(code->bars.width(), 3 * (6 * 2 + 3 * 6) + 2 * 2);
}

TEST(BarCodeRendererTest, RefusesWhatCannotBePrinted) {
  struct Case {
    const char *name;
    uint8_t type;
    std::vector<uint8_t> data;
    int max_width;
  };
  const Case cases[] = {
      {"unknown type", 0x50, Data("123"), 448},
      {"EAN-13 with a letter", 'C', Data("40063813339X"), 448},
      {"EAN-13 too short", 'C', Data("1234"), 448},
      {"UPC-A with a wrong check digit", 'A', Data("036000291453"), 448},
      {"UPC-A number without a UPC-E form", 'B', Data("01234567890"), 448},
      {"Code 39 with a character it has not", 'E', Data("A#B"), 448},
      {"Code 128 without a start value", 'I', {40, 41}, 448},
      {"Code 128 with a stop value inside", 'I', {0x68, 106, 40}, 448},
      {"Code 93 wider than the room", 'H', Data("K-72 THERMAL PRINTER"), 100},
      {"empty data", 'H', {}, 448},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(RenderBarCode(c.type, c.data, BarCodeSettings{}, c.max_width, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace k72::vprinter
