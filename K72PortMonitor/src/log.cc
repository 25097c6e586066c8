#include "log.h"

#include "K72Platform/last_error.h"

#include <sys/time.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace k72::monitor {

std::string ErrorWords(uint32_t code) {
  namespace kp = k72::platform;
  const char *words = "error";
  switch (code) {
    case kp::kErrorDiskFull:
      words = "no space left on the device";
      break;
    case kp::kErrorBusy:
      words = "the registry stayed busy";
      break;
    case kp::kErrorBadDb:
      words = "registry.db is damaged";
      break;
    case kp::kErrorAccessDenied:
      words = "access denied";
      break;
    case kp::kErrorCantWrite:
      words = "a write failed";
      break;
    case kp::kErrorNotEnoughMemory:
      words = "not enough memory";
      break;
    default:
      break;
  }
  return std::string(words) + " (error " + std::to_string(code) + ")";
}

namespace {

std::atomic<bool> g_verbose{false};

void Write(const char *format, va_list args) {
  char message[1024];
  std::vsnprintf(message, sizeof message, format, args);
  timeval now{};
  ::gettimeofday(&now, nullptr);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // One call per line, so lines of different threads do not mix.
  std::fprintf(stderr, "%s.%03ld K72PM: %s\n", stamp, static_cast<long>(now.tv_usec / 1000),
               message);
}

}  // namespace

void Log(const char *format, ...) {
  va_list args;
  va_start(args, format);
  Write(format, args);
  va_end(args);
}

void Debug(const char *format, ...) {
  if (!g_verbose.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  Write(format, args);
  va_end(args);
}

void SetVerbose(bool verbose) {
  g_verbose.store(verbose, std::memory_order_relaxed);
}

}  // namespace k72::monitor
