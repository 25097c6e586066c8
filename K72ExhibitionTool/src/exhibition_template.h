// The exhibition window's dialog template: the banner, the two printer panels, the control pad
// and Exit, in dialog units.
//
//   tw::BuildDialog(dialog, ExhibitionTemplate());   // IDC_1000, IDC_1014, ...
#pragma once

#include "K72ToolWindow/dialog_template.h"

namespace k72::exhibition {

// The id of the banner picture (no id in the template; placed first, so it is IDC_STATIC_1).
inline constexpr char kBannerName[] = "IDC_STATIC_1";

const k72::toolwindow::DialogTemplate &ExhibitionTemplate();

}  // namespace k72::exhibition
