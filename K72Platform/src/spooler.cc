// The spooler's front: the backend of the current machine and the printer handle table.
#include "K72Platform/spooler.h"

#include <mutex>
#include <new>
#include <unordered_map>

#include "K72Platform/K72Platform.h"
#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"
#include "K72Platform/spooler_cups.h"

namespace k72::platform {
namespace {

// Open printers by token. Tokens count up and are never reused, so a closed or made-up handle
// is refused instead of reaching freed memory.
class HandleTable {
 public:
  // Each handle is the previous token plus kStep, the first being 0x4B720010; the returned pointer
  // is only a token and is never dereferenced here.
  K72PrinterHandle *Add(std::shared_ptr<PrinterSession> session) {
    std::lock_guard lock(mutex_);
    next_ += kStep;
    sessions_.emplace(next_, std::move(session));
    return reinterpret_cast<K72PrinterHandle *>(next_);
  }

  // Returns a shared copy, so the session stays alive for this caller even if another thread
  // closes the handle meanwhile.
  std::shared_ptr<PrinterSession> Find(K72PrinterHandle *handle) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(reinterpret_cast<uintptr_t>(handle));
    return it == sessions_.end() ? nullptr : it->second;
  }

  // Moves the session out before erasing it, so the last reference can be dropped by the caller
  // after the lock is released.
  std::shared_ptr<PrinterSession> Remove(K72PrinterHandle *handle) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == sessions_.end()) return nullptr;
    std::shared_ptr<PrinterSession> session = std::move(it->second);
    sessions_.erase(it);
    return session;
  }

 private:
  static constexpr uintptr_t kStep = 16;
  std::mutex mutex_;
  // The starting token; it only grows, which is what keeps tokens from being reused.
  uintptr_t next_ = 0x4B720000;
  std::unordered_map<uintptr_t, std::shared_ptr<PrinterSession>> sessions_;
};

HandleTable &Handles() {
  // Never destroyed, so calls made while static objects are being torn down still find a table.
  static HandleTable *table = new HandleTable;  // lives until the process ends
  return *table;
}

std::shared_ptr<PrinterSession> Session(K72PrinterHandle *printer) {
  // A null handle fails without a lookup, and any miss sets kErrorInvalidHandle for the caller.
  std::shared_ptr<PrinterSession> session = printer ? Handles().Find(printer) : nullptr;
  if (!session) SetLastError(kErrorInvalidHandle);
  return session;
}

size_t TextBytes(const std::string &text, bool wide) {
  // Counts a terminator for non-empty texts only, doubled when wide. Example: "abc" takes 4 bytes
  // narrow and 8 wide; "" takes 0.
  return text.empty() ? 0 : (text.size() + 1) * (wide ? 2 : 1);
}

}  // namespace

size_t PrinterInfo2Bytes(const PrinterInfo2 &info) {
  // The fixed record size plus the narrow size of each of the eleven strings.
  size_t bytes = kPrinterInfo2RecordBytes;
  for (const std::string *text :
       {&info.serverName, &info.printerName, &info.shareName, &info.portName, &info.driverName,
        &info.comment, &info.location, &info.separatorFile, &info.printProcessor, &info.dataType,
        &info.parameters})
    bytes += TextBytes(*text, false);
  return bytes;
}

size_t JobInfo1Bytes(const JobInfo &job, bool wide) {
  size_t bytes = kJobInfo1RecordBytes;
  for (const std::string *text :
       {&job.printerName, &job.machineName, &job.userName, &job.document, &job.dataType})
    bytes += TextBytes(*text, wide);
  return bytes;
}

std::shared_ptr<SpoolerBackend> MachineSpooler() {
  const std::filesystem::path root = MachineRoot();
  uint32_t error = kErrorSuccess;
  if (!Registry::ForMachine(root, &error)) return nullptr;  // the last error names the cause
  SpoolerChoice choice;
  // A CUPS backend is used only when the choice is read and names CUPS; an unreadable choice falls
  // back to the local spooler.
  if (ReadSpoolerChoice(root, &choice) == kErrorSuccess && choice.kind == SpoolerKind::kCups)
    return CupsSpooler(root, choice.server);
  return LocalSpooler(root);
}

