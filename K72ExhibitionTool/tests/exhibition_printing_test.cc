// Limits, energy correction and panel texts of the exhibition.
#include "exhibition_printing.h"

#include <gtest/gtest.h>

namespace k72::exhibition {
namespace {

TEST(ExhibitionPrintingTest, EnergyCorrectionAcrossTheDensityRange) {
  struct Case {
    int density;
    int correction;
  };
  // Truncation toward zero shows at -5 % and +5 %; out of range is limited to 0 and 160.
  constexpr Case kCases[] = {{-100, 0}, {-30, 56},  {-5, 76},  {0, 80},   {5, 84},
                             {30, 104}, {100, 160}, {-200, 0}, {300, 160}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.density);
    EXPECT_EQ(EnergyCorrection(c.density), c.correction);
  }
}

TEST(ExhibitionPrintingTest, LimitsAndTexts) {
  EXPECT_EQ(LimitSpeed(0), 50);
  EXPECT_EQ(LimitSpeed(300), 250);
  EXPECT_EQ(LimitSpeed(200), 200);
  EXPECT_EQ(LimitDensity(-110), -100);
  EXPECT_EQ(LimitDensity(110), 100);
  EXPECT_EQ(SpeedText(50), "050 mm/sec");
  EXPECT_EQ(DensityText(0), "+000 %");
  EXPECT_EQ(DensityText(-30), "-030 %");
  EXPECT_EQ(SpoolerText(-1), "UNDEFINED");
  EXPECT_EQ(SpoolerText(0), "EMPTY");
  EXPECT_EQ(SpoolerText(3), "03 jobs");
  EXPECT_EQ(TicketFileName(2), "K72TicketNr02.prn");
}

}  // namespace
}  // namespace k72::exhibition
