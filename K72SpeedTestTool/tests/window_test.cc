// The window's behaviour with a plain view: what it selects from the stored settings, what it
// reads back and stores, the connection rule.
#include <gtest/gtest.h>

#include "K72Platform/profile.h"
#include "fake_view.h"
#include "speed_test_window.h"
#include "temp_machine.h"
#include "test_printers.h"

namespace k72::speedtest {
namespace {

using testing::FakeView;

// Three printers are registered, but the third has another driver, so the window's list should
// hold only the two K-72 ones.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AddTestPrinter({.name = "K-72 Receipt", .port = "K72PORT1"}));
    ASSERT_TRUE(AddTestPrinter({.name = "K-72 Bar", .port = "K72PORT2"}));
    ASSERT_TRUE(AddTestPrinter({.name = "Office",
                                .port = "LPT1",
                                .driver = "Other Driver",
                                .monitor = k72::platform::kLocalPortMonitorName}));
  }
  void Store(const std::vector<uint8_t> &value) {
    ASSERT_TRUE(platform::WriteProfileBinary(profile_, kSettingsSection, kSettingsKey, value));
  }
  std::optional<std::vector<uint8_t>> Stored() {
    return platform::GetProfileBinary(profile_, kSettingsSection, kSettingsKey);
  }

  // Members are built in declaration order: profile_ needs machine_'s root and window_ keeps
  // view_, so this order must stay.
  TempMachine machine_;
  std::filesystem::path profile_ = machine_.root() / "K72SpeedTestTool.ini";
  FakeView view_;
  SpeedTestWindow window_{view_, profile_};
};

// Printer names match without regard to case; stored 165 and 1200 select the next choices up, 170
// and 1500, and settings() reads those back from the lists.
TEST_F(WindowTest, StoredValuesBetweenChoicesSelectTheirNeighbours) {
  Store(EncodeSettingsRecord({"k-72 BAR", 165, 1200, 2}));
  window_.Initialise();
  EXPECT_TRUE(view_.notes.empty());
  EXPECT_EQ(view_.lists[kPrinterList].items.size(), 2u) << "K-72 printers only";
  EXPECT_EQ(view_.SelectedText(kPrinterList), "K-72 Bar");
  EXPECT_EQ(view_.SelectedText(kSpeedList), "170 MM/SEC ");
  EXPECT_EQ(view_.SelectedText(kLengthList), "1500 CM ");
  EXPECT_EQ(view_.lists[kTicketTypeList].items,
            (std::vector<std::string>{"STANDARD", "TYPICAL", "FULL"}));
  EXPECT_EQ(view_.SelectedRow(kTicketTypeList), 2);
  EXPECT_EQ(window_.settings(), (SpeedTestSettings{"K-72 Bar", 170, 1500, 2}));
}

// Values beyond the last choice and ticket type 7 leave their lists unselected, and reading an
// unselected list yields the defaults 160, 500 and 0.
TEST_F(WindowTest, UnlistedOrUnknownValuesFallBackToTheDefaults) {
  // Beyond the last choice and an unknown type leave no selection; reading gives the defaults.
  // An unknown printer selects the first one.
  Store(EncodeSettingsRecord({"Gone", 900, 200000, 7}));
  window_.Initialise();
  EXPECT_EQ(view_.SelectedRow(kPrinterList), 0);
  EXPECT_EQ(view_.SelectedRow(kSpeedList), -1);
  EXPECT_EQ(view_.SelectedRow(kLengthList), -1);
  EXPECT_EQ(view_.SelectedRow(kTicketTypeList), -1);
  EXPECT_EQ(window_.settings().speed, 160);
  EXPECT_EQ(window_.settings().length, 500);
  EXPECT_EQ(window_.settings().ticket_type, 0);
  EXPECT_EQ(window_.settings().printer, view_.lists[kPrinterList].items[0]);
}

