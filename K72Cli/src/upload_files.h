// The files of the upload commands: why the toolbox refused one, in words, and whether a
// character set's glyphs came out blank.
//
//   K72UploadSession *s = StartUploadSession(UploadFile{"charset", "latin.bmp", 3000, true,
//   false});
//   // throws CommandError "wrong picture size: latin.bmp is 300 x 136 pixels; expected ..."
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "K72TB.h"

namespace k72::cli {

// What to read: kind "firmware", "charset" or "wide"; secondary and large for character sets.
struct UploadFile {
  std::string kind;
  std::string path;
  uint16_t version = 3000;
  bool secondary = false;
  bool large = false;
};

// Starts the toolbox's session for file; throws CommandError saying what is wrong with the file
// (missing, not a file, empty, LF-only lines, not Intel HEX, not a bitmap, its size, depth or
// compression) when it cannot be used.
K72UploadSession *StartUploadSession(const UploadFile &file);
// The get and end functions of the kind's sessions.
using UploadGetFunction = int32_t (*)(K72UploadSession *, int32_t, uint8_t **, uint16_t *);
using UploadEndFunction = void (*)(K72UploadSession *);
UploadGetFunction UploadGet(const std::string &kind);
UploadEndFunction UploadEnd(const std::string &kind);

// Throws CommandError unless path names an existing regular file.
void RequireFile(const std::string &path);
std::vector<uint8_t> ReadBytes(const std::string &path);

// True when every data piece of a block stream (1B CD 80 F7 and 128 bytes) holds only zero
// bytes and there is at least one: a character set whose every glyph is blank.
bool AllGlyphsBlank(const std::vector<uint8_t> &stream);
// The warning for it, naming what to check.
std::string BlankGlyphsWarning(const std::string &what);

}  // namespace k72::cli
