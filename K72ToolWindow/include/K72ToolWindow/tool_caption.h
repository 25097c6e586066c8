// Window captions of the tools: the template caption followed by the version suffix of the
// program's own file.
//
//   namespace tw = k72::toolwindow;
//   std::optional<tw::VersionTexts> v = tw::ReadProgramVersionTexts();   // tool_version.h
//   dialog.setWindowTitle(QString::fromStdString(tw::ToolCaption("VOLKENROD - K-72 SPEED TEST
//   TOOL", v)));
//   // "VOLKENROD - K-72 SPEED TEST TOOL - R1-V1.08 - 2007JAN31"
//
// The suffix is " - V?.??" when there is no version; otherwise " - ", "R" + release (when there
// is one), "-V" + version (when there is one), for a beta the beta text and " BETA", then
// " - 2007JAN31". The caption is cut to 500 characters and the suffix to 100.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace k72::toolwindow {

inline constexpr std::string_view kReleaseDate = "2007JAN31";

struct VersionTexts {
  std::string release;  // "1"
  std::string version;  // "1.08"
  bool beta = false;
  std::string beta_text;  // "b" for a beta, "0" otherwise
};

std::string CaptionSuffix(const std::optional<VersionTexts> &version);
std::string ToolCaption(std::string_view caption, const std::optional<VersionTexts> &version);

}  // namespace k72::toolwindow
