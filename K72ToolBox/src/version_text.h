// Parsing of a four-number FileVersion text ("1, 1, 8, 0") into the release, version and beta
// texts that the programs show in their captions.
//
//   auto parsed = k72::toolbox::ParseFileVersion("1, 1, 8, 2");
//   // parsed->release "1", parsed->version "1.08", parsed->is_beta true, parsed->beta "b"
//
// The numbers are separated by any characters that are not decimal digits. The release has one
// to three digits, the version's first part up to two, its second part is written with at least
// two digits and the whole version text keeps to five characters; the fourth number is the beta
// number (0 for a release, else 1..26 as the letters a..z, 0 and 1 both giving a, 26 and above
// z). Trailing text after the fourth number is ignored. A text that breaks these rules has no
// version.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace k72::toolbox {

struct ParsedVersion {
  char version[6];  // e.g. "1.08"
  char release[4];  // e.g. "1"
  bool is_beta;
  char beta[4];  // "a".."z" for a beta, "0" otherwise
};

std::optional<ParsedVersion> ParseFileVersion(std::string_view text);

}  // namespace k72::toolbox
