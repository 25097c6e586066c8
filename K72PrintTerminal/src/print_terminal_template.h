// The print terminal's two dialog templates: the main window with its printer selection, log,
// command line and grid of 24 user-command buttons, and the command list editor with the two
// edits of each user command. Ids are those of print_terminal_view.h.
//
//   namespace tw = k72::toolwindow;
//   tw::BuildDialog(dialog, k72::printterminal::PrintTerminalTemplate());   // IDC_1015, ...
//   tw::BuildDialog(editor, k72::printterminal::CommandListTemplate());     // IDC_1059, ...
#pragma once

#include "K72ToolWindow/dialog_template.h"

namespace k72::printterminal {

// The main window (dialog 102).
const k72::toolwindow::DialogTemplate &PrintTerminalTemplate();

// The command list editor (dialog 105): frames, row labels, 48 edits, Cancel (2) and OK (1).
const k72::toolwindow::DialogTemplate &CommandListTemplate();

}  // namespace k72::printterminal
