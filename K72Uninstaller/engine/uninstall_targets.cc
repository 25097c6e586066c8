/*
 * Builds the removal's tasks in removal order. The key paths, file tasks and registry task come
 * from constant tables, and ListK72Printers filters the spooler's printers by driver name.
 * QueueCompleteRemoval and QueueSelectedRemoval enqueue the tasks and return how many they added,
 * which FollowRun uses as its total.
 */
#include "engine/uninstall_targets.h"

#include "K72Platform/spooler.h"
#include "engine/printer_task.h"
#include "engine/spooler_task.h"

namespace k72::uninstaller {

namespace kp = k72::platform;

const std::vector<std::string> &DriverKeyPaths() {
  static const std::vector<std::string> paths = {
      "System\\CurrentControlSet\\Control\\Print\\Printers\\" + std::string(kDriverName),
      "System\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\"
      "Version-3\\" +
          std::string(kDriverName),
      "System\\CurrentControlSet\\Control\\Print\\Monitors\\" + std::string(kMonitorName),
      "Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\" +
          std::string(kDriverName),
  };
  return paths;
}

std::vector<std::string> ListK72Printers() {
  std::vector<kp::PrinterInfo2> printers;
  if (!kp::EnumPrinters(&printers)) return {};
  size_t bytes = 0;
  for (const kp::PrinterInfo2 &printer : printers) bytes += kp::PrinterInfo2Bytes(printer);
  // A list that is too large yields no names at all rather than a shortened list.
  if (bytes > kPrinterListBytes) return {};
  std::vector<std::string> names;
  for (const kp::PrinterInfo2 &printer : printers) {
    // Names are matched by exact string equality, so a driver name that differs in case or spacing
    // is not listed.
    if (printer.driverName == kDriverName) names.push_back(printer.printerName);
  }
  return names;
}

std::unique_ptr<FileTask> MakeDriverFileTask() {
  auto task = std::make_unique<FileTask>(FileTask::kRemoveFiles);
  for (const FileEntry &entry : kDriverFiles) task->AddEntry(entry.location, entry.name);
  return task;
}

std::unique_ptr<FileTask> MakeSetupFileTask() {
  auto task = std::make_unique<FileTask>(FileTask::kScanSetupFiles);
  for (const FileEntry &entry : kSetupFileSearch) task->AddEntry(entry.location, entry.name);
  return task;
}

std::unique_ptr<RegistryTask> MakeRegistryTask() {
  auto task = std::make_unique<RegistryTask>(RegistryTask::kRemoveKeyTrees);
  for (const std::string &path : DriverKeyPaths()) task->AddKeyPath(path);
  return task;
}

int QueueCompleteRemoval(TaskQueue &queue, const std::vector<std::string> &printers) {
  int queued = 0;
  auto add = [&](std::unique_ptr<UninstallTask> task) {
    queue.Enqueue(std::move(task));
    ++queued;
  };
  // With two printers this gives 2 cancel tasks and 2 printer removals, then the six fixed tasks:
  // 10 in all.
  for (const std::string &printer : printers)
    add(std::make_unique<SpoolerTask>(SpoolerTask::kCancelJobs, printer));
  for (const std::string &printer : printers)
    add(std::make_unique<PrinterTask>(PrinterTask::kRemovePrinter, printer));
  add(std::make_unique<PrinterTask>(PrinterTask::kRemoveDriver, std::string(kDriverName)));
  // The spooler is stopped only after the printers and driver have been removed through it. It is
  // started again as the very last task, after the files and keys are gone.
  add(std::make_unique<SpoolerTask>(SpoolerTask::kStopSpooler));
  add(MakeDriverFileTask());
  add(MakeSetupFileTask());
  add(MakeRegistryTask());
  add(std::make_unique<SpoolerTask>(SpoolerTask::kStartSpooler));
  return queued;
}

int QueueSelectedRemoval(TaskQueue &queue, const std::vector<std::string> &printers, size_t index) {
  if (index >= printers.size()) return 0;
  // A sole listed printer takes the whole driver with it: a list of one gives 2*1+6 = 8 tasks,
  // while selecting one of three gives 1.
  if (printers.size() == 1) return QueueCompleteRemoval(queue, printers);
  queue.Enqueue(std::make_unique<PrinterTask>(PrinterTask::kRemovePrinter, printers[index]));
  return 1;
}

}  // namespace k72::uninstaller
