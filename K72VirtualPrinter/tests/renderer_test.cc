// What the virtual printer puts on paper: tickets compared dot for dot with golden pictures and
// with glyphs as the character sets hold them.
//
// Golden pictures live in tests/golden. When a rendering rule changes on purpose, make them anew
// with K72_UPDATE_GOLDEN=1 (the test then writes them instead of comparing) and look at every
// changed picture before keeping it. A mismatch leaves the picture made in the test's temporary
// folder ("<name>-actual.png") to look at.
#include "renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "K72Platform/machine.h"
#include "K72Platform/spooler.h"
#include "K72SDK.h"
#include "K72TB.h"
#include "builtin_fonts.h"
#include "info_page.h"
#include "png_file.h"
#include "test_support.h"

namespace k72::vprinter {
namespace {

using testing::Bytes;
using testing::FromHex;
using testing::TempDir;

// ------------------------------------------------------------------------------------ helpers

// One command from its toolbox encoder, as the tools compose them.
template <typename... Params, typename... Args>
Bytes Cmd(uint32_t (*encoder)(uint8_t *, uint32_t, Params...), Args... args) {
  return testing::Encode([&](uint8_t *buffer, uint32_t size) {
    return encoder(buffer, size, static_cast<Params>(args)...);
  });
}
Bytes Text(const char *text) {
  return Cmd(K72Tb_LcSetText, text);
}
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts) testing::Append(all, part);
  return all;
}
const Bytes kFullCut = Cmd(K72Tb_LcSetCutterCommand, 1, 1, 0);

// A printer in memory with the renderer watching it; finished tickets are collected.
struct RenderingPrinter {
  RenderingPrinter() {
    memory.printer.AddObserver(&renderer);
    renderer.SetTicketHandler(
        [this](const Renderer::Ticket &ticket) { tickets.push_back(ticket); });
  }
  void Send(const Bytes &bytes) { memory.Send(bytes); }
  // The one ticket that bytes print (they end with a cut or a form feed).
  Bitmap TicketOf(const Bytes &bytes) {
    const size_t before = tickets.size();
    Send(bytes);
    EXPECT_EQ(tickets.size(), before + 1);
    return tickets.size() == before + 1 ? tickets.back().picture : Bitmap();
  }

  testing::MemoryPrinter memory;
  Renderer renderer{memory.printer, &memory.journal};
  std::vector<Renderer::Ticket> tickets;
};

Bitmap Crop(const Bitmap &from, int x, int y, int width, int height) {
  Bitmap part(width, height);
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      if (from.Get(x + column, y + row)) part.Set(column, row);
  return part;
}

Bitmap BuiltinGlyph(uint8_t code, bool large) {
  return large ? Bitmap::FromRows(12, 24, 2, BuiltinLargeSet().subspan(code * 64u, 64))
               : Bitmap::FromRows(8, 16, 1, BuiltinSmallSet().subspan(code * 16u, 16));
}

// Compares picture with tests/golden/<name>.png dot for dot (or writes it there with
// K72_UPDATE_GOLDEN=1).
void ExpectGolden(const std::string &name, const Bitmap &picture) {
  const std::string golden = std::string(K72_GOLDEN_DIR) + "/" + name + ".png";
  std::string error;
  if (std::getenv("K72_UPDATE_GOLDEN") != nullptr) {
    ASSERT_TRUE(WritePng(golden, picture, error)) << error;
    std::printf("wrote %s (%d x %d)\n", golden.c_str(), picture.width(), picture.height());
    return;
  }
  const std::optional<Bitmap> expected = ReadPng(golden, error);
  ASSERT_TRUE(expected) << error << " (make it with K72_UPDATE_GOLDEN=1)";
  if (*expected == picture) return;
  const std::string actual = ::testing::TempDir() + name + "-actual.png";
  WritePng(actual, picture, error);
  int differences = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < std::max(picture.height(), expected->height()); ++y)
    for (int x = 0; x < std::max(picture.width(), expected->width()); ++x)
      if (picture.Get(x, y) != expected->Get(x, y) && differences++ == 0) first_x = x, first_y = y;
  ADD_FAILURE() << name << ": " << picture.width() << " x " << picture.height() << " against "
                << expected->width() << " x " << expected->height() << ", " << differences
                << " dots differ, the first at (" << first_x << ", " << first_y
                << "); the picture made is " << actual;
}

