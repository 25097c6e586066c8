/*
 * Keeps one error code per thread, starting as kErrorSuccess, with C entry points that read and
 * set the same value.
 */
#include "K72Platform/last_error.h"

#include "K72Platform/K72Platform.h"

namespace k72::platform {
namespace {
thread_local uint32_t t_last_error = kErrorSuccess;
}  // namespace

uint32_t LastError() noexcept {
  return t_last_error;
}
void SetLastError(uint32_t code) noexcept {
  t_last_error = code;
}

}  // namespace k72::platform

extern "C" uint32_t K72Pf_GetLastError(void) {
  return k72::platform::LastError();
}
extern "C" void K72Pf_SetLastError(uint32_t code) {
  k72::platform::SetLastError(code);
}
