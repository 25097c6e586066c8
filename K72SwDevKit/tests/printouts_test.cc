// The self-test printouts, checked on the spooled jobs: their bytes as the port monitor reads
// them back, their names, and how many writes the spooler received.
//
// The expected bytes are spelled out here from the printer's command language (literal command
// bytes and texts), not taken from the library. The writes are counted by the kernel: every
// spooler write of the local spooler is one write(2) to the job's spool file, so the process's
// write-call count (/proc/self/io) over a printout, less what the spooler's own bookkeeping
// costs for a job (measured on a job of one write right before and after), is the number of
// writes.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "K72Platform/K72Platform.h"
#include "sdk_test_machine.h"

namespace k72::sdk::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Concatenation helpers that let expected byte streams be written as sums of commands; the left
// operand taken by value is extended and returned.
Bytes operator+(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes &operator+=(Bytes &a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Concatenates times copies; zero or a negative count gives an empty result.
Bytes Repeat(const Bytes &bytes, int times) {
  Bytes all;
  for (int i = 0; i < times; ++i) all += bytes;
  return all;
}

// ------------------------------------------------------------- the printer's language, by hand

Bytes Plain(std::string_view text) {
  // The text's bytes with no terminator, used for labels and blanks inside a line.
  return Bytes(text.begin(), text.end());
}
// A text line as the printer receives it: with its terminating NUL.
Bytes Text(std::string_view text) {
  // For example, Text("\n") is the two bytes 0x0A 0x00.
  return Plain(text) + Bytes{0x00};
}
std::string Blanks(int count) {
  return std::string(count, ' ');
}

// ExtRegCharSet(0) is the "registered characters off" command that opens every printout; other
// values select the registered set for a glyph.
Bytes ExtRegCharSet(uint8_t on) {
  return {0x1B, 0x25, on};
}
Bytes PrintMode(uint8_t mode) {
  return {0x1B, 0x21, mode};
}
Bytes LineFeed() {
  return {0x0A};
}
Bytes WideCharset(uint8_t selection) {
  // The selection is the last of six bytes; the charset closing and the wide table closing both
  // end with WideCharset(7).
  return {0x1B, 0xCD, 0x02, 0xE1, 0x00, selection};
}
Bytes LeftMargin(uint16_t margin) {
  // The margin is sent low byte first, e.g. LeftMargin(300) gives 1D 4C 2C 01.
  return {0x1D, 0x4C, static_cast<uint8_t>(margin & 0xFF), static_cast<uint8_t>(margin >> 8)};
}

// Registered characters off, speed, rotation 48/0, quality 1, energy correction 90, print mode.
Bytes Opening(uint8_t speed, uint8_t mode) {
  // Only speed and mode vary: the information and charset pages use speed 97 with mode 1, the
  // paper feed uses 97 with mode 0, and the wide tables use 96.
  return {0x1B, 0x25, 0x00, 0x1B, 0x73, speed, 0x1B, 0x56, 0x30, 0x00,
          0x1D, 0x45, 0x01, 0x1C, 0x45, 0x5A,  0x1B, 0x21, mode};
}
// Thirty-seven stars, a newline and the NUL: 39 bytes.
const Bytes kStars = Text(std::string(37, '*') + "\n");
// Print mode 1, stars, 50 line feeds forward, wide character set 7.
const Bytes kCharsetClosing = PrintMode(1) + kStars + Bytes{0x1B, 0x64, 50} + WideCharset(7);

// --------------------------------------------------------------------------- the fixture

class Printouts : public SdkMachine {
 protected:
  // Every printout test prints on a single K-72 printer named "Till".
  void SetUp() override {
    SdkMachine::SetUp();
    AddPrinter("Till");
  }

  struct Job {
    std::string name;
    Bytes data;
    // Stays -1 until Print fills it in.
    long writes = -1;
  };

  // Runs printout, which must succeed and leave exactly one job, and takes that job.
  Job Print(const std::function<int()> &printout) {
    Job job;
    // Bookkeeping is measured before the printout and again after it; the subtraction is valid
    // only if the two measurements agree, which is asserted below.
    const long bookkeeping = SteadyBookkeepingWrites();
    const long before = WriteCalls();
    EXPECT_EQ(printout(), 1);
    const long after = WriteCalls();
    EXPECT_EQ(Jobs("Till").size(), 1u);
    job.data = TakeJob(&job.name);
    EXPECT_EQ(BookkeepingWrites(), bookkeeping) << "the spooler's bookkeeping changed its cost";
    // For example, 40 write calls with a bookkeeping cost of 38 count as 2 writes.
    job.writes = after - before - bookkeeping;
    return job;
  }

  // The process's write calls so far.
  static long WriteCalls() {
    // The file holds "key: value" pairs; syscw: counts the write(2) calls of the whole process, so
    // any other write the process makes during a measurement is counted too.
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
      if (key == "syscw:") return value;
    // Without this file, which is Linux-only, the test fails and every count reads as zero.
    ADD_FAILURE() << "/proc/self/io has no write-call count";
    return 0;
  }

  // The bookkeeping cost once it has settled (the first job of a process costs more).
  long SteadyBookkeepingWrites() {
    // Runs the reference job up to five more times until two costs in a row agree; if they never
    // agree, it returns the last cost anyway.
    long cost = BookkeepingWrites();
    for (int tries = 0; tries < 5; ++tries) {
      const long again = BookkeepingWrites();
      if (again == cost) break;
      cost = again;
    }
    return cost;
  }

  // The write calls a job costs besides its data: a job of one write the way a printout makes
  // it (printer check, open, start, write, end, close), less that write.
  long BookkeepingWrites() {
    const long before = WriteCalls();
    // Follows a printout's call sequence: one open to read the printer info, closed again, then a
    // second open for the job itself.
    K72PrinterHandle *check = platform::OpenPrinter("Till", platform::kPrinterAllAccess);
    platform::PrinterInfo2 info;
    EXPECT_TRUE(platform::GetPrinter(check, &info));
    platform::ClosePrinter(check);
    K72PrinterHandle *printer = platform::OpenPrinter("Till", platform::kPrinterAllAccess);
    EXPECT_NE(platform::StartDocPrinter(printer, "K72-REFERENCE", "RAW"), 0u);
    const uint8_t byte = 0x0A;
    uint32_t written = 0;
    EXPECT_TRUE(platform::WritePrinter(printer, {&byte, 1}, &written));
    EXPECT_TRUE(platform::EndDocPrinter(printer));
    platform::ClosePrinter(printer);
    // The single data write is subtracted; TakeJob removes the reference job from the queue, so
    // Print's one-job check sees only the printout's job.
    const long cost = WriteCalls() - before - 1;
    EXPECT_EQ(TakeJob(), Bytes{0x0A});
    return cost;
  }
};

// ----------------------------------------------------------------------- information printouts

TEST_F(Printouts, InformationPagesGoOutInOneWrite) {
  // The two pages share one layout and differ only in document name and two title lines.
  struct Case {
    int (*printout)(const char *);
    const char *document;
    std::string firstTitle, secondTitle;
  };
  const Case cases[] = {
      {K72Sdk_PsPrintoutFirmwareVersion, "K72-FIRMWARE-VERSION",
       Blanks(11) + "VOLKENROD" + Blanks(3) + "K-72" + Blanks(10) + "\n",
       Blanks(11) + "FIRMWARE VERSION" + Blanks(10) + "\n"},
      {K72Sdk_PsPrintoutPrinterInfo, "K72-PRINTER-INFO",
       Blanks(12) + "VOLKENROD" + Blanks(1) + "K-72\n",
       Blanks(12) + "PRINTER" + Blanks(3) + "INFO\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.document);
    const Job job = Print([&] { return c.printout("Till"); });
    EXPECT_EQ(job.name, c.document);
    const Bytes printInfo = {0x1B, 0xCD, 0x00, 0xFF};
    // The whole page is a single write: the opening, a blank line, stars, the two titles, the
    // four-byte command, and stars again.
    EXPECT_EQ(job.data, Opening(97, 1) + Text("\n") + kStars + Text(c.firstTitle) +
                            Text(c.secondTitle) + printInfo + kStars);
    EXPECT_EQ(job.writes, 1);
  }
}

TEST_F(Printouts, PaperFeedSendsOneLinePerFullSixteenUnitsAndTheRestAsAFeed) {
  // A forward line is print mode 0 plus a one-line feed; a backward line uses 0x65 in place of
  // 0x64.
  const Bytes forwardLine = PrintMode(0) + Bytes{0x1B, 0x64, 0x01};
  const Bytes backwardLine = PrintMode(0) + Bytes{0x1B, 0x65, 0x01};
  struct Case {
    int32_t amount;
    Bytes afterOpening;
    long writes;
  };
  // The amount is split into (|amount| - 1) / 16 whole lines and a rest of 1 to 16 units; e.g. 32
  // gives one line and a feed of 16, and -40 gives two backward lines and a backward feed of 8.
  // Writes come to the number of lines plus two.
  const Case cases[] = {
      {16, {0x1B, 0x4A, 16}, 2},
      {17, forwardLine + Bytes{0x1B, 0x4A, 1}, 3},
      {32, forwardLine + Bytes{0x1B, 0x4A, 16}, 3},
      {1, {0x1B, 0x4A, 1}, 2},
      {-1, {0x1B, 0x4B, 1}, 2},
      {-40, backwardLine + backwardLine + Bytes{0x1B, 0x4B, 8}, 4},
      {16 * 20 + 3, Repeat(forwardLine, 20) + Bytes{0x1B, 0x4A, 3}, 22},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.amount);
    const Job job = Print([&] { return K72Sdk_PsPrintoutPaperfeed("Till", c.amount); });
    EXPECT_EQ(job.name, "K72-PAPER-FEED");
    EXPECT_EQ(job.data, Opening(97, 0) + c.afterOpening);
    EXPECT_EQ(job.writes, c.writes);
  }
}

// ------------------------------------------------------------------------- refusals

TEST_F(Printouts, RefusedPrintersAndArgumentsStartNoJob) {
  // "Office" exists but uses another driver; "Nobody" does not exist at all.
  AddPrinter("Office", "Generic Text Only");
  struct Case {
    const char *what;
    std::function<int(const char *)> printout;
  };
  const Case printouts[] = {
      {"firmware", K72Sdk_PsPrintoutFirmwareVersion},
      {"info", K72Sdk_PsPrintoutPrinterInfo},
      {"feed", [](const char *p) { return K72Sdk_PsPrintoutPaperfeed(p, 20); }},
      {"charset", [](const char *p) { return K72Sdk_PsPrintoutCharset(p, 1); }},
      {"wide table", [](const char *p) { return K72Sdk_PsPrintoutWideCharset(p, 2, 0, 1); }},
      {"wide index", [](const char *p) { return K72Sdk_PsPrintoutWideCharset(p, 4, 1, 1); }},
  };
  for (const Case &c : printouts) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.printout("Office"), 0);
    // The last error is cleared first, so the check below shows that the failure on a missing
    // printer sets it to K72_ERROR_CANTOPEN.
    K72Pf_SetLastError(0);
    EXPECT_EQ(c.printout("Nobody"), 0);
    EXPECT_EQ(K72Pf_GetLastError(), K72_ERROR_CANTOPEN);
    // A null printer name is refused as well.
    EXPECT_EQ(c.printout(nullptr), 0);
  }
  EXPECT_TRUE(Jobs("Office").empty());

  // Out-of-range arguments on a valid printer: a feed of 0, a charset other than 0 or 1, and a
  // wide charset outside 1 to 4.
  const Case badArguments[] = {
      {"feed 0", [](const char *p) { return K72Sdk_PsPrintoutPaperfeed(p, 0); }},
      {"charset 2", [](const char *p) { return K72Sdk_PsPrintoutCharset(p, 2); }},
      {"charset -1", [](const char *p) { return K72Sdk_PsPrintoutCharset(p, -1); }},
      {"wide 0", [](const char *p) { return K72Sdk_PsPrintoutWideCharset(p, 0, 0, 1); }},
      {"wide 5", [](const char *p) { return K72Sdk_PsPrintoutWideCharset(p, 5, 1, 1); }},
      {"wide -1", [](const char *p) { return K72Sdk_PsPrintoutWideCharset(p, -1, 0, 1); }},
  };
  for (const Case &c : badArguments) {
    SCOPED_TRACE(c.what);
    // These are refused before any job starts, so the queue stays empty.
    EXPECT_EQ(c.printout("Till"), 0);
  }
  EXPECT_TRUE(Jobs("Till").empty());
}