// A character set picture as the upload tool reads it: 1 bit a pixel, black ink, the glyphs of
// codes in their cells (32 x 8 cells of glyph size plus one blank column and row).
Bytes CharsetPicture(int glyph_width, int glyph_height, const std::map<uint8_t, Bitmap> &glyphs) {
  const uint32_t width = 32 * static_cast<uint32_t>(glyph_width + 1);
  const uint32_t height = 8 * static_cast<uint32_t>(glyph_height + 1);
  const uint32_t row_bytes = (width + 31) / 32 * 4;
  Bytes bmp(62 + row_bytes * height, 0);
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(bmp.size()));
  put32(10, 62);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  bmp[26] = 1;
  bmp[28] = 1;
  put32(54, 0x000000);  // colour 0: black (ink)
  put32(58, 0xFFFFFF);  // colour 1: white
  std::fill(bmp.begin() + 62, bmp.end(), 0xFF);
  for (const auto &[code, glyph] : glyphs)
    for (int j = 0; j < glyph.height(); ++j)
      for (int k = 0; k < glyph.width(); ++k) {
        if (!glyph.Get(k, j)) continue;
        const uint32_t x =
            (code % 32u) * static_cast<uint32_t>(glyph_width + 1) + static_cast<uint32_t>(k);
        const uint32_t y =
            (code / 32u) * static_cast<uint32_t>(glyph_height + 1) + static_cast<uint32_t>(j);
        bmp[62 + (height - 1 - y) * row_bytes + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
      }
  return bmp;
}

