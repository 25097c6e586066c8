// The cutter demo's dialog template: every control with its id, text and place in dialog units.
#pragma once

#include "K72ToolWindow/dialog_template.h"

namespace k72::cutterdemo {

// The main window (dialog 102, 497 × 353 dialog units).
const k72::toolwindow::DialogTemplate &CutterDemoTemplate();

}  // namespace k72::cutterdemo