TEST_F(Printouts, AJobTheSpoolerCannotStartIsReportedAndLeavesNothing) {
  // Spool files cannot be made when the spool folder is a plain file.
  const std::filesystem::path spool = root_ / "spool";
  // Makes sure the fixture's spool folder exists before it is replaced by a file.
  ASSERT_TRUE(std::filesystem::is_directory(spool));
  std::filesystem::remove_all(spool);
  std::ofstream(spool) << "in the way";
  EXPECT_EQ(K72Sdk_PsPrintoutFirmwareVersion("Till"), 0);
  // Covers both a one-write page and a printout made of many writes.
  EXPECT_EQ(K72Sdk_PsPrintoutWideCharset("Till", 3, 1, 1), 0);
  EXPECT_TRUE(Jobs("Till").empty());
}

// ------------------------------------------------------------------- 8-bit character sets

// The line of one code: the number, then the character in the eight sizes, separated by blanks
// in the 08x16 font of the primary set.
Bytes CharsetLine(int code, uint8_t glyph, uint8_t registered) {
  // For example, code 65 gives " 065  [41]  ", which is 12 characters.
  char label[32];
  std::snprintf(label, sizeof label, " %03d  [%02x]  ", code, code);
  Bytes line = ExtRegCharSet(0) + PrintMode(1) + Plain(label);
  // One print mode per size, in the order the header names them, 08x16 first.
  const uint8_t modes[] = {0x00, 0x02, 0x01, 0x03, 0x30, 0x32, 0x31, 0x33};
  for (int i = 0; i < 8; ++i) {
    line += ExtRegCharSet(registered) + PrintMode(modes[i]) + Bytes{glyph};
    // Separators go only between glyphs: seven for eight glyphs.
    if (i < 7) line += ExtRegCharSet(0) + PrintMode(0) + Plain(" ");
  }
  // Line size: 6 bytes of lead-in, a 12-character label, 8 glyphs of 7 bytes, 7 separators of 7
  // bytes and 4 closing bytes make 127.
  return line + ExtRegCharSet(0) + LineFeed();
}

