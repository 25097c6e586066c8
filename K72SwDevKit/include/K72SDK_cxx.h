// C++ conveniences over K72SDK.h for the suite's own programs (the tools and k72); header only,
// not installed with the SDK.
//
//   for (const std::string &name : k72::sdk::ListK72Printers()) ...
//   if (!k72::sdk::IsListedK72Printer("K-72 Receipt")) ...
//   std::stable_sort(names.begin(), names.end(), k72::sdk::PrinterNameLess);
#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "K72SDK.h"

namespace k72::sdk {

// The K-72 printers in the order the enumeration delivers them, or nothing when the
// enumeration could not start (no machine, the registry unreadable).
inline std::optional<std::vector<std::string>> EnumerateK72Printers() {
  PrinterEnumHandle printers = K72Sdk_PmStartEnumPrinter();
  if (printers == nullptr) return std::nullopt;
  std::vector<std::string> names;
  for (const char *name = K72Sdk_PmEnumPrinter(printers, 1); name != nullptr;
       name = K72Sdk_PmEnumPrinter(printers, 0))
    names.emplace_back(name);
  K72Sdk_PmEndEnumPrinter(printers);
  return names;
}

// The same list, empty when the enumeration could not start.
inline std::vector<std::string> ListK72Printers() {
  return EnumerateK72Printers().value_or(std::vector<std::string>{});
}

// Printer names as the spooler compares them: without regard to ASCII case.
inline bool PrinterNameLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}
inline bool SamePrinterName(std::string_view a, std::string_view b) {
  return !PrinterNameLess(a, b) && !PrinterNameLess(b, a);
}

// Whether name (exactly, case included) is one of the K-72 printers listed.
inline bool IsListedK72Printer(const std::string &name) {
  for (const std::string &each : ListK72Printers())
    if (each == name) return true;
  return false;
}

}  // namespace k72::sdk
