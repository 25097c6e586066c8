// The thread's last-error value: one per thread and per process, because it lives in the
// platform's shared object. Library exports set it where their contract says so; callers read
// it right after the failing call.
//
//   k72::platform::SetLastError(k72::platform::kErrorFileNotFound);
//   uint32_t code = k72::platform::LastError();
#pragma once

#include <cstdint>

namespace k72::platform {

// Codes with the numbering of the original platform, so stored texts and callers agree.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorBadFormat = 11;
inline constexpr uint32_t kErrorInvalidAccess = 12;
inline constexpr uint32_t kErrorInvalidData = 13;
inline constexpr uint32_t kErrorReadFault = 30;
inline constexpr uint32_t kErrorSharingViolation = 32;
inline constexpr uint32_t kErrorFileExists = 80;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
inline constexpr uint32_t kErrorInvalidName = 123;
inline constexpr uint32_t kErrorDirNotEmpty = 145;
inline constexpr uint32_t kErrorAlreadyExists = 183;
inline constexpr uint32_t kErrorPipeBusy = 231;
inline constexpr uint32_t kErrorNoMoreItems = 259;
inline constexpr uint32_t kErrorCantOpen = 1011;
inline constexpr uint32_t kErrorTimeout = 1460;

uint32_t LastError() noexcept;
void SetLastError(uint32_t code) noexcept;

}  // namespace k72::platform
