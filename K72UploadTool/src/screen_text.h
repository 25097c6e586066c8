// Texts between the 8-bit world of the tool's behaviour (Windows-1252 « », file names in the
// file system's UTF-8) and the screen.
//
//   ScreenText("SELECTED FIRMWARE\n\xAB/data/ä.K72FW\xBB")  ->  "SELECTED
//   FIRMWARE\n«/data/ä.K72FW»"
#pragma once

#include <QString>

#include <string>

namespace k72::uploadtool {

// Valid UTF-8 sequences are read as UTF-8, every other byte as Windows-1252.
QString ScreenText(const std::string &bytes);

}  // namespace k72::uploadtool
