/*
 * Turns raw SDK numbers into panel texts. StatusPanelFor fills flags, temperatures and hex only
 * for a fresh, powered-on status and otherwise leaves the struct defaults. JobPanelFor maps
 * K72_JOB_ bits to flags and messages, and the finished state wins over the running one. The Read
 * functions only fetch the numbers and delegate.
 */
#include "printer_panels.h"

#include <K72SDK.h>

#include <cstdio>

namespace k72::cutterdemo {
namespace {

std::string Number3(int32_t value) {
  char text[16];
  // Precision 3 zero-pads to at least three digits: 41 gives "041", -5 gives "-005", 1234 stays
  // "1234".
  std::snprintf(text, sizeof text, "%-3.3d", static_cast<int>(value));
  return text;
}

}  // namespace

std::string CelsiusText(int32_t celsius) {
  return Number3(celsius);
}

std::string FahrenheitText(int32_t celsius) {
  // The result is truncated toward zero: 41 °C gives 105.8, so the text is "105".
  return Number3(static_cast<int32_t>(celsius * 1.8 + 32));
}

StatusPanel StatusPanelFor(uint32_t word, uint32_t age_ms) {
  StatusPanel panel;
  uint32_t whole = 0;
  int32_t celsius = 0;
  const bool expanded = K72Sdk_GpExpandStatus(word, &whole, &celsius, nullptr, nullptr) != 0;
  // All three must hold: the status is at most kStatusMaxAgeMs old, it expanded, and byte 0 bit 7
  // is set.
  panel.present = age_ms <= kStatusMaxAgeMs && expanded && (whole & 0x80u) != 0;
  if (!panel.present) return panel;
  for (int bit = 0; bit < 8; ++bit) panel.flags[bit] = (whole >> bit) & 1u;
  panel.celsius = CelsiusText(celsius);
  panel.fahrenheit = FahrenheitText(celsius);
  char hex[32];
  // Byte 0 is the lowest 8 bits and prints first.
  std::snprintf(hex, sizeof hex, "[%2.2X][%2.2X][%2.2X][%2.2X]", word & 0xFFu, (word >> 8) & 0xFFu,
                (word >> 16) & 0xFFu, (word >> 24) & 0xFFu);
  panel.hex = hex;
  return panel;
}

StatusPanel ReadStatusPanel(const std::string &printer) {
  // Preset to the never-stored value, so an unwritten age counts as too old.
  uint32_t age = 0xFFFFFFFFu;
  const uint32_t word = K72Sdk_PmGetPrinterStatus(printer.c_str(), &age);
  return StatusPanelFor(word, age);
}

JobPanel JobPanelFor(uint8_t job, uint32_t bits) {
  JobPanel panel;
  panel.bits = bits;
  panel.known = job != K72_JOB_NONE;
  if (panel.known) {
    char number[8];
    std::snprintf(number, sizeof number, "%2.2d", job);
    panel.number = number;
  }
  panel.spooled = (bits & (K72_JOB_SPOOLING | K72_JOB_SPOOLED)) != 0;
  // Spooled is checked before spooling, so a job with both bits shows as spooled.
  if (bits & K72_JOB_SPOOLED)
    panel.spooler = "Print job has been spooled";
  else if (bits & K72_JOB_SPOOLING)
    panel.spooler = "...... SPOOLING ......";
  panel.printed = (bits & (K72_JOB_PRINTING | K72_JOB_PRINTED)) != 0;
  if (bits & K72_JOB_PRINTED)
    panel.printer = "Print job has been printed";
  else if (bits & K72_JOB_PRINTING)
    panel.printer = "...... PRINTING ......";
  panel.confirmed = (bits & K72_JOB_CONFIRMED) != 0;
  return panel;
}

JobPanel ReadJobPanel(const std::string &printer, uint8_t job) {
  return JobPanelFor(job, K72Sdk_PmGetJobStatus(printer.c_str(), job));
}

}  // namespace k72::cutterdemo
