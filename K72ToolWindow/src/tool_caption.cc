// Window captions with the program's version suffix.
#include "K72ToolWindow/tool_caption.h"

namespace k72::toolwindow {

std::string CaptionSuffix(const std::optional<VersionTexts> &version) {
  if (!version) return " - V?.??";
  std::string suffix = " - ";
  if (!version->release.empty()) suffix += "R" + version->release;
  if (!version->version.empty()) suffix += "-V" + version->version;
  if (version->beta) suffix += version->beta_text + " BETA";
  suffix += " - ";
  suffix += kReleaseDate;
  if (suffix.size() > 100) suffix.resize(100);
  return suffix;
}

std::string ToolCaption(std::string_view caption, const std::optional<VersionTexts> &version) {
  // The caption is cut to 500 characters, so a title never exceeds 600.
  std::string title(caption.substr(0, 500));
  return title + CaptionSuffix(version);
}

}  // namespace k72::toolwindow
