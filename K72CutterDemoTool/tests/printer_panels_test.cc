// What the status and job panels show for given status words and job bits, and the estimate
// line of an automatic run.
#include "printer_panels.h"

#include <gtest/gtest.h>

#include <K72SDK.h>

#include "ticket_estimate.h"

namespace k72::cutterdemo {
namespace {

// A status word from its four bytes, byte 0 lowest.
constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  // b0 to b2 are promoted to int before shifting. b3 is widened to uint32_t first, so a top byte
  // of 0x80 or more cannot shift into the sign bit of an int. Example: Word(0xC4, 0x1F, 0x25,
  // 0x0A) is 0x0A251FC4.
  return b0 | b1 << 8 | b2 << 16 | static_cast<uint32_t>(b3) << 24;
}

// Each case puts the temperature in byte 2 of a word whose byte 0 is 0x80, with age 0. Byte 0x56
// is 86, and 86 - 128 is -42. Fahrenheit is C × 9 / 5 + 32, so 37 gives 98.6, shown as "098".
TEST(StatusPanel, TemperatureInCelsiusAndFahrenheit) {
  const struct {
    uint8_t byte2;  // as the printer sends it: 7-bit two's complement
    const char *celsius;
    const char *fahrenheit;
  } kCases[] = {
      {70, "070", "158"},
      {37, "037", "098"},
      {0, "000", "032"},
      {0x56, "-042", "-043"},  // -42 °C = -43.6 °F, cut toward zero
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.celsius);
    const StatusPanel panel = StatusPanelFor(Word(0x80, 0x00, c.byte2, 0x00), 0);
    ASSERT_TRUE(panel.present);
    EXPECT_EQ(panel.celsius, c.celsius);
    EXPECT_EQ(panel.fahrenheit, c.fahrenheit);
  }
}

// Ages up to 10000 ms count as fresh and 10001 does not, so the limit is inclusive. An age of
// 0xFFFFFFFF stands for a status never stored. A word with bit 7 of byte 0 clear (0x7F) counts as
// powered off.
TEST(StatusPanel, FreshPoweredStatusShowsFlagsAndBytesElseNothing) {
  const struct {
    const char *name;
    uint32_t word;
    uint32_t age;
    bool present;
    const char *hex;
  } kCases[] = {
      {"fresh, power on", Word(0xC4, 0x1F, 0x25, 0x0A), 0, true, "[C4][1F][25][0A]"},
      {"just 10 s old", Word(0x80, 0x00, 0x19, 0x00), 10000, true, "[80][00][19][00]"},
      {"older than 10 s", Word(0x80, 0x00, 0x19, 0x00), 10001, false, "[??][??][??][??]"},
      {"never stored", Word(0x80, 0x00, 0x19, 0x00), 0xFFFFFFFFu, false, "[??][??][??][??]"},
      {"power off", Word(0x7F, 0x00, 0x19, 0x00), 0, false, "[??][??][??][??]"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    const StatusPanel panel = StatusPanelFor(c.word, c.age);
    EXPECT_EQ(panel.present, c.present);
    EXPECT_EQ(panel.hex, c.hex);
    // An absent panel must blank both temperatures and clear every flag rather than show values
    // from the word.
    if (!c.present) {
      EXPECT_EQ(panel.celsius, "-");
      EXPECT_EQ(panel.fahrenheit, "-");
      EXPECT_EQ(panel.flags, (std::array<bool, 8>{}));
    }
  }
  // C4: power on, out of paper, temperature alert; nothing else.
  const StatusPanel panel = StatusPanelFor(Word(0xC4, 0, 0x25, 0), 0);
  // Flag index n is bit n of byte 0. 0xC4 is binary 11000100, so indexes 2, 6 and 7 are true.
  EXPECT_EQ(panel.flags,
            (std::array<bool, 8>{false, false, true, false, false, false, true, true}));
}

// The cases use one bit per stage: 0x01 spooling, 0x02 spooled, 0x04 printing, 0x08 printed, 0x10
// confirmed. Either 0x04 or 0x08 sets the printed check; 0x08 turns the PRINTING text into "has
// been printed".
TEST(JobPanel, BitsBecomeTextsAndChecks) {
  const struct {
    uint32_t bits;
    bool spooled;
    const char *spooler;
    bool printed;
    const char *printer;
    bool confirmed;
  } kCases[] = {
      {0x00, false, "Print job is to be spooled", false, "Print job is to be printed", false},
      {0x01, true, "...... SPOOLING ......", false, "Print job is to be printed", false},
      {0x02, true, "Print job has been spooled", false, "Print job is to be printed", false},
      {0x06, true, "Print job has been spooled", true, "...... PRINTING ......", false},
      {0x0A, true, "Print job has been spooled", true, "Print job has been printed", false},
      {0x1A, true, "Print job has been spooled", true, "Print job has been printed", true},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.bits);
    // The job number is shown with two digits, so 7 becomes "07".
    const JobPanel panel = JobPanelFor(7, c.bits);
    EXPECT_TRUE(panel.known);
    EXPECT_EQ(panel.number, "07");
    EXPECT_EQ(panel.spooled, c.spooled);
    EXPECT_EQ(panel.spooler, c.spooler);
    EXPECT_EQ(panel.printed, c.printed);
    EXPECT_EQ(panel.printer, c.printer);
    EXPECT_EQ(panel.confirmed, c.confirmed);
  }
  // K72_JOB_NONE gives an unknown panel whose number is "-".
  const JobPanel none = JobPanelFor(K72_JOB_NONE, 0);
  EXPECT_FALSE(none.known);
  EXPECT_EQ(none.number, "-");
}

// The text names ticket + 1 as printing and remaining - 1 as still to print, and the time is
// remaining × interval ms. For example 1000 × 2000 ms is 2000 s, shown as 00:33:20. The last case
// is 3.6e11 ms, or 100000 hours, so the hours field grows past two digits.
TEST(EstimateText, CountsTheRestOfTheRunAtTheInterval) {
  const struct {
    uint32_t ticket, remaining, interval;
    const char *text;
  } kCases[] = {
      {1, 3, 2000, "PRINTING TICKET 2\n2 TICKETS TO PRINT\nESTIMATED TIME TO GO 00:00:06"},
      // An interval of 0 counts 1 ms a ticket.
      {9, 5000, 0, "PRINTING TICKET 10\n4999 TICKETS TO PRINT\nESTIMATED TIME TO GO 00:00:05"},
      {0, 1000, 2000, "PRINTING TICKET 1\n999 TICKETS TO PRINT\nESTIMATED TIME TO GO 00:33:20"},
      // remaining × interval beyond 32 bits still gives the real time.
      {0, 100000, 3600000,
       "PRINTING TICKET 1\n99999 TICKETS TO PRINT\nESTIMATED TIME TO GO 100000:00:00"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EstimateText(c.ticket, c.remaining, c.interval), c.text);
  }
}

}  // namespace
}  // namespace k72::cutterdemo
