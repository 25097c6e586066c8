// A printer's stored settings as a checked text: the 872 record bytes as 1744 hex digits, the
// CRC-16 of the record (low byte first) as 4 digits, and a NUL; 1749 characters in all.
#include <cstring>

#include "K72SDK.h"
#include "K72TB.h"
#include "printer_check.h"

namespace k72::sdk {
namespace {

// 1744 record digits, 4 CRC digits and the NUL; both calls demand exactly this size.
constexpr int32_t kTextSize = 1749;
constexpr int32_t kRecordDigits = 2 * K72TB_SETTINGS_SIZE;  // 1744
constexpr int32_t kDigits = kRecordDigits + 4;              // 1748

// Upper-case digits are the only ones IsDigit accepts, so a text from K72Sdk_PmGetProperties
// passes K72Sdk_PmSetProperties.
char Digit(uint8_t nibble) {
  return static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10);
}

// Only "0"-"9" and the upper-case "A"-"F" are digits of the text.
bool IsDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}
uint8_t DigitValue(char c) {
  return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10);
}
// Reads two digits, high nibble first: "3C" gives 0x3C. Both digits must have passed IsDigit.
uint8_t ByteAt(const char *text, int32_t position) {
  return static_cast<uint8_t>(DigitValue(text[position]) << 4 | DigitValue(text[position + 1]));
}

uint16_t RecordCrc(const uint8_t *record) {
  return K72Tb_CsmCalcCrc16Bit(0, record, 0, K72TB_SETTINGS_SIZE);
}

}  // namespace
}  // namespace k72::sdk

// A null text asks for the size (1749). Returns -1 for a wrong size, -2 when the printer is
// refused, does not open or throws, and -3 when the record is not read.
extern "C" int K72Sdk_PmGetProperties(const char *printerName, char *text, int32_t size) {
  using namespace k72::sdk;
  if (text == nullptr) return kTextSize;
  if (size != kTextSize) return -1;
  try {
    if (!IsK72Printer(printerName)) return -2;
    OpenedPrinter printer(printerName);
    if (!printer) return -2;
    uint8_t record[K72TB_SETTINGS_SIZE] = {};
    if (K72Tb_RdPrinterSettings(printer.get(), record, sizeof record, 1, 0) == 0) return -3;
    char *out = text;
    for (uint8_t byte : record) {
      *out++ = Digit(byte >> 4);
      *out++ = Digit(byte & 0x0F);
    }
    const uint16_t crc = RecordCrc(record);
    // A CRC of 0x1234 is written as "3412".
    for (uint8_t byte : {static_cast<uint8_t>(crc & 0xFF), static_cast<uint8_t>(crc >> 8)}) {
      *out++ = Digit(byte >> 4);
      *out++ = Digit(byte & 0x0F);
    }
    *out = '\0';
    return kTextSize;
  } catch (...) {
    return -2;
  }
}

extern "C" int K72Sdk_PmSetProperties(const char *printerName, const char *text, int32_t size) {
  using namespace k72::sdk;
  if (text == nullptr || size != kTextSize) return -1;
  // All 1748 digits are checked before any is decoded, so lower-case hex is refused with -2.
  for (int32_t i = 0; i < kDigits; ++i)
    if (!IsDigit(text[i])) return -2;
  uint8_t record[K72TB_SETTINGS_SIZE];
  for (int32_t i = 0; i < K72TB_SETTINGS_SIZE; ++i) record[i] = ByteAt(text, 2 * i);
  const uint16_t stored_crc =
      static_cast<uint16_t>(ByteAt(text, kRecordDigits) | ByteAt(text, kRecordDigits + 2) << 8);
  // Returns -3 when no NUL follows the CRC digits and -4 when the CRC does not match. The printer
  // is only reached with a record whose CRC matches.
  if (text[kDigits] != '\0') return -3;
  if (RecordCrc(record) != stored_crc) return -4;
  try {
    if (!IsK72Printer(printerName)) return -5;
    OpenedPrinter printer(printerName);
    if (!printer) return -5;
    // The same call as in K72Sdk_PmGetProperties with its last two arguments swapped. Its failure
    // gives -6 and an exception gives -5.
    if (K72Tb_RdPrinterSettings(printer.get(), record, sizeof record, 0, 1) == 0) return -6;
    return 0;
  } catch (...) {
    return -5;
  }
}
