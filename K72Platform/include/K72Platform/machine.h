// The machine: one folder that holds a whole simulated installation (registry, spool, pipes,
// locks and the Windows-named folders). Every test makes its own temporary machine by setting
// K72_MACHINE, so nothing touches the user's state.
//
//   namespace kp = k72::platform;
//   if (kp::MachineStatus made = kp::InitMachine("/tmp/m"); !made) puts(made.message.c_str());
//   if (kp::MachineStatus ok = kp::CheckMachine(kp::MachineRoot()); ok)
//     std::filesystem::path drivers = kp::MachinePath(kp::MachineRoot(), kp::kDriverFolder);
//
// A machine is recognised by its marker file (kMachineMarkerFile) that names the schema of its
// layout and registry. InitMachine() creates a machine or completes one that is missing folders
// (it never touches what is stored); it refuses a folder that holds anything else. CheckMachine()
// is what every command and library runs before it uses a machine: a missing folder, a folder
// that is not a machine and a machine of a newer schema are clear errors, and nothing is
// created on the way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace k72::platform {

// $K72_MACHINE when set and not empty, else $XDG_STATE_HOME/k72/machine, else
// $HOME/.local/state/k72/machine. Only names the folder; it is not created here. The environment
// is read on every call.
std::filesystem::path MachineRoot();

// The schema of the layout and of registry.db that this build reads and writes.
inline constexpr int kMachineSchemaVersion = 1;

// The marker file in the machine root; its one line is "K72 machine schema <n>".
inline constexpr std::string_view kMachineMarkerFile = "k72-machine";
inline constexpr std::string_view kMachineMarkerPrefix = "K72 machine schema ";

// The layout, relative to the machine root (Windows names kept so the suite's own paths hold).
inline constexpr std::string_view kRegistryFile = "registry.db";
inline constexpr std::string_view kSpoolFolder = "spool";
inline constexpr std::string_view kPipeFolder = "pipe";  // mode 0700
inline constexpr std::string_view kLockFolder = "lock";
inline constexpr std::string_view kWindowsFolder = "WINDOWS";
inline constexpr std::string_view kSystemFolder = "WINDOWS/system32";
inline constexpr std::string_view kDriverFolder = "WINDOWS/system32/spool/drivers/w32x86";
inline constexpr std::string_view kDriverVersionFolder = "WINDOWS/system32/spool/drivers/w32x86/3";
inline constexpr std::string_view kInfFolder = "WINDOWS/inf";
inline constexpr std::string_view kProgramFilesFolder = "Program Files";
inline constexpr std::string_view kAllUsersProgramsFolder =
    "Documents and Settings/All Users/Start Menu/Programs";

// root / relative, for the names above.
std::filesystem::path MachinePath(const std::filesystem::path &root, std::string_view relative);

// The outcome of InitMachine() and CheckMachine(): code 0 when the machine is usable, else a
// platform error code (last_error.h) and a one-line message naming the folder.
struct MachineStatus {
  uint32_t code = 0;
  std::string message;
  explicit operator bool() const { return code == 0; }
};

// Checks that root is a machine this build can use. Codes: kErrorPathNotFound (no such folder,
// or no marker and an empty folder: "not initialised"), kErrorBadFormat (a folder that is not a
// machine, an unreadable marker, a newer schema), kErrorBadDb (registry.db missing).
MachineStatus CheckMachine(const std::filesystem::path &root);

// Creates the machine at root (parent folders too) or completes an existing one: the folders
// of the layout, the marker, registry.db with its tables and the base keys of the spooler.
// Idempotent. Refuses (kErrorBadFormat) a folder that already holds files but no marker, a
// machine of another schema, and a damaged registry.db (kErrorBadDb), which it leaves as it is.
// created is set to true when the machine did not exist before. A machine is private to its
// owner: every folder 0700 and every file 0600, whatever the umask; an existing machine whose
// entries allow the group or others anything is tightened, and *tightened (when given) counts
// the entries changed.
MachineStatus InitMachine(const std::filesystem::path &root, bool *created = nullptr,
                          size_t *tightened = nullptr);

}  // namespace k72::platform
