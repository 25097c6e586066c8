#include <gtest/gtest.h>

#include "K72Platform/tick.h"
#include "K72TB.h"

namespace {

class Timers : public ::testing::Test {
 protected:
  void TearDown() override { k72::platform::SetTickShiftForTesting(0); }
  // Moves the tick count so that it reads about `value` now.
  void SetTickNear(uint32_t value) {
    k72::platform::SetTickShiftForTesting(0);
    k72::platform::SetTickShiftForTesting(value - k72::platform::TickCount());
  }
};

TEST_F(Timers, AgeOfTheCurrentStampIsZeroAndGrows) {
  SetTickNear(1000);
  uint32_t stamp = K72Tb_LtTimGetStampMs();
  EXPECT_LE(K72Tb_LtTimGetAgeMs(stamp), 2u);
  k72::platform::SleepMs(25);
  EXPECT_GE(K72Tb_LtTimGetAgeMs(stamp), 25u);
}

TEST_F(Timers, AgeAcrossTheWrapIsOneLessThanTheModularDifference) {
  // The stamp FFFFFFF0 seen when the count has wrapped to 5 is 20 ms old (not 21).
  SetTickNear(5);
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint32_t before = K72Tb_LtTimGetStampMs();
    uint32_t age = K72Tb_LtTimGetAgeMs(0xFFFFFFF0u);
    uint32_t after = K72Tb_LtTimGetStampMs();
    ASSERT_LT(after, 1000u);
    if (before != after) continue;  // the millisecond changed in between; read again
    EXPECT_EQ(age, 15u + before);
    return;
  }
  FAIL() << "the tick count never held still for one reading";
}

TEST_F(Timers, TimeOutsAcrossTheWrap) {
  SetTickNear(0xFFFFFFFFu - 10u);
  uint32_t stamp = K72Tb_LtTimGetStampMs();
  EXPECT_EQ(K72Tb_LtTimIsTimeOutMs(stamp, 0), 1);  // a time-out of 0 has always passed
  EXPECT_EQ(K72Tb_LtTimIsTimeOutMs(stamp, 30), 0);
  k72::platform::SleepMs(40);
  ASSERT_LT(K72Tb_LtTimGetStampMs(), stamp) << "the counter should have wrapped";
  EXPECT_EQ(K72Tb_LtTimIsTimeOutMs(stamp, 30), 1);
  EXPECT_EQ(K72Tb_LtTimIsTimeOutMs(stamp, 60000), 0);
}

}  // namespace
