/*
 * Passes message box requests to a handler the process installs at run time. With no handler set,
 * it prints "caption: text" to standard error and reports OK.
 */
#include "K72Platform/message_box.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace k72::platform {
namespace {
std::mutex g_handler_mutex;
MessageBoxHandler g_handler;
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(g_handler_mutex);
  g_handler = std::move(handler);
}

int ShowMessageBox(void *owner, std::string_view text, std::string_view caption, uint32_t style) {
  MessageBoxHandler handler;
  {
    std::lock_guard lock(g_handler_mutex);
    // The handler is copied under the mutex and called outside it, so a handler may itself call
    // SetMessageBoxHandler without deadlocking.
    handler = g_handler;
  }
  if (handler) return handler(owner, text, caption, style);
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
  return kMessageBoxOk;
}

}  // namespace k72::platform
