// What the uninstaller removes and in which order: the K-72 printers of the machine, the
// driver's file list, the setup-file search and the driver's registry keys, and the runs built
// from them.
//
//   TaskQueue queue;
//   queue.Start();
//   std::vector<std::string> printers = ListK72Printers();
//   int total = QueueCompleteRemoval(queue, printers);   // 2 * printers.size() + 6 tasks
//
// The complete removal, in this order: the jobs of every listed printer are cancelled, then
// every listed printer is removed, then the driver; the spooler is stopped; the driver's files
// and the setup information files that name the driver are deleted, then the registry keys;
// the spooler is started again.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_task.h"
#include "engine/registry_task.h"
#include "engine/task_queue.h"

namespace k72::uninstaller {

inline constexpr std::string_view kDriverName = "VOLKENROD K-72 THERMAL PRINTER";
inline constexpr std::string_view kMonitorName = "K-72 Print Job Language Monitor";

// The printer list is read into a buffer of this size (records of the original layout); a list
// that does not fit counts as none.
inline constexpr size_t kPrinterListBytes = 0x20000;

struct FileEntry {
  int32_t location;  // FileTask::kAsGiven ... kInDriverFolder
  const char *name;
};

// The driver's files; "K72RC.dll" stands in both the system folder and the driver folder.
inline constexpr std::array<FileEntry, 12> kDriverFiles = {{
    {FileTask::kInSystemFolder, "K72PM.dll"},
    {FileTask::kInSystemFolder, "K72SDK.dll"},
    {FileTask::kInSystemFolder, "K72TB.dll"},
    {FileTask::kInSystemFolder, "K72VS.dll"},
    {FileTask::kInSystemFolder, "K72RC.dll"},
    {FileTask::kInSystemFolder, "K72TB2.dll"},
    {FileTask::kInDriverFolder, "K72UD.dll"},
    {FileTask::kInDriverFolder, "K72UD.ini"},
    {FileTask::kInDriverFolder, "K72UI.dll"},
    {FileTask::kInDriverFolder, "K72RC.dll"},
    {FileTask::kInDriverFolder, "K72.gpd"},
    {FileTask::kInDriverFolder, "K72.BUD"},
}};

// The setup-file search: file mask, folder of the found files, search text.
inline constexpr std::array<FileEntry, 3> kSetupFileSearch = {{
    {FileTask::kInWindowsFolder, "inf\\oem*.inf"},
    {FileTask::kInWindowsFolder, "inf\\"},
    {FileTask::kAsGiven, "VOLKENROD K-72 THERMAL PRINTER"},
}};

// The driver's registry keys below HKEY_LOCAL_MACHINE, in the order they are removed (built
// once).
const std::vector<std::string> &DriverKeyPaths();

// The names of the machine's printers whose driver name is exactly kDriverName (byte for byte),
// in the spooler's order. Empty when the spooler cannot list its printers or the list does not
// fit into kPrinterListBytes.
std::vector<std::string> ListK72Printers();

// The tasks of the lists above.
std::unique_ptr<FileTask> MakeDriverFileTask();
std::unique_ptr<FileTask> MakeSetupFileTask();
std::unique_ptr<RegistryTask> MakeRegistryTask();

// Queues the complete removal for the listed printers; returns the number of tasks queued
// (2n + 6).
int QueueCompleteRemoval(TaskQueue &queue, const std::vector<std::string> &printers);

// Queues the removal of the printer at index of the list: the complete removal when it is the
// only one listed, else that printer alone. Returns the number of tasks queued (0 for an index
// outside the list).
int QueueSelectedRemoval(TaskQueue &queue, const std::vector<std::string> &printers, size_t index);

}  // namespace k72::uninstaller
