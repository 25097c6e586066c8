/*
 * Tests K72Tb_LdMessage, which formats printf-style arguments and shows the text through the
 * platform's message box handler with the caption "K-72 MESSAGE", passing on the handler's answer.
 * The fixture puts in a handler that records its arguments and answers 6; TearDown removes it.
 * With no handler installed, the text goes to standard error and the answer is kMessageBoxOk.
 */
#include <gtest/gtest.h>

#include <string>

#include "K72Platform/message_box.h"
#include "K72TB.h"

namespace {

class Message : public ::testing::Test {
 protected:
  void SetUp() override {
    k72::platform::SetMessageBoxHandler(
        [this](void *owner, std::string_view text, std::string_view caption, uint32_t style) {
          owner_ = owner;
          text_ = text;
          caption_ = caption;
          style_ = style;
          // 6 is returned so that the test can see the handler's answer come back from
          // K72Tb_LdMessage.
          return 6;
        });
  }
  void TearDown() override { k72::platform::SetMessageBoxHandler({}); }
  void *owner_ = nullptr;
  std::string text_, caption_;
  // Starts at 99 so that the check for style 0 shows the handler was really called.
  uint32_t style_ = 99;
};

TEST_F(Message, FormatsAndShowsWithTheSystemCaption) {
  int window = 0;
  EXPECT_EQ(K72Tb_LdMessage(&window, "Job %d of %s: %02X", 3, "K72", 0xAB), 6);
  EXPECT_EQ(owner_, &window);
  EXPECT_EQ(text_, "Job 3 of K72: AB");
  EXPECT_EQ(caption_, "K-72 MESSAGE");
  EXPECT_EQ(style_, 0u);
}

TEST_F(Message, LongTextsAreCutAt999Characters) {
  // 5000 characters go in and exactly 999 come out.
  const std::string long_text(5000, 'x');
  K72Tb_LdMessage(nullptr, "%s", long_text.c_str());
  EXPECT_EQ(text_, std::string(999, 'x'));
}

TEST(MessageWithoutFrontEnd, GoesToStandardErrorAndAnswersOk) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(K72Tb_LdMessage(nullptr, "paper %s", "out"), k72::platform::kMessageBoxOk);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "K-72 MESSAGE: paper out\n");
}

}  // namespace
