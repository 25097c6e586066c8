// Encoders of the printer's simple commands: fixed sequences, commands with one or two value
// bytes, the plain text and the repeated control codes (tab, line feed, form feed).
//
// Every encoder keeps the toolbox convention (see K72TB.h): a null buffer answers the bytes the
// command needs, too small a buffer or a rejected argument gives 0 and leaves the buffer alone.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "K72TB.h"
#include "encoder.h"

namespace k72::toolbox {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kFs = 0x1C;
constexpr uint8_t kGs = 0x1D;
constexpr uint8_t kExtended = 0xCD;  // 1B CD count code data...

// Writes code count times. The size query answers count unchanged (a negative count thus reads
// as a huge unsigned number); a count of 0 or less, or a buffer smaller than count, gives 0.
uint32_t EmitRepeated(uint8_t *buffer, uint32_t size, int32_t count, uint8_t code) {
  const auto need = static_cast<uint32_t>(count);
  if (buffer == nullptr) return need;
  if (count <= 0 || size < need) return 0;
  std::memset(buffer, code, need);
  return need;
}

// An extended command without data: 1B CD 00 code.
uint32_t EmitExtended(uint8_t *buffer, uint32_t size, uint8_t code) {
  return Emit(buffer, size, {kEsc, kExtended, 0x00, code});
}

}  // namespace
}  // namespace k72::toolbox

using k72::toolbox::Emit;
using k72::toolbox::EmitExtended;
using k72::toolbox::EmitRepeated;
using k72::toolbox::kEsc;
using k72::toolbox::kExtended;
using k72::toolbox::kFs;
using k72::toolbox::kGs;