// A 215-byte record is reported in a note and ignored, and Initialise leaves it stored as it is;
// only OnDestroy overwrites it with a full 216-byte record of the current choices.
TEST_F(WindowTest, ARecordOfTheWrongLengthIsNotedAndReplacedOnlyByAWholeOne) {
  std::vector<uint8_t> short_record = EncodeSettingsRecord({"K-72 Bar", 240, 1000, 1});
  short_record.pop_back();
  Store(short_record);
  window_.Initialise();
  ASSERT_EQ(view_.notes.size(), 1u);
  EXPECT_NE(view_.notes[0].find("215 bytes long, not 216"), std::string::npos) << view_.notes[0];
  EXPECT_EQ(view_.SelectedText(kSpeedList), "160 MM/SEC ");
  EXPECT_EQ(view_.SelectedText(kLengthList), "500 CM ");
  EXPECT_EQ(Stored(), short_record) << "reading changes nothing";
  window_.OnDestroy();
  EXPECT_EQ(Stored(), EncodeSettingsRecord(window_.settings()));
  EXPECT_EQ(Stored()->size(), 216u);
}

// Row 21 is the last speed, 240, and length row 0 is 100 cm. The run callback reads the profile
// while the run is going, which shows the choices were stored before the run began.
TEST_F(WindowTest, StartStoresTheChoicesBeforeTheRunAndHandsThemOver) {
  window_.Initialise();
  view_.SelectRow(kPrinterList, view_.FindExact(kPrinterList, "K-72 Receipt"));
  view_.SelectRow(kSpeedList, 21);
  window_.OnSelectionChanged();
  view_.SelectRow(kLengthList, 0);
  view_.SelectRow(kTicketTypeList, 1);
  std::optional<std::vector<uint8_t>> stored_at_run;
  view_.run = [&](const std::string &, SpeedTestParameters &) {
    stored_at_run = Stored();
    return 1;
  };
  EXPECT_TRUE(window_.OnStart());
  ASSERT_EQ(view_.runs.size(), 1u);
  EXPECT_EQ(view_.runs[0].printer, "K-72 Receipt");
  EXPECT_EQ(view_.runs[0].parameters.speed, 240);
  EXPECT_EQ(view_.runs[0].parameters.length, 100);
  EXPECT_EQ(view_.runs[0].parameters.ticket_type, 1);
  EXPECT_EQ(stored_at_run, EncodeSettingsRecord({"K-72 Receipt", 240, 100, 1}));
  // Any result but 1 is no success.
  view_.run = [](const std::string &, SpeedTestParameters &) { return 2; };
  EXPECT_FALSE(window_.OnStart());
}

// With no K-72 printer the list stays empty and the printer name is empty, and a timer tick must
// still show the connection as down.
TEST(WindowWithoutPrintersTest, LeavesTheListEmptyAndShowsDisconnected) {
  TempMachine empty;
  FakeView view;
  SpeedTestWindow window(view, empty.root() / "K72SpeedTestTool.ini");
  window.Initialise();
  EXPECT_EQ(view.SelectedRow(kPrinterList), -1);
  EXPECT_EQ(window.settings().printer, "");
  window.OnTimer();
  EXPECT_TRUE(view.connection_shown);
  EXPECT_FALSE(view.connected);
}

// Connected only with the power bit 0x80 set and a status at most 10000 ms old; 0xFFFFFFFF is the
// age of a status never written. 0xC0 adds paper out and still counts as connected.
TEST(ConnectionTest, ARecentStatusWithThePowerBitCounts) {
  struct Case {
    uint32_t status;
    uint32_t age_ms;
    bool connected;
  };
  constexpr Case kCases[] = {
      {0x00190080, 0, true},           {0x00190080, 10000, true}, {0x00190080, 10001, false},
      {0x00190080, 0xFFFFFFFF, false}, {0x00190000, 0, false},    {0x80000000, 0, false},
      {0x000000C0, 50, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.status << " age " << std::dec << c.age_ms);
    EXPECT_EQ(IsConnectedStatus(c.status, c.age_ms), c.connected);
  }
}

}  // namespace
}  // namespace k72::speedtest