Bytes CharsetHeader(bool secondary) {
  return Opening(97, 1) + Text("\n") + kStars +
         Text(Blanks(10) + "VOLKENROD" + Blanks(4) + "K-72" + Blanks(10) + "\n") +
         Text(secondary ? Blanks(10) + "SECONDARY CHARSET" + Blanks(10) + "\n"
                        : Blanks(10) + "PRIMARY" + Blanks(3) + "CHARSET" + Blanks(10) + "\n") +
         PrintMode(0) + Text(Blanks(5) + "08x16 16x16 12x24 24x24 16x32 32x32 24x48 48x48\n") +
         PrintMode(1) + kStars + WideCharset(0);
}

TEST_F(Printouts, CharsetPrintsEveryCodeInEightSizesOneWriteEach) {
  for (const bool secondary : {false, true}) {
    SCOPED_TRACE(secondary ? "secondary" : "primary");
    const Job job = Print([&] { return K72Sdk_PsPrintoutCharset("Till", secondary ? 1 : 0); });
    EXPECT_EQ(job.name, "K72-CHARACTER-SET");
    // One write for the header, one per code from 0 to 255, and one for the closing: 258 in all.
    EXPECT_EQ(job.writes, 258);

    const Bytes header = CharsetHeader(secondary);
    const uint8_t registered = secondary ? 1 : 0;
    // Control codes print as blanks from the primary set; the others from the chosen set.
    const Bytes code7 = CharsetLine(7, ' ', 0);
    const Bytes code65 = CharsetLine(65, 'A', registered);
    const Bytes code200 = CharsetLine(200, 0xC8, registered);
    const long lineSize = 127;
    ASSERT_EQ(code65.size(), static_cast<size_t>(lineSize));
    ASSERT_EQ(job.data.size(), header.size() + 256 * lineSize + kCharsetClosing.size());
    auto lineOf = [&](int code) {
      // Lines have a fixed size, so the line for code n starts 127*n bytes after the header.
      const auto start = job.data.begin() + static_cast<long>(header.size()) + lineSize * code;
      return Bytes(start, start + lineSize);
    };
    EXPECT_EQ(Bytes(job.data.begin(), job.data.begin() + static_cast<long>(header.size())), header);
    EXPECT_EQ(lineOf(7), code7);
    EXPECT_EQ(lineOf(65), code65);
    EXPECT_EQ(lineOf(200), code200);
    // The number and code as printed, after registered characters off and print mode 1.
    auto labelOf = [&](int code) {
      const Bytes line = lineOf(code);
      return std::string(line.begin() + 6, line.begin() + 18);
    };
    EXPECT_EQ(labelOf(7), " 007  [07]  ");
    EXPECT_EQ(labelOf(65), " 065  [41]  ");
    EXPECT_EQ(labelOf(200), " 200  [c8]  ");
    for (int code = 0; code < 256; ++code) {
      SCOPED_TRACE(code);
      // Codes 0 to 32, the blank included, print as a blank from the primary set in both
      // printouts.
      EXPECT_EQ(lineOf(code), code <= 32
                                  ? CharsetLine(code, ' ', 0)
                                  : CharsetLine(code, static_cast<uint8_t>(code), registered));
    }
    EXPECT_EQ(Bytes(job.data.end() - static_cast<long>(kCharsetClosing.size()), job.data.end()),
              kCharsetClosing);
  }
}

