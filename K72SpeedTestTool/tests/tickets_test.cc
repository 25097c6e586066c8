// The tickets' bytes, compared with bytes composed from the encoders' documented output
// (K72TB.h): texts with their terminating zero, 0A line feeds, 1B 1E / 1B 1F around a reversed
// counter, and the printing set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "speed_test_tickets.h"

namespace k72::speedtest {
namespace {

using Bytes = std::vector<uint8_t>;

// Bytes written the way the encoders document them.
class Expected {
 public:
  // Each builder method appends to one buffer and returns the builder, so a ticket's expected
  // bytes read top to bottom in print order.
  Expected &Raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  // Every text carries its terminating zero, as K72Sdk_DcAddText appends it, so a "\n" text is 0A
  // 00.
  Expected &Text(const std::string &text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0x00);
    return *this;
  }
  Expected &Lines(const std::string &text, int times) {
    for (int i = 0; i < times; ++i) Text(text);
    return *this;
  }
  // The order is part of what is compared, since tickets are checked byte for byte; only the
  // extended speed byte varies.
  Expected &PrintSetup(uint8_t speed) {
    return Raw({0x1B, 0x25, 0x00})                   // registered set off
        .Raw({0x1B, 0xCD, 0x02, 0x42, speed, 0x1E})  // extended print speed
        .Raw({0x1B, 0x56, 0x30, 0x00})               // rotation '0' 0
        .Raw({0x1D, 0x45, 0x01})                     // print quality 1
        .Raw({0x1C, 0x45, 90})                       // energy correction 90
        .Raw({0x1B, 0x21, 0x01})                     // 12 x 24 print mode
        .Raw({0x1B, 0x33, 0x00});                    // line pitch 0
  }
  Expected &Feed() { return Raw({0x1B, 0x4A, 10}); }
  Bytes bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// Counts every position where piece occurs, overlaps included, because the next search starts one
// byte after the last match.
size_t CountOf(const Bytes &bytes, const Bytes &piece) {
  size_t count = 0;
  for (auto at = bytes.begin();
       (at = std::search(at, bytes.end(), piece.begin(), piece.end())) != bytes.end(); ++at)
    ++count;
  return count;
}

// Compared with PrintSetup, the set-up block has 1B 73 96 right after the registered-set command;
// the extended speed 200 goes into 1B CD 02 42.
TEST(TicketsTest, SetUpBlockAddsTheBasicSpeed) {
  const Bytes expected = Expected()
                             .Raw({0x1B, 0x25, 0x00})
                             .Raw({0x1B, 0x73, 96})
                             .Raw({0x1B, 0xCD, 0x02, 0x42, 200, 0x1E})
                             .Raw({0x1B, 0x56, 0x30, 0x00})
                             .Raw({0x1D, 0x45, 0x01})
                             .Raw({0x1C, 0x45, 90})
                             .Raw({0x1B, 0x21, 0x01})
                             .Raw({0x1B, 0x33, 0x00})
                             .bytes();
  EXPECT_EQ(BuildSetupBlock(200), expected);
}

// 10 cm printed shows as " 0000.10 METERS " split into three texts (padding, counter, line end);
// it is not a whole metre, so no 1B 1E / 1B 1F appear.
TEST(TicketsTest, StandardTicketWithItsCounter) {
  const Bytes expected = Expected()
                             .PrintSetup(240)
                             .Text("*************************************\n")
                             .Text("            VOLKENROD K-72           \n")
                             .Text("          PRINTER SPEED TEST         \n")
                             .Text("           SPEED 240 MM/SEC          \n")
                             .Text("-------------------------------------\n")
                             .Lines("                 ***\n", 20)
                             .Text("            *************\n")
                             .Text("             ***********\n")
                             .Text("               *******\n")
                             .Text("                *****\n")
                             .Text("                 ***\n")
                             .Text("                  *\n")
                             .Text("-------------------------------------\n")
                             .Text("           ")
                             .Text(" 0000.10 METERS ")
                             .Text("\n")
                             .Feed()
                             .bytes();
  EXPECT_EQ(BuildTicket(TicketType::kStandard, 240, 10, nullptr), expected);
}

// 1200 cm is exactly 12 metres, so the counter text alone is wrapped in 1B 1E ... 1B 1F while the
// # padding around it prints normally. Speed 60 is written as 060.
TEST(TicketsTest, FullTicketOnAWholeMetrePrintsTheCounterReversed) {
  const Bytes expected = Expected()
                             .PrintSetup(60)
                             .Text("*************************************\n")
                             .Text("########### VOLKENROD K-72 ##########\n")
                             .Text("######### PRINTER SPEED TEST ########\n")
                             .Text("########## SPEED 060 MM/SEC #########\n")
                             .Text("-------------------------------------\n")
                             .Lines("################ *** ################\n", 20)
                             .Text("########### ************* ###########\n")
                             .Text("############ *********** ############\n")
                             .Text("############## ******* ##############\n")
                             .Text("############### ***** ###############\n")
                             .Text("################ *** ################\n")
                             .Text("################# * #################\n")
                             .Text("-------------------------------------\n")
                             .Text("###########")
                             .Raw({0x1B, 0x1E})
                             .Text(" 0012.00 METERS ")
                             .Raw({0x1B, 0x1F})
                             .Text("##########\n")
                             .Feed()
                             .bytes();
  EXPECT_EQ(BuildTicket(TicketType::kFull, 60, 1200, nullptr), expected);
}

// The date prints as YY/MM/DD with the month one-based (tm_mon 0 gives 01) and the time as HH:MM;
// the test checks the head, this one line and the tail, not the body between.
TEST(TicketsTest, TypicalTicketCarriesTheDateAndTimeItWasBuilt) {
  std::tm when{};
  when.tm_year = 107;  // 2007
  when.tm_mon = 0;
  when.tm_mday = 31;
  when.tm_hour = 9;
  when.tm_min = 5;
  const Bytes ticket = BuildTicket(TicketType::kTypical, 120, 250, &when);
  const Bytes head = Expected()
                         .PrintSetup(120)
                         .Raw({0x1B, 0x1E})
                         .Text("                                     \n")
                         .Text("           V O L K E N R O D         \n")
                         .Text("                                     \n")
                         .Raw({0x1B, 0x1F, 0x0A})
                         .bytes();
  ASSERT_GT(ticket.size(), head.size());
  EXPECT_TRUE(std::equal(head.begin(), head.end(), ticket.begin()));
  EXPECT_EQ(CountOf(ticket, Expected().Text("      07/01/31       09:05\n").bytes()), 1u);
  const Bytes tail = Expected()
                         .Text("      Total EUR             28,00\n")
                         .Raw({0x0A})
                         .Text("-------------------------------------\n")
                         .Raw({0x0A})
                         .Text("                 K-72                \n")
                         .Text("          PRINTER SPEED TEST         \n")
                         .Text("           SPEED 120 MM/SEC          \n")
                         .Text("           ")
                         .Text(" 0002.50 METERS ")
                         .Text("\n")
                         .Raw({0x0A})
                         .Feed()
                         .bytes();
  ASSERT_GT(ticket.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), ticket.end() - tail.size()));
  // Without a time the date and time are empty texts.
  EXPECT_EQ(CountOf(BuildTicket(TicketType::kTypical, 120, 250, nullptr), Expected()
                                                                              .Raw({0x0A})
                                                                              .Text("      "
                                                                                    "       "
                                                                                    "\n")
                                                                              .Raw({0x0A})
                                                                              .bytes()),
            1u);
}

