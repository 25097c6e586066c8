// What the cutter demo's two live panels show: the printer's status (flags, the four status
// bytes in hex, the head temperature in °C and °F) and the progress of the last print job.
// Worked out from plain numbers, so the window and the k72 command show the same.
//
//   uint32_t age = 0;
//   const uint32_t word = K72Sdk_PmGetPrinterStatus(name, &age);
//   StatusPanel status = StatusPanelFor(word, age);   // status.present, status.celsius == "037"
//   JobPanel job = JobPanelFor(7, K72Sdk_PmGetJobStatus(name, 7));   // job.confirmed
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace k72::cutterdemo {

// A status older than this counts as no printer.
inline constexpr uint32_t kStatusMaxAgeMs = 10000;

struct StatusPanel {
  bool present = false;            // a fresh status with power on (byte 0 bit 7)
  std::array<bool, 8> flags = {};  // bits of byte 0, indexed by bit number
  std::string celsius = "-";       // "%-3.3d", or "-" without a printer
  std::string fahrenheit = "-";
  std::string hex = "[??][??][??][??]";  // the four bytes, byte 0 first
};

// word: the status word (byte 0 lowest); age_ms: how old it is (0xFFFFFFFF: never stored).
StatusPanel StatusPanelFor(uint32_t word, uint32_t age_ms);
// The panel for printer as the port monitor last stored its status.
StatusPanel ReadStatusPanel(const std::string &printer);

// The temperature texts: °C as "%-3.3d" and °F = (int)(°C × 1.8 + 32) the same way.
std::string CelsiusText(int32_t celsius);
std::string FahrenheitText(int32_t celsius);

struct JobPanel {
  uint32_t bits = 0;         // the K72_JOB_... bits shown
  bool known = false;        // a job number other than 255
  std::string number = "-";  // "%2.2d"
  bool spooled = false;      // spooling or spooled
  std::string spooler = "Print job is to be spooled";
  bool printed = false;  // printing or printed
  std::string printer = "Print job is to be printed";
  bool confirmed = false;
};

// job: the job number (255 = none); bits: its K72_JOB_... bits.
JobPanel JobPanelFor(uint8_t job, uint32_t bits);
// The panel for job on printer now.
JobPanel ReadJobPanel(const std::string &printer, uint8_t job);

}  // namespace k72::cutterdemo
