// The keypad table: both num lock states reach the same action, the void keys are taken, and
// keys outside the table are left to others.
#include "exhibition_keys.h"

#include <gtest/gtest.h>

namespace k72::exhibition {
namespace {

TEST(ExhibitionKeysTest, NumLockOnAndOffGiveTheSameAction) {
  struct Case {
    int num_lock_on;
    int num_lock_off;
    PadAction action;
  };
  constexpr Case kCases[] = {
      {104, 38, PadAction::kClearQueue},  {103, 36, PadAction::kSpeedUp},
      {105, 33, PadAction::kDensityUp},   {100, 37, PadAction::kSpeedDown},
      {102, 39, PadAction::kDensityDown}, {97, 35, PadAction::kTicket1},
      {98, 40, PadAction::kTicket2},      {99, 34, PadAction::kTicket3},
      {110, 46, PadAction::kNone},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.num_lock_on);
    EXPECT_EQ(ActionForKey(c.num_lock_on), c.action);
    EXPECT_EQ(ActionForKey(c.num_lock_off), c.action);
  }
}

TEST(ExhibitionKeysTest, KeysOutsideTheTableAreNotTaken) {
  constexpr int kOthers[] = {0, 12, 27, 48, 55, 65, 112, 145, 255};
  for (int key : kOthers) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(ActionForKey(key).has_value());
  }
  // The keys whose action lies only on one code.
  EXPECT_EQ(ActionForKey(111), PadAction::kSelectPrinter1);
  EXPECT_EQ(ActionForKey(106), PadAction::kSelectPrinter2);
  EXPECT_EQ(ActionForKey(8), PadAction::kReset);
  EXPECT_EQ(ActionForKey(109), PadAction::kPaperBackward);
  EXPECT_EQ(ActionForKey(17), PadAction::kPaperForward);
  EXPECT_EQ(ActionForKey(13), PadAction::kFormFeed);
  EXPECT_EQ(ActionForKey(144), PadAction::kNone);
}

}  // namespace
}  // namespace k72::exhibition