// Standard ticket worked through: 33 texts end in \n, plus the feed's 0A, gives 34 0A bytes; 24 x
// 33 + 10 = 802 dot rows, and at 8 rows a millimetre that is 100.25 mm.
TEST(TicketsTest, EveryTypeFeedsTenCentimetresOfPaper) {
  // 12 x 24 characters with pitch 0: 24 dot rows (3 mm) a line, and the closing 10-row feed.
  for (const TicketType type : {TicketType::kStandard, TicketType::kTypical, TicketType::kFull}) {
    SCOPED_TRACE(static_cast<int>(type));
    const Bytes ticket = BuildTicket(type, 240, 10, nullptr);
    ASSERT_FALSE(ticket.empty());
    // Each ticket must fit in one command block of kCommandBlockBytes.
    EXPECT_LE(ticket.size(), kCommandBlockBytes);
    // Every 0A is a line feed but the closing feed's distance (1B 4A 0A).
    const size_t rows = 24 * (CountOf(ticket, {0x0A}) - 1) + 10;
    EXPECT_NEAR(rows / 8.0, 100.0, 1.0);
  }
  // A type value past the three known ones builds nothing.
  EXPECT_TRUE(BuildTicket(static_cast<TicketType>(3), 240, 10, nullptr).empty());
}