extern "C" {

uint32_t K72Tb_LcSetText(uint8_t *buffer, uint32_t size, const char *text) {
  if (text == nullptr) return 0;
  const size_t length = std::strlen(text);
  // The text travels with its terminating zero byte; a text that cannot be measured in 32 bits
  // cannot be encoded.
  if (length >= INT32_MAX) return 0;
  const auto need = static_cast<uint32_t>(length + 1);
  if (buffer == nullptr) return need;
  if (size < need || size > INT32_MAX) return 0;
  return static_cast<uint32_t>(
      K72Tb_LsStrCpy(reinterpret_cast<char *>(buffer), static_cast<int32_t>(size), text, -1));
}

uint32_t K72Tb_LcSetHorizontalTab(uint8_t *buffer, uint32_t size, int32_t count) {
  return EmitRepeated(buffer, size, count, 0x09);
}

uint32_t K72Tb_LcSetLineFeed(uint8_t *buffer, uint32_t size, int32_t count) {
  return EmitRepeated(buffer, size, count, 0x0A);
}

uint32_t K72Tb_LcSetFormFeed(uint8_t *buffer, uint32_t size, int32_t count) {
  return EmitRepeated(buffer, size, count, 0x0C);
}

uint32_t K72Tb_LcSetPrinterReset(uint8_t *buffer, uint32_t size) {
  return Emit(buffer, size, {kEsc, 0x40});
}

uint32_t K72Tb_LcSetPrintMode(uint8_t *buffer, uint32_t size, uint8_t mode) {
  return Emit(buffer, size, {kEsc, 0x21, mode});
}

uint32_t K72Tb_LcSetLinePitch16Inch(uint8_t *buffer, uint32_t size) {
  return Emit(buffer, size, {kEsc, 0x32});
}

uint32_t K72Tb_LcSetLinePitch(uint8_t *buffer, uint32_t size, uint8_t pitch) {
  return Emit(buffer, size, {kEsc, 0x33, pitch});
}

uint32_t K72Tb_LcSetLineSpacing(uint8_t *buffer, uint32_t size, uint8_t spacing) {
  return Emit(buffer, size, {kEsc, 0x41, spacing});
}

uint32_t K72Tb_LcSetPageLength(uint8_t *buffer, uint32_t size, uint8_t length) {
  return Emit(buffer, size, {kEsc, 0x43, length});
}

uint32_t K72Tb_LcSetForwardPaperFeed(uint8_t *buffer, uint32_t size, uint8_t distance) {
  return Emit(buffer, size, {kEsc, 0x4A, distance});
}

uint32_t K72Tb_LcSetBackwardPaperFeed(uint8_t *buffer, uint32_t size, uint8_t distance) {
  return Emit(buffer, size, {kEsc, 0x4B, distance});
}

uint32_t K72Tb_LcSetRotation(uint8_t *buffer, uint32_t size, uint8_t a, uint8_t b) {
  return Emit(buffer, size, {kEsc, 0x56, a, b});
}

uint32_t K72Tb_LcSetMotorExcitation(uint8_t *buffer, uint32_t size, uint8_t excitation) {
  // The printer takes the doubled value, twice; the doubling wraps within the byte.
  const auto doubled = static_cast<uint8_t>(excitation * 2);
  return Emit(buffer, size, {kEsc, 0x58, doubled, doubled});
}

uint32_t K72Tb_LcSetForwardLineFeed(uint8_t *buffer, uint32_t size, uint8_t lines) {
  if (buffer != nullptr && lines == 0) return 0;
  return Emit(buffer, size, {kEsc, 0x64, lines});
}

uint32_t K72Tb_LcSetBackwardLineFeed(uint8_t *buffer, uint32_t size, uint8_t lines) {
  if (buffer != nullptr && lines == 0) return 0;
  return Emit(buffer, size, {kEsc, 0x65, lines});
}

uint32_t K72Tb_LcSetPrintSpeed(uint8_t *buffer, uint32_t size, uint8_t speed) {
  return Emit(buffer, size, {kEsc, 0x73, speed});
}

uint32_t K72Tb_LcSetUpsideDownPrinting(uint8_t *buffer, uint32_t size, int32_t on) {
  return Emit(buffer, size, {kEsc, 0x7B, static_cast<uint8_t>(on != 0 ? 0x01 : 0x00)});
}

uint32_t K72Tb_LcSetEnableReversePrinting(uint8_t *buffer, uint32_t size) {
  return Emit(buffer, size, {kEsc, 0x1E});
}

uint32_t K72Tb_LcSetDisableReversePrinting(uint8_t *buffer, uint32_t size) {
  return Emit(buffer, size, {kEsc, 0x1F});
}

uint32_t K72Tb_LcSetReversePrinting(uint8_t *buffer, uint32_t size, int32_t on) {
  return Emit(buffer, size, {kEsc, static_cast<uint8_t>(on != 0 ? 0x1E : 0x1F)});
}

uint32_t K72Tb_LcSetDetectionFunction(uint8_t *buffer, uint32_t size, uint8_t value) {
  return Emit(buffer, size, {kFs, 0x39, value});
}

uint32_t K72Tb_LcSetImprEnergyCorrection(uint8_t *buffer, uint32_t size, uint8_t correction) {
  return Emit(buffer, size, {kFs, 0x45, correction});
}

uint32_t K72Tb_LcSetParameter(uint8_t *buffer, uint32_t size, uint8_t value) {
  return Emit(buffer, size, {kFs, 0x72, value});
}

uint32_t K72Tb_LcSetMarkDetectionExecution(uint8_t *buffer, uint32_t size) {
  return Emit(buffer, size, {kGs, 0x3C});
}

uint32_t K72Tb_LcSetPrintQuality(uint8_t *buffer, uint32_t size, int32_t quality) {
  // Every quality of 1 and above is sent as 1; 0 and negative values go out as their low byte.
  const int32_t q = std::min<int32_t>(quality, 1);
  return Emit(buffer, size, {kGs, 0x45, static_cast<uint8_t>(q & 0xFF)});
}

uint32_t K72Tb_LcSetLeftMargin(uint8_t *buffer, uint32_t size, uint32_t margin) {
  // Only the low ten bits of the margin reach the printer.
  return Emit(
      buffer, size,
      {kGs, 0x4C, static_cast<uint8_t>(margin & 0xFF), static_cast<uint8_t>((margin >> 8) & 0x03)});
}

uint32_t K72Tb_LcSetStatusRequest(uint8_t *buffer, uint32_t size, uint8_t request) {
  return Emit(buffer, size, {kGs, 0x61, request});
}

uint32_t K72Tb_LcSetBarCodeWidth(uint8_t *buffer, uint32_t size, uint8_t a, uint8_t b) {
  return Emit(buffer, size, {kGs, 0x65, a, b});
}

uint32_t K72Tb_LcSetBarCodeHeight(uint8_t *buffer, uint32_t size, uint8_t height) {
  return Emit(buffer, size, {kGs, 0x68, height});
}

uint32_t K72Tb_LcSetBarCodeWidthMagnification(uint8_t *buffer, uint32_t size,
                                              uint8_t magnification) {
  return Emit(buffer, size, {kGs, 0x77, magnification});
}

uint32_t K72Tb_LcSetEndOfPage(uint8_t *buffer, uint32_t size) {
  return EmitExtended(buffer, size, 0x70);
}

uint32_t K72Tb_LcSetEndOfDocument(uint8_t *buffer, uint32_t size) {
  return EmitExtended(buffer, size, 0x71);
}

uint32_t K72Tb_LcSetPrintInfo(uint8_t *buffer, uint32_t size) {
  return EmitExtended(buffer, size, 0xFF);
}

uint32_t K72Tb_LcSetSoftReset(uint8_t *buffer, uint32_t size) {
  return EmitExtended(buffer, size, 0xF9);
}

uint32_t K72Tb_LcSetHardReset(uint8_t *buffer, uint32_t size) {
  return EmitExtended(buffer, size, 0xF8);
}

uint32_t K72Tb_LcSetReset(uint8_t *buffer, uint32_t size) {
  return EmitExtended(buffer, size, 0xF7);
}

uint32_t K72Tb_LcSetPrintSpeedExtended(uint8_t *buffer, uint32_t size, uint8_t speed) {
  return Emit(buffer, size, {kEsc, kExtended, 0x02, 0x42, speed, 0x1E});
}

uint32_t K72Tb_LcSetFeedReduction(uint8_t *buffer, uint32_t size, uint8_t reduction) {
  return Emit(buffer, size, {kEsc, kExtended, 0x01, 0x80, reduction});
}

uint32_t K72Tb_LcSetFeedLengths(uint8_t *buffer, uint32_t size, uint8_t a, uint8_t b) {
  return Emit(buffer, size, {kEsc, kExtended, 0x02, 0x81, a, b});
}

uint32_t K72Tb_LcSetPrintInfoEnabled(uint8_t *buffer, uint32_t size, uint8_t value) {
  return Emit(buffer, size, {kEsc, kExtended, 0x01, 0x82, value});
}

}  // extern "C"
