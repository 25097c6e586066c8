// The file steps of a removal: deleting the driver's files by name, and finding and deleting
// the setup information files that installed the driver (with their precompiled companions).
// A file in use is moved aside to NAME.delete and deleted at the next restart.
//
//   auto files = std::make_unique<FileTask>(FileTask::kRemoveFiles);
//   files->AddEntry(FileTask::kInSystemFolder, "K72TB.dll");      // <system folder>\K72TB.dll
//   files->AddEntry(FileTask::kInDriverFolder, "K72UD.dll");      // <driver folder>\3\K72UD.dll
//   queue.Enqueue(std::move(files));
//
//   auto scan = std::make_unique<FileTask>(FileTask::kScanSetupFiles);
//   scan->AddEntry(FileTask::kInWindowsFolder, "inf\\oem*.inf");  // file mask
//   scan->AddEntry(FileTask::kInWindowsFolder, "inf\\");          // folder of the found files
//   scan->AddEntry(FileTask::kAsGiven, "VOLKENROD K-72 THERMAL PRINTER");  // search text
//
// The Windows, system and printer-driver folders are read once, when the task is made, and
// named as the machine's programs see them ("C:\WINDOWS\system32"), so names match without
// regard to case as they do there; a folder that cannot be read is taken as empty.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/uninstall_task.h"

namespace k72::uninstaller {
// The name of a folder of the machine as the suite's programs write it: "C:" and the path below
// the machine root with backslashes. A folder outside the machine keeps its name; an empty one
// stays empty.
std::string MachineFolderName(const std::filesystem::path &folder);

// Deletes path, moving it aside first: NAME.delete (a leftover of an earlier run) is deleted,
// NAME is renamed to NAME.delete, and that is deleted. Returns the log text of the outcome:
//   "done. (Deleted)\r\n"       deleted;
//   "done. (Reboot needed)\r\n" in use: moved aside and scheduled for deletion at restart
//                               (*reboot_needed is set);
//   "failed ! (Error %d)\r\n"   could not be moved (the code of the failure); NAME.delete is
//                               scheduled for deletion at restart all the same.
std::string RemoveFileWithRename(std::string_view path, bool *reboot_needed);

// True when line holds text at an offset greater than zero (case-sensitive): a mention at the
// very first character of a line is a section or key name of the setup file, not a reference
// to the driver.
bool SetupLineNamesDriver(std::string_view line, std::string_view text);

class FileTask : public UninstallTask {
 public:
  static constexpr int32_t kRemoveFiles = 0;
  static constexpr int32_t kScanSetupFiles = 1;

  // Location codes of AddEntry().
  static constexpr int32_t kAsGiven = 0;
  static constexpr int32_t kInWindowsFolder = 1;  // "%s\\%s"   (Windows folder, name)
  static constexpr int32_t kInSystemFolder = 2;   // "%s\\%s"   (system folder, name)
  static constexpr int32_t kInDriverFolder = 3;   // "%s\\3\\%s" (printer-driver folder, name)

  explicit FileTask(int32_t kind);

  // Appends an entry built from name as the location code says; false (nothing added) for an
  // unknown code.
  bool AddEntry(int32_t location, std::string_view name);
  const std::vector<std::string> &entries() const { return entries_; }

  void Execute() override;

 private:
  void RemoveFiles();
  void ScanSetupFiles();

  std::vector<std::string> entries_;
  std::string windows_folder_;
  std::string system_folder_;
  std::string driver_folder_;
  int32_t kind_;
};

}  // namespace k72::uninstaller
