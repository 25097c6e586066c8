#include "K72Platform/machine.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "K72Platform/last_error.h"
#include "K72Platform/registry.h"
#include "registry_internal.h"

namespace k72::platform {
namespace {

namespace fs = std::filesystem;

const char *NonEmptyEnv(const char *name) {
  const char *value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

MachineStatus Problem(uint32_t code, std::string message) {
  return MachineStatus{code, std::move(message)};
}

std::string Quoted(const fs::path &path) {
  return "'" + path.string() + "'";
}

// The schema number in the marker, 0 when the marker is missing, -1 when it is unreadable.
int ReadMarker(const fs::path &root) {
  std::error_code ec;
  const fs::path marker = MachinePath(root, kMachineMarkerFile);
  if (!fs::exists(marker, ec)) return 0;
  std::ifstream in(marker, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || line.size() > 64) return -1;
  if (line.rfind(kMachineMarkerPrefix, 0) != 0) return -1;
  const std::string number = line.substr(kMachineMarkerPrefix.size());
  if (number.empty() || number.size() > 6 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  const int schema = std::atoi(number.c_str());
  return schema > 0 ? schema : -1;
}

// Takes every permission of the group and of others away below root (root included), without
// following symbolic links; returns how many entries were changed.
size_t TightenTree(const fs::path &root) {
  size_t changed = 0;
  auto tighten = [&changed](const fs::path &path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return;
    if ((info.st_mode & 077) == 0) return;
    if (::chmod(path.c_str(), info.st_mode & 07700) == 0) ++changed;
  };
  tighten(root);
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec))
    tighten(it->path());
  return changed;
}

// The folders of the layout, in creation order, with their modes.
struct Folder {
  std::string_view path;
  fs::perms mode;
};
// A machine is its owner's alone: its job names, printed texts, pipes and locks included.
constexpr fs::perms kShared = fs::perms::owner_all;
constexpr Folder kFolders[] = {
    {kSpoolFolder, kShared},         {kPipeFolder, fs::perms::owner_all},
    {kLockFolder, kShared},          {kWindowsFolder, kShared},
    {kSystemFolder, kShared},        {kDriverFolder, kShared},
    {kDriverVersionFolder, kShared}, {kInfFolder, kShared},
    {kProgramFilesFolder, kShared},  {kAllUsersProgramsFolder, kShared},
};

// The spooler's base keys and the values other modules read from a fresh machine.
uint32_t SeedRegistry(const fs::path &root) {
  uint32_t error = kErrorSuccess;
  std::shared_ptr<Registry> reg = Registry::ForMachine(root, &error);
  if (!reg) return error;
  Registry::Transaction tx(*reg);
  if (tx.status()) return tx.status();
  static constexpr std::string_view kKeys[] = {
      "System\\CurrentControlSet\\Control\\Print\\Printers",
      "System\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3",
      "System\\CurrentControlSet\\Control\\Print\\Monitors",
      "Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers",
  };
  RegistryKey key;
  for (std::string_view path : kKeys) {
    if (uint32_t code = reg->CreateKey(kHkeyLocalMachine, path, &key)) return code;
  }
  // The Program Files folder as the vendor setup reads it, in the suite's own spelling; the
  // path helper (folders.h) finds it inside the machine. A value already there is kept.
  if (uint32_t code =
          reg->CreateKey(kHkeyLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion", &key))
    return code;
  RegistryValue current;
  if (reg->GetValue(key, "ProgramFilesDir", &current) == kErrorFileNotFound) {
    if (uint32_t code =
            reg->SetValue(key, "ProgramFilesDir", RegistryValue::String("C:\\Program Files")))
      return code;
  }
  return tx.Commit();
}

// True when every entry of root is a name of the layout: an empty folder, or one that an
// interrupted InitMachine() left behind, which may be completed.
bool OnlyLayoutEntries(const fs::path &root) {
  static constexpr std::string_view kTopNames[] = {kRegistryFile,       "registry.db-wal",
                                                   "registry.db-shm",   "registry.db-journal",
                                                   kSpoolFolder,        kPipeFolder,
                                                   kLockFolder,         kWindowsFolder,
                                                   kProgramFilesFolder, "Documents and Settings"};
  std::error_code ec;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    bool known = false;
    for (std::string_view top : kTopNames) known = known || name == top;
    if (!known) return false;
  }
  return !ec;
}

}  // namespace

fs::path MachineRoot() {
  if (const char *machine = NonEmptyEnv("K72_MACHINE")) return machine;
  if (const char *state = NonEmptyEnv("XDG_STATE_HOME")) return fs::path(state) / "k72/machine";
  const char *home = NonEmptyEnv("HOME");
  return fs::path(home ? home : "/") / ".local/state/k72/machine";
}

fs::path MachinePath(const fs::path &root, std::string_view relative) {
  return root / fs::path(relative);
}

MachineStatus CheckMachine(const fs::path &root) {
  std::error_code ec;
  if (!fs::exists(root, ec)) {
    return Problem(kErrorPathNotFound,
                   "no K-72 machine at " + Quoted(root) + " (create one with 'k72 machine init')");
  }
  if (!fs::is_directory(root, ec)) {
    return Problem(kErrorBadFormat, Quoted(root) + " is not a folder, so not a K-72 machine");
  }
  const int schema = ReadMarker(root);
  if (schema == 0) {
    if (OnlyLayoutEntries(root)) {
      return Problem(kErrorPathNotFound, "the K-72 machine at " + Quoted(root) +
                                             " is not initialised (run 'k72 machine init')");
    }
    return Problem(kErrorBadFormat, Quoted(root) + " is not a K-72 machine (no " +
                                        std::string(kMachineMarkerFile) + " file)");
  }
  if (schema < 0) {
    return Problem(
        kErrorBadFormat,
        "the machine marker " + Quoted(MachinePath(root, kMachineMarkerFile)) + " is unreadable");
  }
  if (schema != kMachineSchemaVersion) {
    return Problem(kErrorBadFormat, "the K-72 machine at " + Quoted(root) + " has schema " +
                                        std::to_string(schema) + "; this program reads schema " +
                                        std::to_string(kMachineSchemaVersion));
  }
  if (!fs::is_regular_file(MachinePath(root, kRegistryFile), ec)) {
    return Problem(kErrorBadDb,
                   "the K-72 machine at " + Quoted(root) + " has no " + std::string(kRegistryFile));
  }
  return {};
}

MachineStatus InitMachine(const fs::path &root, bool *created, size_t *tightened) {
  if (tightened) *tightened = 0;
  if (created) *created = false;
  std::error_code ec;
  const int schema = fs::exists(root, ec) && fs::is_directory(root, ec) ? ReadMarker(root) : 0;
  if (fs::exists(root, ec)) {
    if (!fs::is_directory(root, ec))
      return Problem(kErrorBadFormat, Quoted(root) + " exists and is not a folder");
    if (schema == 0 && !OnlyLayoutEntries(root)) {
      return Problem(kErrorBadFormat, Quoted(root) +
                                          " already holds files and is not a K-72 machine; "
                                          "choose an empty or new folder");
    }
    if (schema < 0 || (schema > 0 && schema != kMachineSchemaVersion)) {
      MachineStatus why = CheckMachine(root);
      return why ? Problem(kErrorBadFormat, "cannot initialise " + Quoted(root)) : why;
    }
  }
  const bool fresh = schema == 0;
  // A machine made by an earlier version, or under another umask, is made private.
  const size_t tightened_entries = TightenTree(root);
  if (tightened && !fresh) *tightened = tightened_entries;
  fs::create_directories(root, ec);
  if (!ec) fs::permissions(root, fs::perms::owner_all, ec);
  if (ec) {
    return Problem(kErrorAccessDenied,
                   "cannot create the machine folder " + Quoted(root) + ": " + ec.message());
  }
  for (const Folder &folder : kFolders) {
    const fs::path path = MachinePath(root, folder.path);
    fs::create_directories(path, ec);
    if (!ec) fs::permissions(path, folder.mode, ec);
    if (ec)
      return Problem(kErrorAccessDenied, "cannot create " + Quoted(path) + ": " + ec.message());
  }
  TightenTree(root);  // the folders made on the way to the layout's
  const fs::path registry = MachinePath(root, kRegistryFile);
  detail::ForgetRegistry(root);  // look at the file afresh, not through a cached connection
  if (uint32_t code = detail::InitRegistryFile(registry)) {
    std::string why = code == kErrorBadDb
                          ? " is damaged or not a K-72 registry; it was left as it is"
                          : " cannot be written (error " + std::to_string(code) + ")";
    return Problem(code, Quoted(registry) + why);
  }
  if (fresh) {
    // The marker comes last, so a machine is recognised only once its registry exists.
    const fs::path marker = MachinePath(root, kMachineMarkerFile);
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    out << kMachineMarkerPrefix << kMachineSchemaVersion << "\n";
    out.close();
    fs::permissions(marker, fs::perms::owner_read | fs::perms::owner_write, ec);
    if (!out || ec) return Problem(kErrorCantWrite, "cannot write " + Quoted(marker));
  }
  detail::ForgetRegistry(root);
  if (uint32_t code = SeedRegistry(root)) {
    return Problem(code, "cannot set up the registry of " + Quoted(root) + " (error " +
                             std::to_string(code) + ")");
  }
  if (created) *created = fresh;
  return {};
}

}  // namespace k72::platform
