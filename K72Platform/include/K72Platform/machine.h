// The machine: one folder that holds a whole simulated installation (registry, spool, pipes,
// locks and the Windows-named folders). Every test makes its own temporary machine by setting
// K72_MACHINE, so nothing touches the user's state.
//
//   std::filesystem::path root = k72::platform::MachineRoot();
#pragma once

#include <filesystem>

namespace k72::platform {

// $K72_MACHINE when set and not empty, else $XDG_STATE_HOME/k72/machine, else
// $HOME/.local/state/k72/machine. Only names the folder; it is not created here.
std::filesystem::path MachineRoot();

}  // namespace k72::platform
