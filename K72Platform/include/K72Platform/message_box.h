// The message-box service. A graphical front end installs a handler that shows a modal box;
// without one, the caption and text go to standard error and the answer is kMessageBoxOk, so
// libraries and command-line programs never block on a box nobody can see.
//
//   k72::platform::SetMessageBoxHandler([](void *owner, std::string_view text,
//                                          std::string_view caption, uint32_t style) {
//     return ShowQtBox(owner, text, caption, style);
//   });
//   int answer = k72::platform::ShowMessageBox(nullptr, "Paper out", "K-72 MESSAGE", 0);
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace k72::platform {

inline constexpr int kMessageBoxOk = 1;      // the OK button
inline constexpr int kMessageBoxCancel = 2;  // the box was cancelled
inline constexpr uint32_t kMessageBoxStyleOk = 0;  // only an OK button, no icon

// owner: the window that owns the box (may be null); style: the button/icon style value.
using MessageBoxHandler =
    std::function<int(void *owner, std::string_view text, std::string_view caption, uint32_t style)>;

// Installs handler for the whole process; an empty handler restores the standard-error output.
void SetMessageBoxHandler(MessageBoxHandler handler);

// Shows text with caption and returns the button that closed the box.
int ShowMessageBox(void *owner, std::string_view text, std::string_view caption, uint32_t style);

}  // namespace k72::platform
