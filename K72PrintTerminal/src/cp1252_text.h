// The terminal's 8-bit texts (Windows-1252: » and « are the bytes BB and AB) to and from the
// screen's Unicode, byte for byte in both directions.
//
//   QString shown = ScreenText("12:00:01 \xBB CMD  \xBB [0a]");     // "12:00:01 » CMD  » [0a]"
//   std::string bytes;
//   QString refused;
//   if (!TerminalBytes(edit->text(), bytes, refused))
//     complain("the character " + refused + " cannot be sent");
#pragma once

#include <QString>

#include <string>

namespace k72::printterminal {

// Every byte read as its Windows-1252 character (the five bytes the code page leaves free keep
// their own code points, so nothing is lost).
QString ScreenText(const std::string &bytes);

// text as Windows-1252 bytes; false (bytes untouched) when a character has no byte there, with
// that character in refused.
bool TerminalBytes(const QString &text, std::string &bytes, QString &refused);

}  // namespace k72::printterminal
