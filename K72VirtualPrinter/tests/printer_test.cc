#include "printer.h"

#include <gtest/gtest.h>

#include "K72TB.h"
#include "test_support.h"

namespace k72::vprinter {
namespace {

using testing::FromHex;
using testing::MemoryPrinter;
using testing::ToHex;

TEST(PrinterTest, StatusAnswersFollowTheConditions) {
  struct Case {
    const char *name;
    void (*set)(PrinterState &);
    const char *status;  // the four bytes answered to 1D 61 02 and 1D 61 16
  };
  const Case cases[] = {
      {"ready", [](PrinterState &) {}, "80001900"},
      {"paper out", [](PrinterState &s) { s.conditions.paper_out = true; }, "C0001900"},
      {"paper low", [](PrinterState &s) { s.conditions.paper_low = true; }, "A0001900"},
      {"jam", [](PrinterState &s) { s.conditions.jam = true; }, "90001900"},
      {"incomplete", [](PrinterState &s) { s.conditions.incomplete = true; }, "88001900"},
      {"forced alert", [](PrinterState &s) { s.conditions.temperature_alert = true; }, "84001900"},
      {"hot head", [](PrinterState &s) { s.conditions.temperature = 60; }, "84003C00"},
      {"presenting", [](PrinterState &s) { s.conditions.presenting = true; }, "82001900"},
      {"fatal", [](PrinterState &s) { s.conditions.fatal_error = true; }, "81001900"},
      {"power off", [](PrinterState &s) { s.conditions.power_on = false; }, "00001900"},
      {"cover open", [](PrinterState &s) { s.conditions.cover_open = true; }, "80801900"},
      {"tickets modulo 32", [](PrinterState &s) { s.tickets_cut = 35; }, "80031900"},
      {"cold head", [](PrinterState &s) { s.conditions.temperature = -5; }, "80007B00"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MemoryPrinter p;
    c.set(p.printer.state());
    EXPECT_EQ(ToHex(p.Send("1D 61 02")), c.status);
    EXPECT_EQ(ToHex(p.Send("1D 61 16")), c.status);
  }
}

// Byte 2 is read back by the toolbox's own status decoding as the temperature set.
TEST(PrinterTest, TemperatureRoundTripsThroughTheToolboxDecoding) {
  for (const int celsius : {-42, -1, 0, 25, 85}) {
    MemoryPrinter p;
    p.printer.state().conditions.temperature = celsius;
    const auto status = p.Send("1D 61 02");
    ASSERT_EQ(status.size(), 4u);
    int32_t decoded = 0;
    ASSERT_EQ(K72Tb_LcGetStatusInfo(status.data(), 4, nullptr, &decoded, nullptr, nullptr), 1);
    EXPECT_EQ(decoded, celsius);
  }
  EXPECT_EQ(EncodeTemperature(200), 85);
  EXPECT_EQ(EncodeTemperature(-100), 0x56);
}

TEST(PrinterTest, FirmwareTextEndsWithNul) {
  MemoryPrinter p(2010);
  EXPECT_EQ(p.Send("1D 61 01"), FromHex("56 32 2E 30 31 00"));  // "V2.01"
  EXPECT_TRUE(p.Send("1D 61 99").empty());
  EXPECT_NE(p.LastLine().find("answer=none reason=unknown-request"), std::string::npos);
}

TEST(PrinterTest, MuteAnswersNothing) {
  MemoryPrinter p;
  p.printer.state().conditions.mute = true;
  EXPECT_TRUE(p.Send("1D 61 16 1D 61 01").empty());
}

TEST(PrinterTest, BlockedPrintingLosesCommandsAndMarksThePrintoutIncomplete) {
  MemoryPrinter p;
  testing::Collector printed;
  p.printer.AddObserver(&printed);
  p.printer.state().conditions.paper_out = true;
  const testing::Bytes ticket = FromHex("41 42 00 0A 1B CD 04 E8 00 01 01 FF");
  p.Send(ticket);
  EXPECT_TRUE(printed.commands.empty());
  EXPECT_NE(p.LastLine().find("not-printed=paper-out"), std::string::npos);
  EXPECT_EQ(ToHex(p.Send("1D 61 02")), "C8001900");

  // Paper back in: the next ticket prints, its cut counts and clears the incomplete mark.
  p.printer.state().conditions.paper_out = false;
  p.Send(ticket);
  // The status request before is passed on too; nothing of the lost ticket is.
  EXPECT_EQ(printed.Kinds(),
            (std::vector<CommandKind>{CommandKind::kStatusRequest, CommandKind::kText,
                                      CommandKind::kLineFeed, CommandKind::kCutterCommand}));
  EXPECT_EQ(ToHex(p.Send("1D 61 02")), "80011900");
}

// A printout carried out whole clears the mark without a cut, at the status request that ends
// it; one that lost a command keeps it, also across a cut.
TEST(PrinterTest, AWholePrintoutClearsIncompleteWithOrWithoutACut) {
  MemoryPrinter p;
  const testing::Bytes uncut = FromHex("41 42 00 0A");
  p.printer.state().conditions.cover_open = true;
  p.Send(uncut);
  EXPECT_EQ(ToHex(p.Send("1D 61 02")), "88801900");  // incomplete, cover open
  p.printer.state().conditions.cover_open = false;
  EXPECT_EQ(ToHex(p.Send("1D 61 02")), "88001900");  // nothing printed since: still marked
  p.Send(uncut);
  EXPECT_EQ(ToHex(p.Send("1D 61 02")), "80001900");

  p.Send("41 00");
  p.printer.state().conditions.paper_out = true;
  p.Send("42 00");
  p.printer.state().conditions.paper_out = false;
  p.Send("0A 1B CD 04 E8 00 01 01 FF");  // the rest prints and is cut: the printout lost a line
  EXPECT_EQ(ToHex(p.Send("1D 61 02")), "88011900");
}

TEST(PrinterTest, PowerOffIgnoresEverythingButStatus) {
  MemoryPrinter p;
  p.printer.state().conditions.power_on = false;
  p.Send("1B CD 01 F6 19");
  EXPECT_NE(p.LastLine().find("ignored=power-off"), std::string::npos);
  EXPECT_FALSE(p.printer.upload().active());
  EXPECT_EQ(ToHex(p.Send("1D 61 16")), "00001900");
}

// With a paper speed set, each command waits for the paper movement of the one before it; the
// automatic status request alone is answered at once.
TEST(PrinterTest, PrintSpeedDelaysAnswersInOrderButNotTheAutomaticStatus) {
  MemoryPrinter p;
  VirtualPrinter::Clock::time_point now{};
  p.printer.SetClock([&] { return now; });
  p.printer.SetSpeed(100);  // 800 rows a second
  // 1B 4A C8: 200 rows = 250 ms; then the in-order status request.
  EXPECT_TRUE(p.Send("1B 4A C8 1D 61 02").empty());
  EXPECT_TRUE(p.printer.Busy());
  EXPECT_EQ(ToHex(p.Send("1D 61 16")), "80401900");  // busy, answered at once
  ASSERT_TRUE(p.printer.NextDue().has_value());
  EXPECT_EQ(*p.printer.NextDue() - now, std::chrono::milliseconds(250));

  now += std::chrono::milliseconds(249);
  EXPECT_TRUE(p.Send(testing::Bytes{}).empty());
  now += std::chrono::milliseconds(1);
  EXPECT_EQ(ToHex(p.Send(testing::Bytes{})), "80001900");
  EXPECT_FALSE(p.printer.Busy());
  EXPECT_EQ(p.printer.QueuedBytes(), 0u);
}

// Waking up late for a waiting command does not slow the paper: the next movement starts where
// the last one stopped, so 3 feeds of 200 rows take 750 ms however late each wake-up comes.
TEST(PrinterTest, LateWakeUpsDoNotSlowThePaper) {
  MemoryPrinter p;
  VirtualPrinter::Clock::time_point now{};
  p.printer.SetClock([&] { return now; });
  p.printer.SetSpeed(100);  // 800 rows a second
  p.Send("1B 4A C8 1B 4A C8 1B 4A C8 1D 61 02");
  for (int wake = 0; wake < 2; ++wake) {
    now = *p.printer.NextDue() + std::chrono::milliseconds(7);
    EXPECT_TRUE(p.Send(testing::Bytes{}).empty());
  }
  EXPECT_EQ(p.printer.NextDue()->time_since_epoch(), std::chrono::milliseconds(750));
}

TEST(PrinterTest, AnswersForAHostThatLeftAreNotSent) {
  MemoryPrinter p;
  VirtualPrinter::Clock::time_point now{};
  p.printer.SetClock([&] { return now; });
  p.printer.SetSpeed(10);
  p.Send("1B 4A 50 1D 61 02");
  p.printer.NewLine();
  now += std::chrono::seconds(5);
  EXPECT_TRUE(p.Send(testing::Bytes{}).empty());
  EXPECT_NE(p.LastLine().find("answer=dropped reason=host-gone"), std::string::npos);
}

TEST(PrinterTest, UnknownBytesAreJournaledAndSkipped) {
  MemoryPrinter p;
  EXPECT_EQ(ToHex(p.Send("07 1B 99 1D 61 16")), "80001900");
  const auto lines = p.journal.Lines(1);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("Unknown len=1 hex=07 ignored=not-understood"), std::string::npos);
  EXPECT_NE(lines[1].find("Unknown len=2 hex=1B99"), std::string::npos);
}

}  // namespace
}  // namespace k72::vprinter