// --------------------------------------------------------------------- wide character sets

// The codes of a wide character set in printing order, high byte first.
std::vector<Bytes> WideCodes(int charset) {
  std::vector<Bytes> codes;
  // Sets 1 and 3 count up from 0xE000: 7280 codes end at FC 6F and 8192 codes end at FF FF. The
  // other sets are 96 by 96 codes from A0 A0 to FF FF.
  if (charset == 1 || charset == 3) {
    for (int i = 0; i < (charset == 1 ? 7280 : 8192); ++i)
      codes.push_back({static_cast<uint8_t>(0xE0 + i / 256), static_cast<uint8_t>(i % 256)});
  } else {
    for (int high = 0xA0; high <= 0xFF; ++high)
      for (int low = 0xA0; low <= 0xFF; ++low)
        codes.push_back({static_cast<uint8_t>(high), static_cast<uint8_t>(low)});
  }
  return codes;
}

struct WideTitles {
  std::string table, index;
};
WideTitles TitlesOf(int charset) {
  // Gives the titles for the table form and the index form; charset 4 and any other value take the
  // default.
  switch (charset) {
    case 1:
      return {Blanks(11) + "STANDARD  24X24" + Blanks(11) + "\n",
              Blanks(10) + "STANDARD 24X24 INDEX" + Blanks(7) + "\n"};
    case 2:
      return {Blanks(11) + "GB2312    24X24" + Blanks(11) + "\n",
              Blanks(10) + "GB2312  24X24  INDEX" + Blanks(7) + "\n"};
    case 3:
      return {Blanks(11) + "STANDARD  20X20" + Blanks(11) + "\n",
              Blanks(10) + "STANDARD 20X20 INDEX" + Blanks(7) + "\n"};
    default:
      return {Blanks(11) + "KS5601    20X20" + Blanks(11) + "\n",
              Blanks(10) + "KS5601  20X20  INDEX" + Blanks(7) + "\n"};
  }
}

