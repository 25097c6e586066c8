// The sample ticket: its bytes against the same ticket composed from the toolbox encoders, the
// cut commands, and printing it through the spooler of a temporary machine.
#include "cutter_ticket.h"

#include <gtest/gtest.h>

#include <K72SDK.h>
#include <K72TB.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "K72Platform/spooler.h"
#include "temp_machine.h"
#include "test_printers.h"

namespace k72::cutterdemo {
namespace {

namespace kp = k72::platform;

constexpr char kPrinter[] = "K-72 Cutter";

// Reads the document back chunk by chunk, asking for index 0, 1, 2 and so on, until the SDK
// returns null, and concatenates each chunk's length bytes; a document with no data gives an empty
// vector.
std::vector<uint8_t> DocumentBytes(DocumentHandle document) {
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  for (int32_t i = 0;; ++i) {
    const uint8_t *data = K72Sdk_DmGetDocumentData(document, &length, i);
    if (data == nullptr) break;
    bytes.insert(bytes.end(), data, data + length);
  }
  return bytes;
}

// Bytes appended encoder by encoder: each is asked for the room it needs, then writes (some
// need more room than they write).
class Encoded {
 public:
  // Calls each encoder twice: first with a null buffer and size zero to learn the room it needs,
  // then into that much room, then shrinks to the count actually written, so spare room is never
  // compared against the real document.
  template <typename Encoder, typename... Args>
  Encoded &Add(Encoder encoder, Args... args) {
    const uint32_t room = encoder(nullptr, 0, args...);
    EXPECT_GT(room, 0u);
    const size_t at = bytes.size();
    bytes.resize(at + room);
    const uint32_t written = encoder(bytes.data() + at, room, args...);
    EXPECT_GT(written, 0u);
    bytes.resize(at + written);
    return *this;
  }
  // Text goes through the toolbox text encoder rather than raw bytes, so whatever framing that
  // encoder adds is part of the expected stream too.
  Encoded &Text(const std::string &text) { return Add(K72Tb_LcSetText, text.c_str()); }
  // Appends bytes exactly as given, for sequences that come from the SDK or are written out
  // literally.
  Encoded &Raw(std::vector<uint8_t> raw) {
    bytes.insert(bytes.end(), raw.begin(), raw.end());
    return *this;
  }
  std::vector<uint8_t> bytes;
};

// Each test gets its own temporary machine holding one test printer whose stored settings are
// edited before the test body runs.
class TicketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AddTestPrinter({.name = kPrinter}));
    // The printer's own settings: escape texts that show where the opening and closing
    // sequences go, and a non-default speed.
    K72PrinterHandle *handle = kp::OpenPrinter(kPrinter, kp::kPrinterAllAccess);
    ASSERT_NE(handle, nullptr);
    K72PrinterSettings settings{};
    // The struct is filled from the printer, edited, and handed back with the two flags swapped;
    // the edits must be stored before any document is started, or the SDK would build the opening
    // and closing sequences from the old settings.
    ASSERT_EQ(K72Tb_RdPrinterSettings(handle, &settings, sizeof settings, 1, 0), 1);
    // The opening text is written as bracketed hex and the closing text as a quoted literal; the
    // first test checks that each form turns into the matching bytes.
    std::strcpy(settings.startEscapeFirst, "[1B 40]");
    std::strcpy(settings.endEscapeLast, "\"END\"");
    settings.printSpeed = 120;
    ASSERT_EQ(K72Tb_RdPrinterSettings(handle, &settings, sizeof settings, 0, 1), 1);
    kp::ClosePrinter(handle);
  }

  // The printer's opening (or closing) sequence alone, as the SDK builds it from the settings.
  std::vector<uint8_t> SettingsBytes(bool initial) {
    // A throwaway document holding only the opening or closing sequence, so the expected ticket
    // can embed exactly what the SDK produces from the edited settings.
    DocumentHandle document = K72Sdk_DmStartDocument(kPrinter, "settings");
    EXPECT_NE(document, nullptr);
    EXPECT_EQ(initial ? K72Sdk_DmAddDocumentInitialSettings(document)
                      : K72Sdk_DmAddDocumentFinalSettings(document),
              1);
    std::vector<uint8_t> bytes = DocumentBytes(document);
    K72Sdk_DmEndDocument(document);
    return bytes;
  }

  TempMachine machine_;
};

// A fixed moment, so the date and time texts on the ticket are predictable; the expected ticket
// spells it once in a long form and once in a short form.
std::tm LastDayOfJanuary() {
  std::tm t{};
  t.tm_year = 2007 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 31;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  t.tm_wday = 3;
  return t;
}

