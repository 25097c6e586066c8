// The printer's own information page, printed for "print info" (1B CD 00 FF): firmware version,
// what flash holds, the settings in force and a few counters. Every line fits 37 columns (the
// 12 x 24 font across the head); the page is padded with blank lines to the 40 lines that the
// paper motion counts for it.
//
//   std::vector<std::string> lines = k72::vprinter::InfoPageLines(printer, sets, settings, 2);
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "character_sets.h"
#include "print_settings.h"
#include "printer.h"

namespace k72::vprinter {

inline constexpr size_t kInfoPageLines = 40;
inline constexpr size_t kInfoPageColumns = 37;

std::vector<std::string> InfoPageLines(VirtualPrinter &printer, CharacterSets &sets,
                                       const PrintSettings &settings, size_t registered_images);

}  // namespace k72::vprinter