TEST_F(Printouts, WideTablesLayOutTheirLinesByCellWidthAndScale) {
  struct Case {
    int charset, scale;
    size_t perLine;
    uint16_t margin;
    uint8_t mode;
  };
  // For each charset and scale, the expected codes per line, left margin and print mode; the mode
  // rises by 4 per scale step, from 0 to 12.
  const Case cases[] = {
      {1, 1, 17, 20, 0}, {2, 2, 8, 32, 4},  {1, 3, 5, 44, 8}, {2, 4, 4, 32, 12},
      {3, 1, 20, 24, 0}, {4, 2, 10, 24, 4}, {3, 3, 6, 44, 8}, {4, 4, 5, 24, 12},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("charset " + std::to_string(c.charset) + " scale " + std::to_string(c.scale));
    const Job job =
        Print([&] { return K72Sdk_PsPrintoutWideCharset("Till", c.charset, 0, c.scale); });
    EXPECT_EQ(job.name, "K72-WIDE-CHARACTER-SET");

    Bytes expected = Opening(96, 1) + Text("\n") + kStars +
                     Text(Blanks(11) + "VOLKENROD" + Blanks(2) + "K-72" + Blanks(11) + "\n") +
                     Text(Blanks(11) + "WIDE" + Blanks(4) + "CHARSET" + Blanks(11) + "\n") +
                     Text(TitlesOf(c.charset).table) + PrintMode(1) + kStars;
    expected += LeftMargin(c.margin) + LineFeed() + WideCharset(static_cast<uint8_t>(c.charset)) +
                PrintMode(c.mode);
    const std::vector<Bytes> codes = WideCodes(c.charset);
    Bytes lastLine;
    size_t lines = 0;
    // Splits the codes into lines of perLine codes, each ending in a line feed; only the last line
    // can be shorter.
    for (size_t first = 0; first < codes.size(); first += c.perLine, ++lines) {
      lastLine.clear();
      for (size_t i = first; i < std::min(first + c.perLine, codes.size()); ++i)
        lastLine += codes[i];
      lastLine += LineFeed();
      expected += lastLine;
    }
    expected += ExtRegCharSet(0) + LeftMargin(0) + PrintMode(1) + LineFeed() + kStars +
                Bytes{0x1B, 0x64, 50} + WideCharset(7);
    EXPECT_EQ(job.data, expected);
    EXPECT_EQ(job.writes, static_cast<long>(lines + 3));  // header, layout, lines, closing
    if (c.charset == 1 && c.scale == 1) {
      // 7280 = 428*17 + 4, so the last line holds the final four codes, FC 6C to FC 6F.
      EXPECT_EQ(lines, 429u);  // 428 full lines of 17 and one of 4
      EXPECT_EQ(lastLine, (Bytes{0xFC, 0x6C, 0xFC, 0x6D, 0xFC, 0x6E, 0xFC, 0x6F, 0x0A}));
    }
    if (c.charset == 2 && c.scale == 4) {
      // 9216 codes at 4 per line make 2304 full lines.
      EXPECT_EQ(lines, 2304u);
      EXPECT_EQ(lastLine, (Bytes{0xFF, 0xFC, 0xFF, 0xFD, 0xFF, 0xFE, 0xFF, 0xFF, 0x0A}));
    }
  }
}

