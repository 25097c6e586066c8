// The toolbox's formatted message box.
#include <cstdarg>
#include <cstdio>

#include "K72Platform/message_box.h"
#include "K72TB.h"

namespace {
constexpr char kCaption[] = "K-72 MESSAGE";
constexpr int kBufferSize = 1000;  // at most 999 characters and the terminator
}  // namespace

extern "C" int32_t K72Tb_LdMessage(void *window, const char *format, ...) {
  char text[kBufferSize] = "";
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer text at 999 characters and always terminates it.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  try {
    return k72::platform::ShowMessageBox(window, text, kCaption, k72::platform::kMessageBoxStyleOk);
  } catch (...) {
    return 0;  // a front end's handler failed: report that no button was pressed
  }
}
