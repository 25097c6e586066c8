/*
 * Carries out the file steps of a removal on the worker. A FileTask holds entries that AddEntry
 * builds from the folder names read when the task is made. Execute runs, between Begin and End,
 * either the deletion of each entry or the scan of setup files. Both steps delete through
 * RemoveFileWithRename, which moves a file to NAME.delete first and schedules it for deletion at
 * restart when it cannot be deleted; any need for a reboot is passed on with SetRebootNeeded.
 */
#include "engine/file_task.h"

#include "K72Platform/files.h"
#include "K72Platform/find_files.h"
#include "K72Platform/folders.h"
#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"
#include "K72Platform/restart.h"
#include "K72Platform/spooler.h"

namespace k72::uninstaller {
namespace {

namespace kp = k72::platform;

constexpr std::string_view kDeleteSuffix = ".delete";

// The whole text of a file opened through the platform (so a deletion waits for no reader
// that is gone); nothing when it cannot be opened or read.
std::optional<std::string> ReadTextFile(const std::string &path) {
  // A file that cannot be opened, or a read that fails partway, gives nothing rather than part of
  // the text.
  kp::File file = kp::File::Open(path, kp::FileAccess::kRead, kp::FileDisposition::kOpenExisting);
  if (!file.valid()) return std::nullopt;
  std::string text;
  char chunk[8192];
  for (;;) {
    const int64_t n = file.Read(chunk, sizeof chunk);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

// The lines of a text file with their line breaks (LF or CR LF) removed.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  // A last line without a break is kept, and a final break adds no empty line: "a\r\nb\n" gives
  // "a" and "b".
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

}  // namespace

std::string RemoveFileWithRename(std::string_view path, bool *reboot_needed) {
  const std::string aside = std::string(path) + std::string(kDeleteSuffix);
  kp::DeleteFile(aside);  // a leftover of an earlier run; whatever happens, the move tells
  if (!kp::MoveFile(path, aside)) {
    const uint32_t error = kp::LastError();
    kp::ScheduleDeleteAtRestart(aside);
    return Format("failed ! (Error %d)\r\n", static_cast<int>(error));
  }
  if (kp::DeleteFile(aside)) return "done. (Deleted)\r\n";
  if (reboot_needed != nullptr) *reboot_needed = true;
  kp::ScheduleDeleteAtRestart(aside);
  return "done. (Reboot needed)\r\n";
}

bool SetupLineNamesDriver(std::string_view line, std::string_view text) {
  // The search starts at offset 1, so a match at the first character is skipped. For text "K-72",
  // the line "K-72=x" does not count but "Driver=K-72" does.
  return !text.empty() && line.size() > 0 && line.find(text, 1) != std::string_view::npos;
}

std::string MachineFolderName(const std::filesystem::path &folder) {
  if (folder.empty()) return {};
  // lexically_relative works on the path text alone. A folder equal to the root gives ".", which
  // becomes plain "C:"; with root /m, the folder /m/WINDOWS/system32 becomes
  // "C:\WINDOWS\system32".
  const std::filesystem::path relative = folder.lexically_relative(kp::MachineRoot());
  if (relative.empty() || *relative.begin() == "..") return folder.string();
  std::string name = "C:";
  for (const std::filesystem::path &part : relative) {
    if (part == ".") continue;
    name += '\\';
    name += part.string();
  }
  return name;
}

FileTask::FileTask(int32_t kind) : kind_(kind) {
  // AddEntry relies on these names, so the constructor fixes them before any entry is added.
  windows_folder_ = MachineFolderName(kp::WindowsFolder());
  system_folder_ = MachineFolderName(kp::SystemFolder());
  driver_folder_ = MachineFolderName(kp::PrinterDriverFolder());
}

// The name is inserted with %.*s because a string_view need not end in a null character.
bool FileTask::AddEntry(int32_t location, std::string_view name) {
  switch (location) {
    case kAsGiven:
      entries_.emplace_back(name);
      return true;
    case kInWindowsFolder:
      entries_.push_back(
          Format("%s\\%.*s", windows_folder_.c_str(), static_cast<int>(name.size()), name.data()));
      return true;
    case kInSystemFolder:
      entries_.push_back(
          Format("%s\\%.*s", system_folder_.c_str(), static_cast<int>(name.size()), name.data()));
      return true;
    case kInDriverFolder:
      entries_.push_back(Format("%s\\3\\%.*s", driver_folder_.c_str(),
                                static_cast<int>(name.size()), name.data()));
      return true;
    default:
      return false;
  }
}

void FileTask::Execute() {
  Begin();
  switch (kind_) {
    case kRemoveFiles:
      RemoveFiles();
      break;
    case kScanSetupFiles:
      ScanSetupFiles();
      break;
    default:
      break;
  }
  End();
}

void FileTask::RemoveFiles() {
  const int count = static_cast<int>(entries_.size());
  Status(Format("Removing %d files ...", count));
  for (const std::string &entry : entries_) {
    // An empty full path is counted as not found, just like a name the finder cannot match.
    const std::string path = kp::FullPathName(entry);
    Log(Format("File %s:\r\n", path.c_str()));
    Log("Removing file\t\t");
    kp::FileFinder finder;
    if (path.empty() || !finder.First(path)) {
      Log("done. (Not found)\r\n");
      continue;
    }
    bool reboot = false;
    Log(RemoveFileWithRename(path, &reboot));
    if (reboot) SetRebootNeeded();
  }
  Status(Format("%d files removed.", count));
}

void FileTask::ScanSetupFiles() {
  // With fewer than three entries (mask, folder, text), the scan ends without a single log or
  // status line.
  if (entries_.size() < 3) return;
  const std::string &mask = entries_[0];
  const std::string &folder = entries_[1];
  const std::string &text = entries_[2];
  Status(Format("Scanning files for %s ...", text.c_str()));
  Log(Format("Filemask %s:\r\n", mask.c_str()));
  int removed = 0;
  kp::FileFinder finder;
  for (bool more = finder.First(mask); more; more = finder.Next()) {
    if (finder.current().is_directory) continue;
    // Each found name is joined to the folder entry as it stands, so that entry needs its own
    // trailing backslash.
    const std::string path = folder + finder.current().name;
    const std::optional<std::string> contents = ReadTextFile(path);
    // Files that cannot be read are skipped without a log line.
    if (!contents) continue;
    Log(Format("Scanning file %s ....\r\n", path.c_str()));
    for (std::string_view line : Lines(*contents)) {
      if (!SetupLineNamesDriver(line, text)) continue;
      bool reboot = false;
      // The outcome texts of both removals are dropped; only the summary line below is logged for
      // the file.
      RemoveFileWithRename(path, &reboot);
      // The precompiled companion: the same name with the extension pnf.
      const std::string companion = path.substr(0, path.size() >= 3 ? path.size() - 3 : 0) + "pnf";
      RemoveFileWithRename(companion, &reboot);
      if (reboot) SetRebootNeeded();
      Log(Format("File %s removed.\r\n", path.c_str()));
      ++removed;
      // One matching line is enough, and the rest of the file is not checked.
      break;
    }
  }
  Log(Format("%d files removed\r\n", removed));
}

}  // namespace k72::uninstaller