TEST_F(Printouts, WideTableScalesAreLimitedToOneToFour) {
  // Two reference outputs that must differ, so a clamped scale can be told apart from the other
  // end of the range.
  const Bytes scale1 = Print([] { return K72Sdk_PsPrintoutWideCharset("Till", 4, 0, 1); }).data;
  const Bytes scale4 = Print([] { return K72Sdk_PsPrintoutWideCharset("Till", 4, 0, 4); }).data;
  ASSERT_NE(scale1, scale4);
  struct Case {
    int scale;
    const Bytes &as;
  };
  // Scales below 1 print as scale 1 and scales above 4 as scale 4, up to the extremes of int.
  const Case cases[] = {{0, scale1}, {-3, scale1}, {INT_MIN, scale1},
                        {5, scale4}, {9, scale4},  {INT_MAX, scale4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(Print([&] { return K72Sdk_PsPrintoutWideCharset("Till", 4, 0, c.scale); }).data,
              c.as);
  }
}

// One line of the index form: the number and the code, then the character in four sizes.
Bytes IndexLine(const char *number, uint8_t high, uint8_t low) {
  char label[32];
  // For example, number "0000" with code E0 00 gives " 0000  [e000]  ".
  std::snprintf(label, sizeof label, " %s  [%02x%02x]  ", number, high, low);
  Bytes line = ExtRegCharSet(0) + PrintMode(1) + Plain(label) + PrintMode(0) + Bytes{high, low};
  for (uint8_t mode : {4, 8, 12})
    line += ExtRegCharSet(0) + PrintMode(0) + Plain(" ") + PrintMode(mode) + Bytes{high, low};
  // Line size: a 26-byte lead with label and first glyph, three sizes of 12 bytes each, and 7
  // closing bytes make 69.
  return line + PrintMode(0) + ExtRegCharSet(0) + LineFeed();
}

TEST_F(Printouts, WideIndexPrintsOneCodePerLineOneWriteEach) {
  struct Case {
    int charset;
    long lines;
    Bytes first, last;
  };
  const Case cases[] = {
      {3, 8192, IndexLine("0000", 0xE0, 0x00), IndexLine("8191", 0xFF, 0xFF)},
      {2, 96 * 96, IndexLine("0000", 0xA0, 0xA0), IndexLine("9215", 0xFF, 0xFF)},
      {4, 96 * 96, IndexLine("0000", 0xA0, 0xA0), IndexLine("9215", 0xFF, 0xFF)},
      {1, 7280, IndexLine("0000", 0xE0, 0x00), IndexLine("7279", 0xFC, 0x6F)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.charset);
    // The scale does not matter to the index.
    const Job job = Print([&] { return K72Sdk_PsPrintoutWideCharset("Till", c.charset, 7, 3); });
    EXPECT_EQ(job.name, "K72-WIDE-CHARACTER-SET");
    // One write per code, plus the header and the closing.
    EXPECT_EQ(job.writes, c.lines + 2);

    const Bytes header = Opening(96, 1) + Text("\n") + kStars +
                         Text(Blanks(10) + "VOLKENROD" + Blanks(7) + "K-72" + Blanks(7) + "\n") +
                         Text(Blanks(10) + "WIDE" + Blanks(9) + "CHARSET" + Blanks(7) + "\n") +
                         Text(TitlesOf(c.charset).index) + PrintMode(0) +
                         Text(Blanks(17) + "24x24 48X48 96X96 128x128\n") + PrintMode(1) + kStars +
                         WideCharset(static_cast<uint8_t>(c.charset));
    const size_t lineSize = c.first.size();
    ASSERT_EQ(lineSize, 69u);
    // The data is the header, one 69-byte line per code, and the charset closing.
    ASSERT_EQ(job.data.size(), header.size() + c.lines * lineSize + kCharsetClosing.size());
    auto at = [&](size_t offset, size_t size) {
      return Bytes(job.data.begin() + static_cast<long>(offset),
                   job.data.begin() + static_cast<long>(offset + size));
    };
    EXPECT_EQ(at(0, header.size()), header);
    EXPECT_EQ(at(header.size(), lineSize), c.first);
    EXPECT_EQ(at(header.size() + (c.lines - 1) * lineSize, lineSize), c.last);
    EXPECT_EQ(at(job.data.size() - kCharsetClosing.size(), kCharsetClosing.size()),
              kCharsetClosing);
    // Every line in between, in order.
    const std::vector<Bytes> codes = WideCodes(c.charset);
    for (size_t i = 0; i < codes.size(); ++i) {
      char number[24];
      // Numbers are zero-padded to four digits, e.g. 42 prints as "0042".
      std::snprintf(number, sizeof number, "%04zu", i);
      if (at(header.size() + i * lineSize, lineSize) !=
          IndexLine(number, codes[i][0], codes[i][1])) {
        // Stops at the first differing line rather than reporting thousands of failures.
        ADD_FAILURE() << "line " << i << " differs";
        break;
      }
    }
  }
}

}  // namespace
}  // namespace k72::sdk::testing
