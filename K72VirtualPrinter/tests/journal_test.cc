/*
 * Checks the text the journal gives each decoded command, and how it numbers, keeps and writes its
 * lines. Each line gives the sequence, the connection, the command's byte offset in the received
 * stream (or - for a note), and then the description. Memory keeps only the last lines, while the
 * file gets every line.
 */
#include "journal.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"

namespace k72::vprinter {
namespace {

using testing::FromHex;

TEST(JournalTest, DescribesCommands) {
  struct Case {
    const char *hex;
    const char *line;
  };
  // Multi-byte numbers are read as the lines show: margin 34 02 is 0x0234 = 564, low byte first.
  // BurnTimeCorr bytes are signed, so FF is -1 and 83 is -125. The 0A after a text is not counted
  // in it, and a 00 is left out of the text and reported as nul=yes.
  const Case cases[] = {
      {"48 69 0A", "Text len=2 hex=4869 text=\"Hi\" nul=no"},
      {"22 5C 80 00", "Text len=4 hex=225C8000 text=\"\\\"\\\\\\x80\" nul=yes"},
      {"1B 21 31", "PrintMode len=3 hex=1B2131 mode=49"},
      {"1D 4C 34 02", "LeftMargin len=4 hex=1D4C3402 margin=564"},
      {"1B 44 08 10 FF 00", "HorizontalTabPos len=6 hex=1B440810FF00 positions=8,16,255"},
      {"1D 6B 45 02 2A 2A", "BarCodePrint len=6 hex=1D6B45022A2A type=45 length=2 data=\"**\""},
      {"1B CD 04 E8 01 01 01 FF",
       "CutterCommand len=8 hex=1BCD04E8010101FF cut=partial flag2=1 value=511"},
      {"1B CD 11 E2 00 01 FF 7D 83 00 00 00 00 00 00 00",
       "BurnTimeCorr len=16 hex=1BCD11E20001FF7D8300000000000000 "
       "values=1,-1,125,-125,0,0,0,0,0,0,0"},
      {"1B CD 0B FA 06 70 00 01 90 00 00 00 00 AB CD",
       "RegionCheck len=15 hex=1BCD0BFA067000019000000000ABCD size=102400 crc=ABCD"},
      {"1B CD 02 99 01 02", "UnknownExtended len=6 hex=1BCD02990102 count=02 code=99"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hex);
    const auto commands = testing::DecodeAll(FromHex(c.hex));
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(DescribeCommand(commands.front()), c.line);
  }
  // Long commands show their first 64 bytes and a "+".
  const auto piece = testing::DecodeAll(FromHex("1B CD 80 F7" + std::string(256, 'A')));
  const std::string line = DescribeCommand(piece.front());
  EXPECT_NE(line.find("hex=1BCD80F7" + std::string(120, 'A') + "+ data-bytes=128"),
            std::string::npos);
}

TEST(JournalTest, NumbersLinesKeepsTheLastOnesAndWritesTheFile) {
  testing::TempDir dir;
  const std::string path = (dir / "journal.txt").string();
  // Keeps 3 lines; the note and three commands make 4 lines, so the note leaves memory but stays
  // in the file.
  Journal journal(3);
  std::string error;
  ASSERT_TRUE(journal.OpenFile(path, error)) << error;
  journal.Note("start");
  journal.SetConnection(2);
  const auto commands = testing::DecodeAll(FromHex("1D 61 16 0A 0A"));
  journal.Record(commands[0], "answer=80001900");
  journal.Record(commands[1], "");
  journal.Record(commands[2], "");
  EXPECT_EQ(journal.next_sequence(), 5u);
  const auto lines = journal.Lines(1);
  ASSERT_EQ(lines.size(), 3u);  // the first line no longer kept in memory
  EXPECT_EQ(lines[0], "2 2 0 StatusRequest len=3 hex=1D6116 request=16 answer=80001900");
  EXPECT_EQ(lines[2], "4 2 4 LineFeed len=1 hex=0A");
  // Lines(n) gives the kept lines from sequence n on; for example, offsets 0, 3 and 4 of the
  // stream appear as the third field.
  EXPECT_EQ(journal.Lines(4).size(), 1u);
  EXPECT_TRUE(journal.Lines(9).empty());

  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "1 0 - !start");
}

}  // namespace
}  // namespace k72::vprinter
