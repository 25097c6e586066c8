/*
 * Builds the information page as text lines. It first shows the firmware version and areas from
 * the installed version's layout. Then come each character set with its source, the two records as
 * stored in flash, the settings, and the counters. Each line goes through a 64-byte format buffer.
 * The list is then padded or cut to kInfoPageLines, and every line cut to kInfoPageColumns.
 */
#include "info_page.h"

#include <cstdio>

#include "K72TB.h"

namespace k72::vprinter {
namespace {

// Output longer than 63 characters is truncated here, before the column cut.
std::string Format(const char *format, auto... values) {
  char line[64];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

const char *OnOff(bool on) {
  return on ? "ON" : "OFF";
}

// A stored record: format, length, values and CRC, little-endian, at the start of its sector.
std::string RecordLine(const char *name, std::span<const uint8_t> sector) {
  // Format and length both FFFF mean an erased sector. Otherwise the CRC stored at length-2 is
  // checked over the bytes before it, with the same CRC routine the upload uses. A length below 6
  // or past the sector, or a wrong CRC, shows DAMAGED, so a header is shown only for a record
  // whose CRC holds.
  const unsigned format = sector[0] | sector[1] << 8;
  const size_t length = sector[2] | size_t{sector[3]} << 8;
  if (format == 0xFFFF && length == 0xFFFF) return Format("%-14sEMPTY", name);
  bool crc_right = false;
  if (length >= 6 && length <= sector.size()) {
    const uint16_t stored = static_cast<uint16_t>(sector[length - 2] | sector[length - 1] << 8);
    crc_right =
        stored == K72Tb_CsmCalcCrc16Bit(0, sector.data(), 0, static_cast<uint32_t>(length - 2));
  }
  if (!crc_right) return Format("%-14sDAMAGED", name);
  return Format("%-14sFORMAT %u, %zu BYTES", name, format, length);
}

// Where a character set comes from, and its sectors.
std::string SetLine(const char *name, bool in_flash, unsigned first, unsigned count) {
  const char *from = in_flash ? "FLASH" : "BUILT-IN";
  // Example: the wide set from 128 with count 128 shows "(128-255)"; one-sector sets show the
  // single number.
  if (count == 1) return Format("%-14s%s (%u)", name, from, first);
  return Format("%-14s%s (%u-%u)", name, from, first, first + count - 1);
}

}  // namespace

std::vector<std::string> InfoPageLines(VirtualPrinter &printer, CharacterSets &sets,
                                       const PrintSettings &settings, size_t registered_images) {
  Flash &flash = printer.flash();
  const FlashLayout layout = flash.layout();
  const PrinterState &state = printer.state();
  std::vector<std::string> lines;
  lines.push_back("      K-72 PRINTER INFORMATION");
  lines.push_back("");
  lines.push_back(Format("FIRMWARE      %s (CODE %u)", printer.FirmwareText().c_str(),
                         unsigned{flash.version_code()}));
  // firmware_sectors 25 gives "SECTORS 0-24".
  lines.push_back(Format("%-14sSECTORS 0-%u", "FIRMWARE AREA", layout.firmware_sectors - 1u));
  lines.push_back(SetLine("PRIMARY 8X16", sets.SetInFlash(false, false), layout.primary_small, 1));
  lines.push_back(SetLine("PRIMARY 12X24", sets.SetInFlash(true, false), layout.primary_large, 4));
  lines.push_back(SetLine("SECOND. 8X16", sets.SetInFlash(false, true), layout.secondary_small, 1));
  lines.push_back(SetLine("SECOND. 12X24", sets.SetInFlash(true, true), layout.secondary_large, 4));
  lines.push_back(SetLine("WIDE SET", sets.WideSetInFlash(), layout.wide_first, 128));
  lines.push_back(RecordLine("CONFIGURATION", flash.Sector(layout.configuration)));
  lines.push_back(RecordLine("MANUFACTURING", flash.Sector(layout.manufacturing)));
  lines.push_back(Format("%-14s%s", "WRITE PROTECT", OnOff(printer.upload().write_protected())));
  lines.push_back(Format("%-14s%s", "FLASH FILE", flash.path().empty() ? "NONE (MEMORY)" : "YES"));
  lines.push_back("");
  lines.push_back(Format("PRINT MODE    %02X", unsigned{settings.mode}));
  lines.push_back(Format("LINE PITCH    %d DOTS, SPACING %d", settings.pitch, settings.spacing));
  lines.push_back(Format("PAGE LENGTH   %d LINES", settings.page_lines));
  lines.push_back(Format("LEFT MARGIN   %d DOTS", settings.margin));
  std::string tabs = "TAB STOPS    ";
  // Each stop adds at most four characters, a space and up to three digits, so checking before
  // each stop keeps the line within 37 columns.
  for (size_t i = 0; i < settings.tabs.size() && tabs.size() + 4 <= 37; ++i)
    tabs += Format(" %u", unsigned{settings.tabs[i]});
  if (settings.tabs.empty()) tabs += " NONE";
  lines.push_back(tabs);
  lines.push_back(
      Format("REVERSE %-6sUPSIDE DOWN %s", OnOff(settings.reverse), OnOff(settings.upside_down)));
  lines.push_back(Format("ROTATION      %02X %02X", unsigned{settings.rotation_values[0]},
                         unsigned{settings.rotation_values[1]}));
  lines.push_back(Format("REGISTERED    %s, DEFINED %zu/%zu", OnOff(settings.registered),
                         sets.RegisteredCount(false), sets.RegisteredCount(true)));
  lines.push_back(Format("WIDE SELECTED %d", settings.wide_selection));
  lines.push_back(Format("REG. IMAGES   %zu", registered_images));
  lines.push_back(Format("BAR CODE      W %d/%d X%d H %d", settings.bar_code.narrow,
                         settings.bar_code.wide, settings.bar_code.magnification,
                         settings.bar_code.height));
  // Bit 0 is on/off and bits 1-2 the position, decoded the same way the journal decodes the
  // subtitle command.
  lines.push_back(Format("SUBTITLE      %s, POSITION %d", OnOff((settings.subtitle & 1) != 0),
                         (settings.subtitle >> 1) & 3));
  lines.push_back(Format("PRINT SPEED   %u, EXTENDED %u", unsigned{settings.print_speed},
                         unsigned{settings.print_speed_extended}));
  lines.push_back(Format("QUALITY %u, ENERGY CORR. %u", unsigned{settings.quality},
                         unsigned{settings.energy_correction}));
  lines.push_back("");
  lines.push_back(Format("HEAD          %d C", state.conditions.temperature));
  lines.push_back(Format("TICKETS CUT   %u", state.tickets_cut));
  // Pads with empty lines to 40, or cuts extra lines.
  lines.resize(kInfoPageLines);
  for (std::string &line : lines)
    if (line.size() > kInfoPageColumns) line.resize(kInfoPageColumns);
  return lines;
}

}  // namespace k72::vprinter
