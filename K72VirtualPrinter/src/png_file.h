// Tickets as PNG files: one bit a dot (black ink on white paper), 8 dots a millimetre recorded in
// the file, so picture viewers show a ticket at its real size. Reading back takes any PNG (for
// golden pictures and tests): a pixel is ink when it is darker than mid-grey.
//
//   std::string error;
//   if (!k72::vprinter::WritePng("ticket-000001.png", ticket, error)) complain(error);
//   std::optional<k72::vprinter::Bitmap> back = k72::vprinter::ReadPng("golden.png", error);
#pragma once

#include <optional>
#include <string>

#include "bitmap.h"

namespace k72::vprinter {

// Writes picture to path (replacing it) through a temporary file beside it, so a reader never
// sees half a file. A bitmap without rows or columns cannot be a PNG: false with error set.
bool WritePng(const std::string &path, const Bitmap &picture, std::string &error);

// The picture in path; nothing, with error set, when it cannot be read or is not a PNG.
std::optional<Bitmap> ReadPng(const std::string &path, std::string &error);

}  // namespace k72::vprinter
