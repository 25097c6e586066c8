// Removing a printer (with whatever is still queued for it) or a printer driver from the
// machine's spooler, with the uninstaller's log and status texts.
//
//   queue.Enqueue(std::make_unique<PrinterTask>(PrinterTask::kRemovePrinter, "K-72 Receipt"));
//   queue.Enqueue(std::make_unique<PrinterTask>(PrinterTask::kRemoveDriver,
//                                               "VOLKENROD K-72 THERMAL PRINTER"));
//
// Log of a removed printer:  "Printer K-72 Receipt:\r\n" "Opening printer\t\t\t"
//                            "done.\r\nRemoving printer\t\t\t" "done.\r\n"
#pragma once

#include <string>

#include "engine/uninstall_task.h"

namespace k72::uninstaller {

class PrinterTask : public UninstallTask {
 public:
  static constexpr int32_t kRemovePrinter = 0;
  static constexpr int32_t kRemoveDriver = 1;

  PrinterTask(int32_t kind, std::string name) : name_(std::move(name)), kind_(kind) {}

  void Execute() override;

  const std::string &name() const { return name_; }
  int32_t kind() const { return kind_; }

 private:
  void RemovePrinter();
  void RemoveDriver();

  std::string name_;
  int32_t kind_;
};

}  // namespace k72::uninstaller
