#include "bitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace k72::vprinter {
namespace {

// A bitmap drawn as text rows: '#' ink, '.' paper.
Bitmap Picture(const std::vector<std::string> &rows) {
  Bitmap picture(static_cast<int>(rows.empty() ? 0 : rows[0].size()),
                 static_cast<int>(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] == '#') picture.Set(static_cast<int>(x), static_cast<int>(y));
  return picture;
}

std::vector<std::string> Text(const Bitmap &picture) {
  std::vector<std::string> rows;
  for (int y = 0; y < picture.height(); ++y) {
    std::string row;
    for (int x = 0; x < picture.width(); ++x) row += picture.Get(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(BitmapTest, DrawOrsInkAtAnyOffsetAndClipsAtTheEdges) {
  const Bitmap glyph = Picture({"#.#", "###"});
  struct Case {
    int x, y;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0, 0, {"#.#.......", "###.......", ".........."}},
      {5, 1, {"..........", ".....#.#..", ".....###.."}},
      {8, 0, {"........#.", "........##", ".........."}},    // cut at the right edge
      {-1, -1, {"##........", "..........", ".........."}},  // cut at the top and left
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Bitmap canvas(10, 3);
    canvas.Draw(glyph, c.x, c.y);
    EXPECT_EQ(Text(canvas), c.expected);
    // What fell off the right edge stays out of the row's spare bits.
    for (int y = 0; y < canvas.height(); ++y) EXPECT_EQ(canvas.Row(y)[1] & 0x3F, 0);
  }
  // Ink already there stays (OR).
  Bitmap canvas = Picture({".#..", "...."});
  canvas.Draw(Picture({"#.", ".."}), 0, 0);
  EXPECT_EQ(Text(canvas), (std::vector<std::string>{"##..", "...."}));
}

TEST(BitmapTest, TurnsScalesAndInverts) {
  const Bitmap l = Picture({"#..", "#..", "##."});
  Bitmap half = l;
  half.Rotate180();
  EXPECT_EQ(Text(half), (std::vector<std::string>{".##", "..#", "..#"}));
  half.Rotate180();
  EXPECT_EQ(half, l);
  // Rows of whole bytes take another way round; the result is the same.
  Bitmap wide = Picture({"##......#.......", "..............##"});
  wide.Rotate180();
  EXPECT_EQ(Text(wide), (std::vector<std::string>{"##..............", ".......#......##"}));
  EXPECT_EQ(Text(l.Rotated90(true)), (std::vector<std::string>{"###", "#..", "..."}));
  EXPECT_EQ(Text(l.Rotated90(false)), (std::vector<std::string>{"...", "..#", "###"}));
  EXPECT_EQ(Text(Picture({"#.", ".#"}).Scaled(2, 1)), (std::vector<std::string>{"##..", "..##"}));
  EXPECT_EQ(Text(Picture({"#."}).Scaled(1, 3)), (std::vector<std::string>{"#.", "#.", "#."}));
  Bitmap inverted = Picture({"#..", "..."});
  inverted.Invert();
  EXPECT_EQ(Text(inverted), (std::vector<std::string>{".##", "###"}));
  EXPECT_EQ(inverted.Row(0)[0], 0x60);  // the five spare bits stay clear
}

TEST(BitmapTest, RowsFromBytesKeepOnlyTheWidth) {
  // 12 dots a row from two bytes: the low four bits of the second byte are not part of it.
  const std::vector<uint8_t> bytes{0x80, 0x1F, 0xFF, 0xFF};
  const Bitmap glyph = Bitmap::FromRows(12, 3, 2, bytes);
  EXPECT_EQ(Text(glyph),
            (std::vector<std::string>{"#..........#", "############", "............"}));
  Bitmap paper(8, 4);
  paper.Set(1, 1);
  paper.DropTop(1);
  EXPECT_EQ(paper.height(), 3);
  EXPECT_TRUE(paper.Get(1, 0));
  paper.Resize(5);
  EXPECT_EQ(Text(paper.Rows(0, 2)), (std::vector<std::string>{".#......", "........"}));
}

}  // namespace
}  // namespace k72::vprinter
