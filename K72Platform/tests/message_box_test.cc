/*
 * Checks both ways the message box entry point can answer. With no handler installed, it writes
 * "caption: text" and a newline to standard error and answers OK. With a handler installed, every
 * argument reaches the handler unchanged and the handler's answer is returned.
 */
#include "K72Platform/message_box.h"

#include <gtest/gtest.h>

#include <string>

namespace k72::platform {
namespace {

TEST(MessageBox, WithoutHandlerWritesToStandardErrorAndAnswersOk) {
  // An empty handler removes any earlier one, so the standard error fallback is what runs.
  SetMessageBoxHandler({});
  testing::internal::CaptureStderr();
  int answer = ShowMessageBox(nullptr, "Paper out", "K-72 MESSAGE", kMessageBoxStyleOk);
  std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, kMessageBoxOk);
  EXPECT_EQ(written, "K-72 MESSAGE: Paper out\n");
}

TEST(MessageBox, InstalledHandlerReceivesEverythingAndItsAnswerIsReturned) {
  int owner_marker = 0;
  std::string text, caption;
  void *owner = nullptr;
  uint32_t style = 99;
  SetMessageBoxHandler([&](void *o, std::string_view t, std::string_view c, uint32_t s) {
    owner = o;
    text = t;
    caption = c;
    style = s;
    return kMessageBoxCancel;
  });
  EXPECT_EQ(ShowMessageBox(&owner_marker, "text", "caption", 0), kMessageBoxCancel);
  // The handler is removed right after the call, because its lambda holds references to locals
  // that end with this test.
  SetMessageBoxHandler({});
  EXPECT_EQ(owner, &owner_marker);
  EXPECT_EQ(text, "text");
  EXPECT_EQ(caption, "caption");
  EXPECT_EQ(style, 0u);
}

}  // namespace
}  // namespace k72::platform
