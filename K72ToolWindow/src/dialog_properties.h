// Names of the dynamic properties the builder leaves on a dialog and its controls, read back by
// the description.
#pragma once

namespace k72::toolwindow {

inline constexpr char kPropDialogUnits[] = "k72DialogUnits";    // QRect on each control
inline constexpr char kPropControlId[] = "k72ControlId";        // int on each control
inline constexpr char kPropTableIndex[] = "k72TableIndex";      // int: the row of the template
inline constexpr char kPropAvgCharWidth[] = "k72AvgCharWidth";  // on the dialog
inline constexpr char kPropCharHeight[] = "k72CharHeight";
inline constexpr char kPropXScale[] = "k72XScale";
inline constexpr char kPropYScale[] = "k72YScale";

}  // namespace k72::toolwindow