Bitmap RandomGlyph(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  Bitmap glyph(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (random() % 2 == 0) glyph.Set(x, y);
  return glyph;
}

// Every block of a character set upload, as the upload tool sends them.
std::vector<Bytes> CharsetUpload(const std::filesystem::path &picture, int secondary, int large) {
  K72UploadSession *session = K72Tb_UcStartCharsetUpload(3000, picture.c_str(), secondary, large);
  EXPECT_NE(session, nullptr);
  std::vector<Bytes> blocks;
  uint8_t *piece = nullptr;
  uint16_t length = 0;
  for (int32_t first = 1; session && K72Tb_UcGetCharsetData(session, first, &piece, &length);
       first = 0)
    blocks.emplace_back(piece, piece + length);
  K72Tb_UcEndCharsetUpload(session);
  return blocks;
}

// The printer data of the SDK's character set printout, spooled on a machine of its own.
Bytes CharsetPrintoutData() {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("k72-render-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  setenv("K72_MACHINE", root.c_str(), 1);
  Bytes data;
  {
    EXPECT_TRUE(platform::InitMachine(root));
    auto spooler = platform::MachineSpooler();
    platform::DriverInfo driver;
    driver.name = K72Sdk_PmGetDriverName();
    driver.environment = std::string(platform::kEnvironment);
    EXPECT_TRUE(spooler->AddDriver(driver));
    EXPECT_TRUE(spooler->AddPort("K72PORT1", "tcp:127.0.0.1:9"));
    platform::NewPrinter printer;
    printer.name = "Till";
    printer.port = "K72PORT1";
    printer.driver = driver.name;
    EXPECT_TRUE(spooler->AddPrinter(printer));
    EXPECT_EQ(K72Sdk_PsPrintoutCharset("Till", 0), 1);
    platform::DespoolJob job;
    EXPECT_TRUE(spooler->TakeNextJob("K72PORT1", &job));
    std::ifstream in(job.spoolFile, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    spooler->FinishJob(job.id);
  }
  std::filesystem::remove_all(root);
  unsetenv("K72_MACHINE");
  return data;
}

// ------------------------------------------------------------------------------- golden tickets

// A receipt: a title in 24x48, lines in 08x16, a reverse total line, two graphics lines, a
// Code 39 bar code with its subtitle and a cut.
TEST(RendererTest, ReceiptMatchesItsGoldenPicture) {
  const Bytes dashes(56, 0xF0);
  const Bytes receipt = Join({
      Cmd(K72Tb_LcSetPrintMode, 0x31),
      Text("  VOLKENROD\n"),
      Cmd(K72Tb_LcSetPrintMode, 0),
      Text("Coffee                             2,50\n"),
      Text("Croissant                          1,80\n"),
      Cmd(K72Tb_LcSetPrintMode, 1),
      Cmd(K72Tb_LcSetEnableReversePrinting),
      Text(" TOTAL EUR            4,30 \n"),
      Cmd(K72Tb_LcSetDisableReversePrinting),
      Cmd(K72Tb_LcSetGraphicsLine, dashes.data(), 448),
      Cmd(K72Tb_LcSetGraphicsLine, dashes.data(), 448),
      Cmd(K72Tb_LcSetLineFeed, 1),
      Cmd(K72Tb_LcSetBarCodeWidth, 2, 6),
      Cmd(K72Tb_LcSetBarCodeHeight, 48),
      Cmd(K72Tb_LcSetBarCodeSubTitle, 1, 0),
      Cmd(K72Tb_LcSetBarCodePrint, 'E', 5, reinterpret_cast<const uint8_t *>("*K72*"), 1),
      Cmd(K72Tb_LcSetForwardPaperFeed, 24),
      kFullCut,
  });
  RenderingPrinter p;
  const Bitmap ticket = p.TicketOf(receipt);
  ExpectGolden("receipt", ticket);
  EXPECT_EQ(p.tickets.back().reason, "full-cut");
}

// The SDK's character set printout as the printer prints it: its header and first code lines,
// and the lines of codes 65 to 67 (A, B, C in the eight sizes, on one base line).
TEST(RendererTest, CharacterSetPrintoutMatchesItsGoldenPictures) {
  const Bytes data = CharsetPrintoutData();
  ASSERT_FALSE(data.empty());
  RenderingPrinter p;
  size_t line_feeds = 0;
  const auto print_until = [&](size_t wanted, const std::vector<Command> &commands, size_t &at) {
    for (; at < commands.size() && line_feeds < wanted; ++at) {
      p.memory.printer.OnCommand(commands[at]);
      if (commands[at].kind == CommandKind::kLineFeed) ++line_feeds;
    }
  };
  const std::vector<Command> commands = testing::DecodeAll(data);
  size_t at = 0;
  constexpr size_t kHeaderLines = 6;  // "\n", stars, two titles, size labels, stars
  print_until(kHeaderLines + 3, commands, at);
  ExpectGolden("charset-printout-first-lines", p.renderer.TicketSoFar());

  print_until(kHeaderLines + 65, commands, at);
  p.Send(kFullCut);
  print_until(kHeaderLines + 68, commands, at);
  ExpectGolden("charset-printout-codes-65-67", p.renderer.TicketSoFar());
}

// ----------------------------------------------------------------------------------- glyphs

// Glyphs uploaded with the toolbox's character set upload are printed exactly as drawn; before
// the upload the built-in set stands in.
TEST(RendererTest, UploadedGlyphsArePrintedDotForDot) {
  struct Case {
    const char *name;
    int secondary, large;
    uint8_t code;
    Bytes select;  // registered set and print mode to print the code with
  };
  const Case cases[] = {
      {"primary 12x24", 0, 1, 'A',
       Join({Cmd(K72Tb_LcSetExtRegCharSet, 0), Cmd(K72Tb_LcSetPrintMode, 1)})},
      {"secondary 8x16", 1, 0, 'a',
       Join({Cmd(K72Tb_LcSetExtRegCharSet, 1), Cmd(K72Tb_LcSetPrintMode, 0)})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int width = c.large ? 12 : 8, height = c.large ? 24 : 16;
    const Bitmap glyph = RandomGlyph(width, height, c.code);
    TempDir dir;
    testing::WriteFile(dir / "set.bmp", CharsetPicture(width, height, {{c.code, glyph}}));
    const uint8_t text[] = {c.code, static_cast<uint8_t>(c.code + 1), '\n', 0};
    const Bytes line = Join({c.select, Cmd(K72Tb_LcSetText, reinterpret_cast<const char *>(text))});

    RenderingPrinter p;
    Bitmap before = p.TicketOf(Join({line, kFullCut}));
    EXPECT_EQ(Crop(before, 0, 0, width, height), BuiltinGlyph(c.code, c.large));

    for (const Bytes &block : CharsetUpload(dir / "set.bmp", c.secondary, c.large)) p.Send(block);
    const Bitmap after = p.TicketOf(Join({line, kFullCut}));
    EXPECT_EQ(Crop(after, 0, 0, width, height), glyph);
    // The next code was drawn blank in the picture, and the set in flash is used as a whole.
    EXPECT_TRUE(Crop(after, width, 0, width, height).Blank());
    // Double width and height enlarge the uploaded glyph dot by dot.
    const Bitmap big =
        p.TicketOf(Join({line, Cmd(K72Tb_LcSetPrintMode, c.large ? 0x31 : 0x30),
                         Cmd(K72Tb_LcSetText, reinterpret_cast<const char *>(text)), kFullCut}));
    EXPECT_EQ(Crop(big, 0, 34, 2 * width, 2 * height), glyph.Scaled(2, 2));
  }
}

// Print modes, rotation and reverse printing shape the glyph of the built-in set.
TEST(RendererTest, PrintModesShapeTheCharacter) {
  const Bitmap small = BuiltinGlyph('K', false), large = BuiltinGlyph('K', true);
  const auto reversed = [](Bitmap b) {
    b.Invert();
    return b;
  };
  const auto turned = [](Bitmap b) {
    b.Rotate180();
    return b;
  };
  struct Case {
    const char *name;
    Bytes settings;
    Bitmap expected;
  };
  const Case cases[] = {
      {"08x16", Cmd(K72Tb_LcSetPrintMode, 0), small},
      {"16x16", Cmd(K72Tb_LcSetPrintMode, 2), small.Scaled(2, 1)},
      {"12x24", Cmd(K72Tb_LcSetPrintMode, 1), large},
      {"24x24", Cmd(K72Tb_LcSetPrintMode, 3), large.Scaled(2, 1)},
      {"16x32", Cmd(K72Tb_LcSetPrintMode, 0x30), small.Scaled(2, 2)},
      {"32x32", Cmd(K72Tb_LcSetPrintMode, 0x32), small.Scaled(4, 2)},
      {"24x48", Cmd(K72Tb_LcSetPrintMode, 0x31), large.Scaled(2, 2)},
      {"48x48", Cmd(K72Tb_LcSetPrintMode, 0x33), large.Scaled(4, 2)},
      {"rotation 1", Cmd(K72Tb_LcSetRotation, 1, 0), small.Rotated90(true)},
      {"rotation '2'", Cmd(K72Tb_LcSetRotation, '2', 0), turned(small)},
      {"rotation '3'", Cmd(K72Tb_LcSetRotation, '3', 0), small.Rotated90(false)},
      {"rotation '0' of the printouts", Cmd(K72Tb_LcSetRotation, '0', 0), small},
      {"reverse", Cmd(K72Tb_LcSetEnableReversePrinting), reversed(small)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RenderingPrinter p;
    const Bitmap ticket = p.TicketOf(Join({c.settings, Text("K"), kFullCut}));
    ASSERT_EQ(ticket.height(), c.expected.height());
    EXPECT_EQ(Crop(ticket, 0, 0, c.expected.width(), c.expected.height()), c.expected);
    EXPECT_TRUE(
        Crop(ticket, c.expected.width(), 0, 448 - c.expected.width(), ticket.height()).Blank());
  }
}

// Registered characters stand in for codes while the registered set is on; registered images
// print at the line's position.
TEST(RendererTest, RegisteredCharactersAndImages) {
  RenderingPrinter p;
  const Bitmap mine = RandomGlyph(8, 16, 7);
  const Bytes define = Cmd(K72Tb_LcSetExtRegCharDef, 0, 'Z', 'Z', mine.bytes().data());
  const auto first_cell = [&](const Bytes &before) {
    return Crop(p.TicketOf(Join({before, Text("Z"), kFullCut})), 0, 0, 8, 16);
  };
  p.Send(define);
  EXPECT_EQ(first_cell(Cmd(K72Tb_LcSetExtRegCharSet, 1)), mine);
  EXPECT_EQ(first_cell(Cmd(K72Tb_LcSetExtRegCharSet, 0)), BuiltinGlyph('Z', false));
  p.Send(Cmd(K72Tb_LcSetExtRegCharDel, 0, 'Z', 'Z'));
  EXPECT_EQ(first_cell(Cmd(K72Tb_LcSetExtRegCharSet, 1)), BuiltinGlyph('Z', false));
  p.Send(define);
  p.Send(Cmd(K72Tb_LcSetExtRegCharClr, 0));
  EXPECT_EQ(first_cell(Cmd(K72Tb_LcSetExtRegCharSet, 1)), BuiltinGlyph('Z', false));

  // Image 3: 16 x 3 dots, printed twice as wide and high at a left margin of 40.
  const uint8_t image[] = {0x80, 0x01, 0xFF, 0xFF, 0x80, 0x01};
  p.Send(Cmd(K72Tb_LcSetRegImgDef, 3, 2, 3, image));
  const Bitmap ticket = p.TicketOf(
      Join({Cmd(K72Tb_LcSetLeftMargin, 40), Cmd(K72Tb_LcSetRegImgPrint, 3, 3), kFullCut}));
  EXPECT_EQ(ticket.height(), 6);
  EXPECT_EQ(Crop(ticket, 40, 0, 32, 6), Bitmap::FromRows(16, 3, 2, image).Scaled(2, 2));
  EXPECT_TRUE(Crop(ticket, 0, 0, 40, 6).Blank());
  p.Send(Cmd(K72Tb_LcSetRegImgClr, 0));
  p.Send(Cmd(K72Tb_LcSetRegImgPrint, 3, 0));
  EXPECT_NE(p.memory.LastLine().find("!not-rendered command=RegImgPrint number=3"),
            std::string::npos);
}

// With a wide character set selected, a byte 80-FF and the next byte are one character: from the
// built-in glyphs while flash holds no wide set, from flash sectors 128-255 once it does.
TEST(RendererTest, WideCharacters) {
  RenderingPrinter p;
  const Bytes select = Cmd(K72Tb_LcSetWideCharset, 1);
  const Bytes text = FromHex("E0 00 41 00");  // code E000 (number 0), then the letter A
  Bitmap expected(24, 24);
  expected.Draw(Bitmap::FromRows(16, 16, 2, BuiltinWideGlyph(1, 0)), 4, 4);
  ASSERT_FALSE(expected.Blank());
  Bitmap ticket = p.TicketOf(Join({select, text, kFullCut}));
  EXPECT_EQ(Crop(ticket, 0, 0, 24, 24), expected);
  EXPECT_EQ(Crop(ticket, 24, 8, 8, 16), BuiltinGlyph('A', false));  // on the same base line
  // Print mode 4 enlarges wide characters twice, not the letter.
  ticket = p.TicketOf(Join({Cmd(K72Tb_LcSetPrintMode, 4), text, kFullCut}));
  EXPECT_EQ(Crop(ticket, 0, 0, 48, 48), expected.Scaled(2, 2));
  EXPECT_EQ(Crop(ticket, 48, 32, 8, 16), BuiltinGlyph('A', false));

  // A wide set in flash: glyph 0 is 24 rows of 3 bytes at the start of sector 128.
  const Bitmap glyph = RandomGlyph(24, 24, 128);
  Bytes upload = FromHex("1B CD 01 F6 80");
  for (int piece = 0; piece < 32; ++piece) {
    Bytes data(128, 0);
    if (piece == 0) std::copy(glyph.bytes().begin(), glyph.bytes().end(), data.begin());
    testing::Append(upload, FromHex("1B CD 80 F7"));
    testing::Append(upload, data);
  }
  p.Send(upload);
  ticket = p.TicketOf(Join({Cmd(K72Tb_LcSetPrintMode, 0), select, text, kFullCut}));
  EXPECT_EQ(Crop(ticket, 0, 0, 24, 24), glyph);
  // Selection 7 ends wide text: E0 is a one-byte character again.
  ticket = p.TicketOf(Join({Cmd(K72Tb_LcSetWideCharset, 7), FromHex("E0 41 00"), kFullCut}));
  EXPECT_EQ(Crop(ticket, 0, 0, 8, 16), BuiltinGlyph(0xE0, false));
}

// ------------------------------------------------------------------------------ paper, tickets

// An upside-down ticket is the ticket turned half round when its lines are sent in the
// reverse order, as a host prints upside down.
TEST(RendererTest, UpsideDownTicketIsTheNormalOneTurned) {
  const Bytes dots(56, 0xC3);
  const Bytes title = Join({Cmd(K72Tb_LcSetPrintMode, 1), Text("Upside\n")});
  const Bytes line = Join({Cmd(K72Tb_LcSetPrintMode, 0), Cmd(K72Tb_LcSetLeftMargin, 24),
                           Text("down 12,50\n"), Cmd(K72Tb_LcSetLeftMargin, 0)});
  const Bytes graphics = Cmd(K72Tb_LcSetGraphicsLine, dots.data(), 448);
  const Bytes bar_code =
      Join({Cmd(K72Tb_LcSetBarCodeHeight, 40), Cmd(K72Tb_LcSetBarCodeSubTitle, 1, 0),
            Cmd(K72Tb_LcSetBarCodePrint, 'C', 12, reinterpret_cast<const uint8_t *>("400638133393"),
                1)});
  const Bytes feed = Cmd(K72Tb_LcSetForwardPaperFeed, 30);

  RenderingPrinter p;
  Bitmap normal = p.TicketOf(Join({title, line, graphics, bar_code, feed, kFullCut}));
  const Bitmap upside_down = p.TicketOf(Join(
      {Cmd(K72Tb_LcSetUpsideDownPrinting, 1), feed, bar_code, graphics, line, title, kFullCut}));
  ASSERT_FALSE(normal.Blank());
  normal.Rotate180();
  EXPECT_EQ(upside_down, normal);
}

TEST(RendererTest, CutsAndFormFeedsEndTickets) {
  RenderingPrinter p;
  p.Send(Join({Cmd(K72Tb_LcSetPageLength, 2), Text("one\n"), kFullCut,  // 34 rows
               Text("two"), Cmd(K72Tb_LcSetFormFeed, 1), kFullCut,      // fed line, two lines more
               Cmd(K72Tb_LcSetCutterCommand, 0, 1, 0),                  // nothing since: no ticket
               Text("three"), Cmd(K72Tb_LcSetCutterCommand, 0, 1, 0),   // the line, not fed
               Text("four")}));
  const Bitmap so_far = p.renderer.TicketSoFar();
  EXPECT_EQ(so_far.height(), 16);
  p.renderer.Finish();
  std::vector<std::pair<std::string, int>> got;
  for (const auto &ticket : p.tickets) got.emplace_back(ticket.reason, ticket.picture.height());
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                     {"full-cut", 34}, {"form-feed", 3 * 34}, {"partial-cut", 16}, {"uncut", 16}}));
  EXPECT_EQ(p.tickets.back().picture, so_far);
  EXPECT_NE(p.memory.journal.Lines(1).back().find("!ticket number=4 rows=16 reason=uncut"),
            std::string::npos);
  // Nothing printed or fed since the last ticket: no picture, and no ticket at the end.
  EXPECT_TRUE(p.renderer.TicketSoFar().empty());
  p.renderer.Finish();
  EXPECT_EQ(p.tickets.size(), 4u);
}

TEST(RendererTest, LinesWrapAndFollowMarginTabsAndFeeds) {
  RenderingPrinter p;
  // 60 letters of 8 dots: 56 fit across 448 dots, the rest begins the next line.
  const Bitmap wrapped = p.TicketOf(Join({Text(std::string(60, 'M').c_str()), kFullCut}));
  EXPECT_EQ(wrapped.height(), 34 + 16);
  EXPECT_EQ(Crop(wrapped, 440, 0, 8, 16), BuiltinGlyph('M', false));
  EXPECT_EQ(Crop(wrapped, 24, 34, 8, 16), BuiltinGlyph('M', false));
  EXPECT_TRUE(Crop(wrapped, 32, 34, 8, 16).Blank());

  // Margin 16 and a tab stop at column 4 of 16-dot characters: x = 16 + 64.
  const Bitmap tabbed =
      p.TicketOf(Join({Cmd(K72Tb_LcSetLeftMargin, 16), FromHex("1B 44 04 00"),
                       Cmd(K72Tb_LcSetPrintMode, 2), FromHex("09"), Text("T"), kFullCut}));
  EXPECT_EQ(Crop(tabbed, 80, 0, 16, 16), BuiltinGlyph('T', false).Scaled(2, 1));
  EXPECT_TRUE(Crop(tabbed, 0, 0, 80, 16).Blank());

  // Pitch 20 and spacing 4: lines 24 rows apart; a backward feed prints over what is there.
  p.Send(Join({Cmd(K72Tb_LcSetPrinterReset), Cmd(K72Tb_LcSetLinePitch, 20),
               Cmd(K72Tb_LcSetLineSpacing, 4)}));
  const Bitmap fed = p.TicketOf(Join({Text("a\nb\n"), Cmd(K72Tb_LcSetBackwardLineFeed, 2),
                                      Text("c"), Cmd(K72Tb_LcSetForwardPaperFeed, 5), kFullCut}));
  EXPECT_EQ(fed.height(), 48);
  Bitmap a_and_c = BuiltinGlyph('a', false);
  a_and_c.Draw(BuiltinGlyph('c', false), 0, 0);
  EXPECT_EQ(Crop(fed, 0, 0, 8, 16), a_and_c);
  EXPECT_EQ(Crop(fed, 0, 24, 8, 16), BuiltinGlyph('b', false));
}

// Paper that runs on without a cut is handed on in pieces of 2 m, so no ticket grows without end.
TEST(RendererTest, LongPaperComesInPieces) {
  RenderingPrinter p;
  p.Send(Join(
      {Text("start\n"), Cmd(K72Tb_LcSetLinePitch, 255), Cmd(K72Tb_LcSetForwardLineFeed, 255)}));
  p.renderer.Finish();
  const int total = 34 + 255 * 255;
  ASSERT_EQ(p.tickets.size(), static_cast<size_t>(total / kMaxTicketRows + 1));
  for (size_t i = 0; i + 1 < p.tickets.size(); ++i) {
    EXPECT_EQ(p.tickets[i].reason, "continued");
    EXPECT_EQ(p.tickets[i].picture.height(), kMaxTicketRows);
  }
  EXPECT_EQ(p.tickets.back().picture.height(), total % kMaxTicketRows);
  EXPECT_EQ(Crop(p.tickets[0].picture, 0, 0, 8, 16), BuiltinGlyph('s', false));
}

// The information page: the printer's lines in the current font, 40 lines long.
TEST(RendererTest, InformationPage) {
  RenderingPrinter p;
  const Bitmap page =
      p.TicketOf(Join({Cmd(K72Tb_LcSetPrintMode, 1), Cmd(K72Tb_LcSetPrintInfo), kFullCut}));
  EXPECT_EQ(page.height(), static_cast<int>(kInfoPageLines) * 34);

  CharacterSets sets(p.memory.flash);
  PrintSettings settings;
  settings.mode = 1;
  RenderingPrinter same;
  Bytes lines = Cmd(K72Tb_LcSetPrintMode, 1);
  for (const std::string &line : InfoPageLines(p.memory.printer, sets, settings, 0))
    testing::Append(lines, Text((line + "\n").c_str()));
  // The same lines printed as text look the same (the page's last lines hold counters that have
  // moved on since, so the first ones are compared).
  EXPECT_EQ(same.TicketOf(Join({lines, kFullCut})).height(), page.height());
  const Bitmap first_lines = Crop(page, 0, 0, 448, 5 * 34);
  EXPECT_EQ(Crop(same.tickets.back().picture, 0, 0, 448, 5 * 34), first_lines);
  EXPECT_FALSE(first_lines.Blank());
}

}  // namespace
}  // namespace k72::vprinter
