// The upload tool's dialog template (dialog 102): every control with its id, text and place in
// dialog units.
#pragma once

#include "K72ToolWindow/dialog_template.h"

namespace k72::uploadtool {

const k72::toolwindow::DialogTemplate &UploadToolTemplate();

// The warning of the wide character set group.
extern const char *const kWideWarning;

}  // namespace k72::uploadtool
