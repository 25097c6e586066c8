/*
 * Gives tasks their output and pacing. Log and Status forward to the owner the queue sets and do
 * nothing without one. Pause sleeps for the chosen RemovalPauses field, and Format builds
 * printf-style text.
 */
#include "engine/uninstall_task.h"

#include <cstdarg>
#include <cstdio>

#include "K72Platform/tick.h"

namespace k72::uninstaller {

void UninstallTask::Log(std::string_view text) {
  if (owner_ != nullptr) owner_->AppendLog(std::string(text));
}

void UninstallTask::Status(std::string_view text) {
  if (owner_ != nullptr) owner_->SetStatus(std::string(text));
}

void UninstallTask::Pause(uint32_t RemovalPauses::*which) const {
  static const RemovalPauses kDefaults;
  // Without an owner, the default-constructed pauses apply.
  const uint32_t ms = (owner_ != nullptr ? owner_->pauses() : kDefaults).*which;
  if (ms > 0) k72::platform::SleepMs(ms);
}

std::string Format(const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The size is measured on a copy because the first pass uses up the arguments. For example,
  // "Deleting %d jobs" with 3 measures 15, gets a 16-byte buffer for the NUL, and is trimmed back
  // to 15. An empty result or a formatting error returns an empty string.
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (size > 0) {
    text.resize(static_cast<size_t>(size) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(size));
  }
  va_end(args);
  return text;
}

}  // namespace k72::uninstaller
