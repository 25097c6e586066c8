// The version texts of the running program's own file, read through the toolbox's version
// functions (K72Tb_LvInit and friends). Header only: a tool that includes it links K72TB, the
// shared window layer itself does not.
//
//   std::optional<k72::toolwindow::VersionTexts> v = k72::toolwindow::ReadProgramVersionTexts();
#pragma once

#include <optional>
#include <string>

#include <QCoreApplication>

#include "K72TB.h"
#include "K72ToolWindow/tool_caption.h"

namespace k72::toolwindow {

// The texts of file, or nothing when the toolbox finds no version in it.
inline std::optional<VersionTexts> ReadVersionTexts(const std::string &file) {
  K72VersionInfo *info = K72Tb_LvInit(file.c_str());
  if (info == nullptr) return std::nullopt;
  auto text = [](const char *t) { return t != nullptr ? std::string(t) : std::string(); };
  VersionTexts v{text(K72Tb_LvGetRelease(info)), text(K72Tb_LvGetVersion(info)),
                 K72Tb_LvIsBeta(info) != 0, text(K72Tb_LvGetBeta(info))};
  K72Tb_LvExit(info);
  return v;
}

// The texts of the running program (QCoreApplication::applicationFilePath()).
inline std::optional<VersionTexts> ReadProgramVersionTexts() {
  const QString self = QCoreApplication::applicationFilePath();
  if (self.isEmpty()) return std::nullopt;
  return ReadVersionTexts(self.toStdString());
}

}  // namespace k72::toolwindow
