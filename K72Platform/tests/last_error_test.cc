/*
 * Checks that the last error is kept per thread, starts at 0 in a new thread, and is one value
 * whether it is set or read through the C or the C++ functions.
 */
#include "K72Platform/last_error.h"

#include <gtest/gtest.h>

#include <thread>

#include "K72Platform/K72Platform.h"

namespace k72::platform {
namespace {

TEST(LastError, IsPerThreadAndSharedByCAndCpp) {
  K72Pf_SetLastError(1011);
  EXPECT_EQ(LastError(), 1011u);
  uint32_t seen_in_other_thread = 99;
  std::thread other([&] {
    seen_in_other_thread = K72Pf_GetLastError();
    SetLastError(kErrorFileNotFound);
  });
  other.join();
  EXPECT_EQ(seen_in_other_thread, 0u);
  EXPECT_EQ(K72Pf_GetLastError(), 1011u);
  SetLastError(kErrorSuccess);
  EXPECT_EQ(K72Pf_GetLastError(), 0u);
}

}  // namespace
}  // namespace k72::platform
