/*
 * Tests the spooler queue queries and the printer properties text. The properties are the stored
 * 872-byte "K72-SETTINGS" record written as 1744 upper-case hex digits, followed by the record's
 * CRC as four digits and a NUL: 1749 characters in all. Get fills a buffer of exactly that size.
 * Set rejects a bad size or text, bad digits, a missing NUL, a wrong CRC and a printer that is not
 * a K-72, each with its own negative result; a text copied from one printer is accepted by
 * another.
 */
#include <string>
#include <vector>

#include "K72TB.h"
#include "sdk_test_machine.h"

namespace k72::sdk::testing {
namespace {

class Queue : public SdkMachine {
 protected:
  void SetUp() override {
    SdkMachine::SetUp();
    AddPrinter("Till");
  }
  // Prints one non-empty document with the plain print, leaving one job waiting in the queue.
  void PrintOne() {
    DocumentHandle document = K72Sdk_DmStartDocument("Till", nullptr);
    ASSERT_NE(document, nullptr);
    K72Sdk_DcAddText(document, "x");
    EXPECT_NE(K72Sdk_DmPrintDocument2(document), 0);
    K72Sdk_DmEndDocument(document);
  }
};

TEST_F(Queue, CountsAndPurges) {
  EXPECT_EQ(K72Sdk_PmIsSpoolerEmpty("Till"), 1);
  EXPECT_EQ(K72Sdk_PmGetSpoolerJobCount("Till"), 0);
  for (int i = 0; i < 3; ++i) PrintOne();
  EXPECT_EQ(K72Sdk_PmIsSpoolerEmpty("Till"), 0);
  EXPECT_EQ(K72Sdk_PmGetSpoolerJobCount("Till"), 3);
  // Clearing returns 1 and removes all waiting jobs.
  EXPECT_EQ(K72Sdk_PmClearSpooler("Till"), 1);
  EXPECT_EQ(K72Sdk_PmIsSpoolerEmpty("Till"), 1);
  EXPECT_EQ(K72Sdk_PmGetSpoolerJobCount("Till"), 0);
}

using Properties = Queue;

std::string GetProperties(const char *printer) {
  // Filled with 'z' so any character the get call leaves unwritten stands out.
  std::string text(K72_PROPERTIES_SIZE, 'z');
  EXPECT_EQ(K72Sdk_PmGetProperties(printer, text.data(), K72_PROPERTIES_SIZE), K72_PROPERTIES_SIZE);
  return text;
}

TEST_F(Properties, DefaultsAsTextWithTheirCrc) {
  // A null buffer with size 0 asks for the size needed, 1749.
  EXPECT_EQ(K72Sdk_PmGetProperties("Till", nullptr, 0), 1749);
  const std::string text = GetProperties("Till");
  // 872 is 0x0368, so the first four bytes are written as "68030000".
  EXPECT_EQ(text.substr(0, 10), "6803000006");  // size 872 little-endian, version 6
  EXPECT_EQ(text[1748], '\0');
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), 1748u);
  // The CRC of the record, low byte first, computed here on the decoded bytes.
  std::vector<uint8_t> record(872);
  for (size_t i = 0; i < 872; ++i)
    record[i] = static_cast<uint8_t>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
  // The CRC is computed with a seed of 0 over the whole record, starting at offset 0.
  const uint16_t crc = K72Tb_CsmCalcCrc16Bit(0, record.data(), 0, 872);
  char expected[5];
  // Low byte first, so a CRC of 0x1234 would read "3412".
  std::snprintf(expected, sizeof expected, "%02X%02X", crc & 0xFF, crc >> 8);
  EXPECT_EQ(text.substr(1744, 4), expected);
  EXPECT_EQ(record, DefaultSettingsRecord());
}

TEST_F(Properties, CopiedToAnotherPrinterReadBackIdentical) {
  AddPrinter("Till 2");
  std::vector<uint8_t> record = DefaultSettingsRecord();
  // Two bytes are changed so the record differs from the defaults, and the round trip must carry
  // them across.
  record[28] = 1;
  record[870] = 2;
  StoreRecord("Till", "K72-SETTINGS", record);
  const std::string text = GetProperties("Till");
  // Setting the copied text on the second printer returns 0 and stores the identical record there.
  EXPECT_EQ(K72Sdk_PmSetProperties("Till 2", text.c_str(), K72_PROPERTIES_SIZE), 0);
  EXPECT_EQ(GetProperties("Till 2"), text);
  EXPECT_EQ(StoredRecord("Till 2", "K72-SETTINGS"), record);
}

TEST_F(Properties, SetChecksInTheirOrder) {
  const std::string good = GetProperties("Till");
  auto with = [&](size_t position, char c) {
    std::string text = good;
    text[position] = c;
    return text;
  };
  std::string lower = good;  // the defaults hold the digits A to F (for example 0x68 of 872)
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Changes one record digit while keeping it a valid hex digit, so only the CRC check can reject
  // it.
  const std::string changed_digit = with(20, good[20] == '0' ? '1' : '0');
  // A non-digit at position 5 together with no NUL: getting -2 shows the digits are checked before
  // the terminator.
  const std::string bad_digit_no_nul = with(1748, 'X').replace(5, 1, "g");
  const std::string no_nul = with(1748, 'A');
  struct Case {
    const char *what;
    const char *printer;
    const char *text;
    int32_t size;
    int expected;
  };
  // Results: -1 for a wrong size or null text, -2 for anything but upper-case hex digits, -3
  // without the NUL, -4 for a CRC mismatch, -5 for a missing or non-K-72 printer.
  const Case cases[] = {
      {"good", "Till", good.c_str(), 1749, 0},
      {"size 1748", "Till", good.c_str(), 1748, -1},
      {"size 1750", "Till", good.c_str(), 1750, -1},
      {"null text", "Till", nullptr, 1749, -1},
      {"lower-case digits", "Till", lower.c_str(), 1749, -2},
      {"not a digit and no NUL: the digits first", "Till", bad_digit_no_nul.c_str(), 1749, -2},
      {"no NUL", "Till", no_nul.c_str(), 1749, -3},
      {"a changed digit", "Till", changed_digit.c_str(), 1749, -4},
      {"not a K-72 printer", "Nobody", good.c_str(), 1749, -5},
      {"no printer name", nullptr, good.c_str(), 1749, -5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(K72Sdk_PmSetProperties(c.printer, c.text, c.size), c.expected);
  }
  char buffer[1750];
  // Get also requires exactly 1749 bytes; one fewer or one more gives -1.
  EXPECT_EQ(K72Sdk_PmGetProperties("Till", buffer, 1748), -1);
  EXPECT_EQ(K72Sdk_PmGetProperties("Till", buffer, 1750), -1);
}

}  // namespace
}  // namespace k72::sdk::testing
