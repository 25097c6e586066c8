// The renderer's commands on the printer's control interface:
//
//   picture [FILE]   the ticket being printed so far (with the line not yet fed) as a PNG in FILE,
//                    by default current-ticket.png in the ticket folder; "ok FILE rows=N"
//   job [NAME]       tickets that begin from now on carry NAME in their file names; without
//                    NAME they carry none; "ok job=NAME"
//   tickets          "ok tickets=N folder=DIR": tickets finished so far and where they go
//
//   k72::vprinter::AddRenderCommands(server.control(), renderer, journal);
#pragma once

#include "control.h"
#include "journal.h"
#include "renderer.h"

namespace k72::vprinter {

inline constexpr const char *kPictureSoFarName = "current-ticket.png";

void AddRenderCommands(Control &control, Renderer &renderer, Journal &journal);

}  // namespace k72::vprinter