// Rebuilds the whole ticket from the same encoders and compares byte for byte, so any change in
// order, spacing or commands fails here.
TEST_F(TicketTest, DocumentIsTheEncodedTicketBetweenThePrintersOwnSettings) {
  const std::vector<uint8_t> initial = SettingsBytes(true);
  const std::vector<uint8_t> final = SettingsBytes(false);
  // The printer's settings really are in there: the escape texts open and close them.
  ASSERT_GE(initial.size(), 2u);
  // The bracketed hex escape text became these two bytes at the very start.
  EXPECT_EQ(initial[0], 0x1B);
  EXPECT_EQ(initial[1], 0x40);
  ASSERT_GE(final.size(), 4u);
  // The quoted closing text appears literally as the last three bytes.
  EXPECT_EQ(std::string(final.end() - 3, final.end()), "END");

  struct Case {
    const char *name;
    bool automatic;
    uint32_t cut;
    std::vector<uint8_t> cut_bytes;
  };
  // The single ticket adds no cut bytes; the automatic one uses option 2 and must end with its cut
  // command, placed after the closing settings.
  const Case cases[] = {
      {"single, no cut", false, 0, {}},
      {"automatic, full cut and present",
       true,
       2,
       {0x1B, 0xCD, 0x04, 0xE8, 0x00, 0x00, 0x01, 0xFF}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string rule(55, '=');
    const std::string dashes(55, '-');
    Encoded expected;
    expected.Raw(initial)
        .Add(K72Tb_LcSetPrintMode, uint8_t{0})
        .Add(K72Tb_LcSetLineFeed, 1)
        .Add(K72Tb_LcSetPrintMode, uint8_t{0})
        .Add(K72Tb_LcSetLineSpacing, uint8_t{0})
        .Text(rule + "\n")
        .Text("                   START OF TICKET\n")
        .Text(dashes + "\n")
        .Text("                 K72 CUTTER DEMO TOOL\n")
        .Text(dashes + "\n")
        .Text("    Date of printout  : January 31, 2007\n")
        .Text("    Time of printout  : 14:05:09\n");
    // Only automatic tickets carry the ticket number and the interval lines, with 2500 ms shown as
    // "2500 MS".
    if (c.automatic)
      expected.Text("    Ticket number     : 42\n").Text("    Print interval    : 2500 MS\n");
    expected.Text(rule + "\n")
        .Add(K72Tb_LcSetPrintMode, uint8_t{48})
        .Add(K72Tb_LcSetLinePitch, uint8_t{32})
        .Raw({0x1B, 0x44, 0x04, 0x00})
        .Add(K72Tb_LcSetLineFeed, 2)
        .Add(K72Tb_LcSetEnableReversePrinting)
        .Text("\t                     \n")
        .Text("\t  V O L K E N R O D  \n")
        .Text("\t                     \n")
        .Add(K72Tb_LcSetDisableReversePrinting)
        .Add(K72Tb_LcSetLineFeed, 2);
    // The maker's six contact lines, each a tab, a detail and a line feed.
    ASSERT_EQ(MakerContactLines().size(), 6u);
    // The contact lines are checked only for shape, so the expected stream follows whatever they
    // hold.
    for (const char *line : MakerContactLines()) {
      const std::string text = line;
      ASSERT_GT(text.size(), 2u);
      EXPECT_EQ(text.front(), '\t');
      EXPECT_EQ(text.back(), '\n');
      expected.Text(text);
    }
    // The short date and time of the fixed moment, each sent as its own text piece with spacing
    // pieces between them.
    expected.Add(K72Tb_LcSetLineFeed, 2)
        .Text("\t")
        .Text("07/01/31")
        .Text("       ")
        .Text("14:05")
        .Text("\n")
        .Add(K72Tb_LcSetLineFeed, 2);
    for (const char *line :
         {"\t001 996278984 (1)\n", "\t 2,00 * 4,00 99\n", "\t 500 g./m2      8,00\n",
          "\t001 996278982 (1)\n", "\t 1,00 * 4,00 99\n", "\t 500 g./m2     12,00\n",
          "\t001 996278984 (1)\n", "\t 2,00 * 4,00 99\n", "\t 500 g./m2      8,00\n",
          "\t            --------\n", "\tTotal EUR      38,00\n"})
      expected.Text(line);
    const uint8_t code[] = {'0', '1', '2', '3', '4', '5', '6', '7'};
    expected.Add(K72Tb_LcSetLineFeed, 2)
        .Add(K72Tb_LcSetBarCodeWidth, uint8_t{2}, uint8_t{6})
        .Add(K72Tb_LcSetBarCodeHeight, uint8_t{60})
        .Add(K72Tb_LcSetBarCodeWidthMagnification, uint8_t{1})
        .Text("\t")
        .Add(K72Tb_LcSetBarCodePrint, uint32_t{69}, uint8_t{8}, static_cast<const uint8_t *>(code),
             int32_t{0})
        .Text("\n")
        .Add(K72Tb_LcSetLineFeed, 2)
        .Add(K72Tb_LcSetPrintMode, uint8_t{0})
        .Add(K72Tb_LcSetLineSpacing, uint8_t{0})
        .Text(rule + "\n")
        .Text("                    END OF TICKET\n")
        .Text(rule + "\n")
        .Raw(final)
        .Raw(c.cut_bytes);

    // The ticket under test goes into a fresh document for the same printer, built from the same
    // fixed moment and settings.
    DocumentHandle document = K72Sdk_DmStartDocument(kPrinter, kTicketDocumentName);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(AddTicket(document, {.automatic = c.automatic,
                                     .ticket_number = 42,
                                     .interval_ms = 2500,
                                     .cut_option = c.cut,
                                     .printed_at = LastDayOfJanuary()}));
    const std::vector<uint8_t> actual = DocumentBytes(document);
    K72Sdk_DmEndDocument(document);

    // Equality covers the opening settings, the ticket body, the closing settings and the cut
    // bytes in that order.
    EXPECT_EQ(actual, expected.bytes);
  }
}

// Options 0 and 5 produce no command; options 1 to 4 produce the same eight bytes except the fifth
// and sixth, so an out-of-range option silently means no cut.
TEST(CutCommand, EachOptionSelectsPartialCutAndPresenting) {
  const struct {
    uint32_t option;
    std::vector<uint8_t> bytes;
  } kCases[] = {
      {0, {}},
      {1, {0x1B, 0xCD, 0x04, 0xE8, 0x00, 0x01, 0x01, 0xFF}},
      {2, {0x1B, 0xCD, 0x04, 0xE8, 0x00, 0x00, 0x01, 0xFF}},
      {3, {0x1B, 0xCD, 0x04, 0xE8, 0x01, 0x01, 0x01, 0xFF}},
      {4, {0x1B, 0xCD, 0x04, 0xE8, 0x01, 0x00, 0x01, 0xFF}},
      {5, {}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.option);
    EXPECT_EQ(CutCommand(c.option), c.bytes);
  }
}

// With default settings there is no moment to print, and the ticket is not automatic.
TEST_F(TicketTest, WithoutTimeDateAndTimeTextsAreEmpty) {
  DocumentHandle document = K72Sdk_DmStartDocument(kPrinter, kTicketDocumentName);
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(AddTicket(document, {}));
  const std::vector<uint8_t> bytes = DocumentBytes(document);
  K72Sdk_DmEndDocument(document);
  const std::string text(bytes.begin(), bytes.end());
  // The search strings are 26 bytes long so they include a zero byte right after the line feed;
  // they match the empty date and time lines only where the text encoder emits that terminator.
  EXPECT_NE(text.find(std::string("    Date of printout  : \n\0", 26)), std::string::npos);
  EXPECT_NE(text.find(std::string("    Time of printout  : \n\0", 26)), std::string::npos);
  EXPECT_EQ(text.find("Ticket number"), std::string::npos);
}

TEST_F(TicketTest, PrintsOnlyIntoAnEmptyQueue) {
  // The queue is empty, so the ticket is spooled; the job number is formatted with two digits, so
  // job 7 is named "K72CutterDemoTool [07]".
  const TicketResult first = PrintTicket(kPrinter, {.cut_option = 1});
  EXPECT_EQ(first.outcome, TicketOutcome::kPrinted);
  ASSERT_LE(first.job, 30);
  std::vector<kp::JobInfo> jobs;
  K72PrinterHandle *handle = kp::OpenPrinter(kPrinter, kp::kPrinterAllAccess);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(kp::EnumJobs(handle, 0, 0xFFFFFFFFu, &jobs));
  kp::ClosePrinter(handle);
  ASSERT_EQ(jobs.size(), 1u);
  // 32 bytes hold the fixed prefix, the brackets and a two-digit job number with room to spare.
  char name[32];
  std::snprintf(name, sizeof name, "K72CutterDemoTool [%02u]", first.job);
  EXPECT_EQ(jobs[0].document, name);

  // Nobody despools here: the first ticket is still queued.
  const TicketResult second = PrintTicket(kPrinter, {});
  // The first job is still queued, so the second ticket is refused and gets no job number.
  EXPECT_EQ(second.outcome, TicketOutcome::kSpoolerNotEmpty);
  EXPECT_EQ(second.job, K72_JOB_NONE);
  EXPECT_STREQ(TicketErrorText(second.outcome), "PRINTER SPOOLER NON EMPTY");
  // A printer that is not there cannot be checked: the same answer, nothing spooled.
  EXPECT_EQ(PrintTicket("No Such Printer", {}).outcome, TicketOutcome::kSpoolerNotEmpty);
}

}  // namespace
}  // namespace k72::cutterdemo