K72PrinterHandle *OpenPrinter(std::string_view name, uint32_t access) {
  try {
    // Only std::bad_alloc is caught here; any other exception passes to the caller.
    std::shared_ptr<SpoolerBackend> spooler = MachineSpooler();
    if (!spooler) return nullptr;
    std::unique_ptr<PrinterSession> session = spooler->OpenPrinter(name, access);
    if (!session) return nullptr;
    // The unique_ptr becomes a shared_ptr that the table owns until ClosePrinter.
    return Handles().Add(std::move(session));
  } catch (const std::bad_alloc &) {
    SetLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
}

bool ClosePrinter(K72PrinterHandle *printer) {
  // Removal makes the handle invalid at once; calls already holding the session from Find keep
  // using it until they return.
  std::shared_ptr<PrinterSession> session = printer ? Handles().Remove(printer) : nullptr;
  if (!session) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  return true;  // the session aborts an unfinished document when its last user lets go
}

bool GetPrinter(K72PrinterHandle *printer, PrinterInfo2 *info) {
  auto session = Session(printer);
  return session && session->GetInfo(info);
}

bool ControlPrinter(K72PrinterHandle *printer, uint32_t command, uint32_t value) {
  auto session = Session(printer);
  return session && session->Control(command, value);
}

uint32_t GetPrinterData(K72PrinterHandle *printer, std::string_view key, std::string_view value,
                        RegistryValue *out) {
  auto session = Session(printer);
  // The data calls return an error code rather than a bool, so a bad handle comes back as
  // kErrorInvalidHandle and is also set as the last error.
  return session ? session->GetData(key, value, out) : kErrorInvalidHandle;
}

uint32_t SetPrinterData(K72PrinterHandle *printer, std::string_view key, std::string_view value,
                        const RegistryValue &data) {
  auto session = Session(printer);
  return session ? session->SetData(key, value, data) : kErrorInvalidHandle;
}

uint32_t DeletePrinterData(K72PrinterHandle *printer, std::string_view key,
                           std::string_view value) {
  auto session = Session(printer);
  return session ? session->DeleteData(key, value) : kErrorInvalidHandle;
}

uint32_t UpdatePrinterData(K72PrinterHandle *printer, std::string_view key, std::string_view value,
                           const std::function<bool(RegistryValue *, bool exists)> &change) {
  auto session = Session(printer);
  return session ? session->UpdateData(key, value, change) : kErrorInvalidHandle;
}

uint32_t StartDocPrinter(K72PrinterHandle *printer, std::string_view document,
                         std::string_view dataType) {
  auto session = Session(printer);
  // 0 is the failure value here, and the reason is in the last error.
  return session ? session->StartDoc(document, dataType) : 0;
}

bool WritePrinter(K72PrinterHandle *printer, std::span<const uint8_t> bytes, uint32_t *written) {
  // Cleared first so that the caller sees zero bytes written when the handle is bad.
  if (written) *written = 0;
  auto session = Session(printer);
  return session && session->Write(bytes, written);
}

bool EndDocPrinter(K72PrinterHandle *printer) {
  auto session = Session(printer);
  return session && session->EndDoc();
}

bool AbortPrinter(K72PrinterHandle *printer) {
  auto session = Session(printer);
  return session && session->AbortDoc();
}

bool EnumJobs(K72PrinterHandle *printer, uint32_t first, uint32_t count,
              std::vector<JobInfo> *jobs) {
  auto session = Session(printer);
  return session && session->EnumJobs(first, count, jobs);
}

bool GetJob(K72PrinterHandle *printer, uint32_t id, JobInfo *job) {
  auto session = Session(printer);
  return session && session->GetJob(id, job);
}

bool SetJob(K72PrinterHandle *printer, uint32_t id, uint32_t command) {
  auto session = Session(printer);
  return session && session->SetJob(id, command);
}

bool DeletePrinter(K72PrinterHandle *printer) {
  auto session = Session(printer);
  return session && session->Delete();
}

bool EnumPrinters(std::vector<PrinterInfo2> *printers) {
  // These calls need no handle and go straight to the machine's current backend, which
  // MachineSpooler picks anew on each call.
  std::shared_ptr<SpoolerBackend> spooler = MachineSpooler();
  return spooler && spooler->EnumPrinters(printers);
}

bool DeletePrinterDriver(std::string_view name) {
  std::shared_ptr<SpoolerBackend> spooler = MachineSpooler();
  return spooler && spooler->DeleteDriver(name);
}

std::filesystem::path PrinterDriverFolder() {
  std::shared_ptr<SpoolerBackend> spooler = MachineSpooler();
  return spooler ? spooler->DriverFolder() : std::filesystem::path();
}

}  // namespace k72::platform

extern "C" K72PrinterHandle *K72Pf_OpenPrinter(const char *name, uint32_t access) {
  // A null name is refused here, because OpenPrinter takes a string_view, which cannot be built
  // from a null pointer.
  if (name == nullptr) {
    k72::platform::SetLastError(k72::platform::kErrorInvalidPrinterName);
    return nullptr;
  }
  return k72::platform::OpenPrinter(name, access);
}

extern "C" int32_t K72Pf_ClosePrinter(K72PrinterHandle *printer) {
  // Any exception is reported as kErrorNotEnoughMemory and 0, since it must not cross the C
  // boundary.
  try {
    return k72::platform::ClosePrinter(printer) ? 1 : 0;
  } catch (...) {
    k72::platform::SetLastError(k72::platform::kErrorNotEnoughMemory);
    return 0;
  }
}
