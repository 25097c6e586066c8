/*
 * Carries out the printer steps of a removal on the worker. Execute runs the chosen action between
 * Begin and End, and each action writes its steps to the log and sets the status text through the
 * task's Log and Status.
 */
#include "engine/printer_task.h"

#include "K72Platform/last_error.h"
#include "K72Platform/spooler.h"

namespace k72::uninstaller {

namespace kp = k72::platform;

void PrinterTask::Execute() {
  Begin();
  switch (kind_) {
    case kRemovePrinter:
      RemovePrinter();
      break;
    case kRemoveDriver:
      RemoveDriver();
      break;
    default:
      break;
  }
  End();
}

void PrinterTask::RemovePrinter() {
  const char *name = name_.c_str();
  Status(Format("Removing printer %s ...", name));
  Log(Format("Printer %s:\r\n", name));
  Log("Opening printer\t\t\t");
  // When the printer cannot be opened, the step ends with just the log line and no status for the
  // failure.
  K72PrinterHandle *printer = kp::OpenPrinter(name_, kp::kPrinterAllAccess);
  if (printer == nullptr) {
    Log("failed !\r\n");
    return;
  }
  Log("done.\r\nRemoving printer\t\t\t");
  kp::ControlPrinter(printer, kp::kPrinterControlPurge);  // what it leaves, the deletion takes
  // The pause between the purge and the deletion is the step_ms of RemovalPauses.
  Pause(&RemovalPauses::step_ms);
  if (!kp::DeletePrinter(printer)) {
    Log(Format("failed ! (Error %d)\r\n", static_cast<int>(kp::LastError())));
    // The handle is closed after both a failed and a successful deletion.
    kp::ClosePrinter(printer);
    return;
  }
  Log("done.\r\n");
  kp::ClosePrinter(printer);
  Status(Format("Printer %s removed\r\n", name));
}

void PrinterTask::RemoveDriver() {
  const char *name = name_.c_str();
  Status(Format("Removing printer driver %s ...", name));
  Log(Format("Printer Driver %s:\r\n", name));
  Log("Removing printer driver\t\t");
  if (!kp::DeletePrinterDriver(name_)) {
    Log(Format("failed ! (Error %d)\r\n", static_cast<int>(kp::LastError())));
    return;
  }
  Log("done.\r\n");
  Status(Format("Printer %s removed.", name));
}

}  // namespace k72::uninstaller
