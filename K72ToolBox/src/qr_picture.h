// QR codes as pictures for the graphics lines, made with libqrencode: the text's bytes in 8-bit
// mode, the smallest symbol version that holds them at the error correction level asked for, and
// a quiet zone of four modules all round. Every module is module_dots x module_dots dots.
//
//   k72::toolbox::GreyPicture code;
//   std::string error;
//   if (!k72::toolbox::MakeQrPicture("https://example.org", 4, 'M', code, error)) complain(error);
#pragma once

#include <string>
#include <string_view>

#include "graphics_picture.h"

namespace k72::toolbox {

inline constexpr int kQrQuietModules = 4;
inline constexpr int kMaxQrModuleDots = 32;

// ecc is 'L', 'M', 'Q' or 'H'. False with error set for an empty text, a bad level or module
// size, a text too long for any QR code at that level, and a symbol wider than the head.
bool MakeQrPicture(std::string_view text, int module_dots, char ecc, GreyPicture &picture,
                   std::string &error);

}  // namespace k72::toolbox