// Counter values are centimetres of paper; of 10, 20, ... 100 only 100 (one metre) is a whole
// metre and gets reversed.
TEST(TicketsTest, OnlyTheTenthTicketOfAMetreIsReversed) {
  const Bytes reverse_on = {0x1B, 0x1E};
  std::vector<int32_t> reversed;
  for (int32_t printed = 10; printed <= 100; printed += 10) {
    const Bytes ticket = BuildTicket(TicketType::kStandard, 160, printed, nullptr);
    EXPECT_EQ(CountOf(ticket, Expected().Text(CounterText(printed)).bytes()), 1u);
    if (CountOf(ticket, reverse_on) > 0) reversed.push_back(printed);
  }
  EXPECT_EQ(reversed, std::vector<int32_t>{100});
  EXPECT_EQ(CounterText(100), " 0001.00 METERS ");
  // 123450 cm becomes 1234 metres and 50 centimetres, four whole digits and two decimals.
  EXPECT_EQ(CounterText(123450), " 1234.50 METERS ");
}

TEST(PacingTest, PauseIsTheTimeForTenCentimetresLess200Ms) {
  struct Case {
    int32_t speed;
    uint32_t pause_ms;
  };
  // 100 mm at 240 mm/s is 416 ms, less 200 gives 216; 30 mm/s gives 3333 - 200 = 3133. Speeds 500
  // and 10 are first clamped to 240 and 30.
  constexpr Case kCases[] = {{240, 216}, {30, 3133}, {160, 425}, {500, 216}, {10, 3133}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.speed);
    EXPECT_EQ(PauseAfterTicketMs(c.speed), c.pause_ms);
  }
  // Later tickets keep to the paper counted from the first one: no drift, no pause when late.
  struct Later {
    int32_t speed;
    int32_t written;
    uint32_t since_first_ms;
    uint32_t pause_ms;
  };
  // Expected values follow written x per-ticket ms - 200 - elapsed, never below 0: at 240 mm/s, 2
  // x 416 - 200 - 221 = 411, and 10 x 416 - 200 - 3960 = 0. At 160 mm/s, 10000 x 625 - 200 =
  // 6249800.
  constexpr Later kLater[] = {{240, 2, 221, 411}, {240, 10, 3950, 10}, {240, 10, 3960, 0},
                              {240, 3, 60000, 0}, {30, 2, 3133, 3333}, {160, 10000, 0, 6249800}};
  for (const Later &c : kLater) {
    SCOPED_TRACE(::testing::Message() << c.speed << " mm/s, ticket " << c.written);
    EXPECT_EQ(PauseBeforeNextTicketMs(c.speed, c.written, c.since_first_ms), c.pause_ms);
  }
  EXPECT_EQ(ClampSpeed(29), 30);
  EXPECT_EQ(ClampSpeed(241), 240);
  EXPECT_EQ(ClampSpeed(170), 170);
}

}  // namespace
}  // namespace k72::speedtest
