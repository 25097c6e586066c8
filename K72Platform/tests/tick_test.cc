#include "K72Platform/tick.h"

#include <gtest/gtest.h>

namespace k72::platform {
namespace {

class TickTest : public ::testing::Test {
 protected:
  void TearDown() override { SetTickShiftForTesting(0); }
};

TEST_F(TickTest, AdvancesWithSleep) {
  uint32_t start = TickCount();
  SleepMs(30);
  uint32_t elapsed = TickCount() - start;
  EXPECT_GE(elapsed, 30u);
  EXPECT_LT(elapsed, 5000u);
}

TEST_F(TickTest, ShiftCrossesTheWrapAround) {
  // Place the counter 20 ms before the wrap, then wait past it.
  uint32_t plain = TickCount();
  SetTickShiftForTesting(0xFFFFFFFFu - 20u - plain);
  uint32_t before = TickCount();
  EXPECT_GE(before, 0xFFFFFFFFu - 25u);
  SleepMs(60);
  uint32_t after = TickCount();
  EXPECT_LT(after, before);        // wrapped
  EXPECT_GE(after - before, 60u);  // modular difference still measures the wait
}

}  // namespace
}  // namespace k72::platform
