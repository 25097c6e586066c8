// The stored settings record and the choices the window lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "K72Platform/profile.h"
#include "speed_test_settings.h"

namespace k72::speedtest {
namespace {

// Each test gets a fresh directory under the system temp path, so profile writes from one test
// never reach another's file.
class ProfileFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters inside this buffer, so the folder's name is read from
    // pattern after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "k72-st-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    profile_ = folder_ / "K72SpeedTestTool.ini";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  std::filesystem::path profile_;
};

// Name as zero-terminated text from byte 0, then at byte 204 speed, length and ticket type as
// 32-bit little-endian numbers: 204 + 12 = 216 bytes. Length 1500 is 0x05DC, so it appears as DC
// 05 00 00.
TEST(SettingsRecordTest, HoldsNameAndThreeLittleEndianNumbersIn216Bytes) {
  const SpeedTestSettings settings{"K-72 Bar", 170, 1500, 2};
  const std::vector<uint8_t> record = EncodeSettingsRecord(settings);
  ASSERT_EQ(record.size(), 216u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(record.data())), "K-72 Bar");
  EXPECT_EQ(record[8], 0);
  const std::vector<uint8_t> numbers(record.begin() + 204, record.end());
  EXPECT_EQ(numbers, (std::vector<uint8_t>{170, 0, 0, 0, 0xDC, 0x05, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(DecodeSettingsRecord(record), settings);
}

// 203 characters is the longest name that still leaves byte 203, the last before the numbers, as
// the terminating zero.
TEST(SettingsRecordTest, ALongPrinterNameIsCutTo203Bytes) {
  const SpeedTestSettings settings{std::string(300, 'P'), 30, 100, 1};
  const std::vector<uint8_t> record = EncodeSettingsRecord(settings);
  EXPECT_EQ(record[202], 'P');
  EXPECT_EQ(record[203], 0);
  EXPECT_EQ(DecodeSettingsRecord(record)->printer, std::string(203, 'P'));
}

TEST_F(ProfileFile, StoredSettingsComeBack) {
  const SpeedTestSettings settings{"K-72 Receipt", 240, 100000, 1};
  ASSERT_TRUE(StoreSettings(profile_, settings));
  EXPECT_EQ(LoadSettings(profile_), settings);
}

// Cut or padded with 0x11 to any length but 216, even a double record of 432, the value must be
// refused as a whole and not partly read.
TEST_F(ProfileFile, AStoredValueOfAnyOtherLengthLeavesTheDefaults) {
  constexpr size_t kLengths[] = {0, 1, 215, 217, 432};
  for (const size_t length : kLengths) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> value = EncodeSettingsRecord({"K-72 Bar", 240, 1000, 2});
    value.resize(length, 0x11);
    ASSERT_TRUE(platform::WriteProfileBinary(profile_, "SpeedToolData", "Block-00", value));
    EXPECT_EQ(LoadSettings(profile_), SpeedTestSettings{});
  }
  // Hex text that is no binary value, and no value at all.
  ASSERT_TRUE(platform::WriteProfileString(profile_, "SpeedToolData", "Block-00", "ABC"));
  EXPECT_EQ(LoadSettings(profile_), SpeedTestSettings{});
  // A profile that does not exist gives the defaults spelled out: no printer, 160 mm/s, 500 cm,
  // ticket type 0.
  EXPECT_EQ(LoadSettings(folder_ / "missing.ini"), (SpeedTestSettings{"", 160, 500, 0}));
}

// Rows 9/10 and 27/28 are where the length list's step grows. Speed texts are zero-padded to three
// digits, length texts are not; both end in a space.
TEST(ChoicesTest, ListsAndTexts) {
  ASSERT_EQ(SpeedChoices().size(), 22u);
  EXPECT_EQ(SpeedChoices().front(), 30);
  EXPECT_EQ(SpeedChoices().back(), 240);
  ASSERT_EQ(LengthChoices().size(), 46u);
  EXPECT_EQ(LengthChoices()[9], 1000);
  EXPECT_EQ(LengthChoices()[10], 1500);
  EXPECT_EQ(LengthChoices()[27], 10000);
  EXPECT_EQ(LengthChoices()[28], 15000);
  EXPECT_EQ(LengthChoices().back(), 100000);
  EXPECT_EQ(SpeedItemText(60), "060 MM/SEC ");
  EXPECT_EQ(LengthItemText(1500), "1500 CM ");
}

// Expected rule: the first row whose choice is not below the stored value, -1 when every choice is
// smaller. Speed 165 gets row 14 (170) since row 13 is 160; anything up to 30 gets row 0.
TEST(ChoicesTest, AStoredValueSelectsTheFirstChoiceNotBelowIt) {
  struct Case {
    const std::vector<int32_t> &choices;
    int32_t stored;
    int row;
  };
  const Case kCases[] = {
      {SpeedChoices(), 165, 14},    {SpeedChoices(), 170, 14},     {SpeedChoices(), 171, 15},
      {SpeedChoices(), 160, 13},    {SpeedChoices(), 0, 0},        {SpeedChoices(), 240, 21},
      {SpeedChoices(), 241, -1},    {LengthChoices(), 1200, 10},   {LengthChoices(), 1000, 9},
      {LengthChoices(), 10001, 28}, {LengthChoices(), 100000, 45}, {LengthChoices(), 100001, -1},
      {LengthChoices(), -5, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(SelectionFor(c.choices, c.stored), c.row);
    if (c.row >= 0) {
      EXPECT_GE(c.choices[c.row], c.stored);
    }
  }
}

TEST(ChoicesTest, TheNumberAtTheStartOfAListText) {
  EXPECT_EQ(LeadingNumber("170 MM/SEC ", 160), 170);
  EXPECT_EQ(LeadingNumber("100000 CM ", 500), 100000);
  EXPECT_EQ(LeadingNumber("CM", 500), 500);
  EXPECT_EQ(LeadingNumber("", 160), 160);
  // Text without leading digits gives the fallback; a number too big for 32 bits is held at the
  // int32 maximum.
  EXPECT_EQ(LeadingNumber("99999999999", 0), 0x7FFFFFFF);
}

}  // namespace
}  // namespace k72::speedtest
