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
// Registry and spooler codes.
inline constexpr uint32_t kErrorPrintCancelled = 63;
inline constexpr uint32_t kErrorNotSupported = 50;
inline constexpr uint32_t kErrorDiskFull = 112;
inline constexpr uint32_t kErrorInvalidLevel = 124;
inline constexpr uint32_t kErrorBusy = 170;
inline constexpr uint32_t kErrorMoreData = 234;
inline constexpr uint32_t kErrorBadDb = 1009;
inline constexpr uint32_t kErrorBadKey = 1010;
inline constexpr uint32_t kErrorCantRead = 1012;
inline constexpr uint32_t kErrorCantWrite = 1013;
inline constexpr uint32_t kErrorKeyDeleted = 1018;
inline constexpr uint32_t kErrorPrinterDriverAlreadyInstalled = 1795;
inline constexpr uint32_t kErrorUnknownPort = 1796;
inline constexpr uint32_t kErrorUnknownPrinterDriver = 1797;
inline constexpr uint32_t kErrorInvalidPrinterName = 1801;
inline constexpr uint32_t kErrorPrinterAlreadyExists = 1802;
inline constexpr uint32_t kErrorInvalidPrinterCommand = 1803;
inline constexpr uint32_t kErrorInvalidDatatype = 1804;
inline constexpr uint32_t kErrorPrinterDeleted = 1905;
inline constexpr uint32_t kErrorInvalidPrinterState = 1906;
inline constexpr uint32_t kErrorPrinterDriverInUse = 3001;
inline constexpr uint32_t kErrorSplNoStartDoc = 3003;
// Pipe, file and service codes.
inline constexpr uint32_t kErrorNotSameDevice = 17;
inline constexpr uint32_t kErrorNoMoreFiles = 18;
inline constexpr uint32_t kErrorBrokenPipe = 109;
inline constexpr uint32_t kErrorFilenameExcedRange = 206;
inline constexpr uint32_t kErrorPipeNotConnected = 233;
inline constexpr uint32_t kErrorDirectory = 267;
inline constexpr uint32_t kErrorServiceRequestTimeout = 1053;
inline constexpr uint32_t kErrorServiceAlreadyRunning = 1056;
inline constexpr uint32_t kErrorServiceDisabled = 1058;
inline constexpr uint32_t kErrorServiceDoesNotExist = 1060;
inline constexpr uint32_t kErrorServiceCannotAcceptCtrl = 1061;
inline constexpr uint32_t kErrorServiceNotActive = 1062;
inline constexpr uint32_t kErrorTimeout = 1460;

uint32_t LastError() noexcept;
void SetLastError(uint32_t code) noexcept;

}  // namespace k72::platform
