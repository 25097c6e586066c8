/*
 * Checks JobNumberOf, which takes a two-digit job number from the end of a job's name, and the
 * names it refuses.
 */
#include "job_name.h"

#include <gtest/gtest.h>

namespace k72::monitor {
namespace {

// Only " [NN]" with exactly two digits, from 00 to 30, ending the name counts. The last bracket
// wins ("A [1] [05]" gives 5), and "[07]" with no space before it gives none.
TEST(JobNameTest, NumberAtTheEndOfTheName) {
  constexpr struct {
    const char *name;
    int number;  // -1: none
  } kCases[] = {
      {"Receipt [07]", 7},   {"K72-SDK-DOCUMENT [00]", 0},
      {"Receipt [30]", 30},  {" [12]", 12},
      {"A [1] [05]", 5},     {"Receipt [31]", -1},  // not a job number of the status record
      {"Receipt [99]", -1},  {"Receipt", -1},
      {"Receipt [7]", -1},   {"Receipt[07]", -1},
      {"Receipt [07] ", -1}, {"Receipt [0x]", -1},
      {"[07]", -1},          {"", -1},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    const auto number = JobNumberOf(c.name);
    if (c.number < 0) {
      EXPECT_FALSE(number.has_value());
    } else {
      ASSERT_TRUE(number.has_value());
      EXPECT_EQ(*number, c.number);
    }
  }
}

}  // namespace
}  // namespace k72::monitor
