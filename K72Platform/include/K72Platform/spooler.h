// The print spooler of a machine: printers, drivers, ports, printer data and RAW print jobs,
// behind one interface with exchangeable backends. The local backend (the default) keeps
// printers, drivers and ports as registry keys and jobs as spool files plus a row each, until a
// despooler (the port monitor) takes them.
//
//   namespace kp = k72::platform;
//   K72PrinterHandle *printer = kp::OpenPrinter("K-72 Receipt", kp::kPrinterAllAccess);
//   if (printer != nullptr) {
//     uint32_t written = 0;
//     if (kp::StartDocPrinter(printer, "Receipt [01]", "RAW") != 0) {
//       kp::WritePrinter(printer, bytes, &written);
//       kp::EndDocPrinter(printer);
//     }
//     kp::ClosePrinter(printer);
//   }
//
// Conventions of every call here: a bool or job id result; on failure false (or 0, or null)
// and the thread's last error (last_error.h) says why. Functions that return a uint32_t code
// return 0 for success and also set the failing code as the last error. Texts are 8-bit;
// printer, driver, port, key and value names are matched without regard to letter case.
//
// Where the stored layout lives (HKEY_LOCAL_MACHINE, local backend):
//   kPrintersKey\<printer>                         values "Name", "Port", "Printer Driver",
//                                                  "Description", "Location", "Status", ...
//   kPrintersKey\<printer>\PrinterDriverData\<key> printer data values
//   kDriversKey\<driver>                           values "Driver", "Configuration File",
//                                                  "Data File", "Monitor", "Version"
//   kMonitorsKey\<monitor>\Ports\<port>           value "Device" (e.g. "tcp:127.0.0.1:9100");
//                                                  each port belongs to one monitor, K-72
//                                                  ports to kPortMonitorName
//   <machine>/spool/<job id>.spl                   the bytes of a job
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "K72Platform/registry.h"

// An open printer, as C callers hold it: an opaque token, never dereferenced. Tokens of closed
// printers are not reused, so a stale or foreign value gives kErrorInvalidHandle, not a crash.
struct K72PrinterHandle;

namespace k72::platform {

// ---------------------------------------------------------------------------------- constants

// Access rights asked for when a printer is opened (0 means kPrinterAccessUse).
inline constexpr uint32_t kPrinterAccessAdminister = 0x00000004;  // data, purge, status
inline constexpr uint32_t kPrinterAccessUse = 0x00000008;         // print, read, jobs
inline constexpr uint32_t kAccessDelete = 0x00010000;             // delete the printer
inline constexpr uint32_t kPrinterAllAccess = 0x000F000C;

// Printer status bits (level-2 status).
inline constexpr uint32_t kPrinterStatusPaused = 0x00000001;
inline constexpr uint32_t kPrinterStatusError = 0x00000002;
inline constexpr uint32_t kPrinterStatusPaperOut = 0x00000010;
inline constexpr uint32_t kPrinterStatusOffline = 0x00000080;

// Printer commands (ControlPrinter).
inline constexpr uint32_t kPrinterControlPause = 1;
inline constexpr uint32_t kPrinterControlResume = 2;
inline constexpr uint32_t kPrinterControlPurge = 3;
inline constexpr uint32_t kPrinterControlSetStatus = 4;

// Job status bits.
inline constexpr uint32_t kJobStatusPaused = 0x0001;
inline constexpr uint32_t kJobStatusError = 0x0002;
inline constexpr uint32_t kJobStatusDeleting = 0x0004;
inline constexpr uint32_t kJobStatusSpooling = 0x0008;
inline constexpr uint32_t kJobStatusPrinting = 0x0010;
inline constexpr uint32_t kJobStatusOffline = 0x0020;
inline constexpr uint32_t kJobStatusPaperOut = 0x0040;
inline constexpr uint32_t kJobStatusPrinted = 0x0080;
inline constexpr uint32_t kJobStatusBlocked = 0x0200;
inline constexpr uint32_t kJobStatusUserIntervention = 0x0400;

// Job commands (SetJob).
inline constexpr uint32_t kJobControlPause = 1;
inline constexpr uint32_t kJobControlResume = 2;
inline constexpr uint32_t kJobControlCancel = 3;
inline constexpr uint32_t kJobControlDelete = 5;

inline constexpr std::string_view kRawDataType = "RAW";
inline constexpr std::string_view kPrintProcessor = "winprint";
inline constexpr std::string_view kPortMonitorName = "K-72 Print Job Language Monitor";
// The monitor of the ports of printers whose driver names no monitor (other makers' printers).
inline constexpr std::string_view kLocalPortMonitorName = "Local Port";
inline constexpr std::string_view kEnvironment = "Windows NT x86";
inline constexpr std::string_view kPrintersKey =
    "System\\CurrentControlSet\\Control\\Print\\Printers";
inline constexpr std::string_view kDriversKey =
    "System\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3";
inline constexpr std::string_view kMonitorsKey =
    "System\\CurrentControlSet\\Control\\Print\\Monitors";
inline constexpr std::string_view kPrinterDriverDataKey = "PrinterDriverData";

// Names: 1 to this many bytes; no control characters and none of \ / , (a printer name), of
// \ / , (a port name), of \ (a driver name). Others give kErrorInvalidPrinterName,
// kErrorUnknownPort (ports) or kErrorInvalidParameter (drivers).
inline constexpr size_t kMaxPrinterNameBytes = 220;
inline constexpr size_t kMaxPortNameBytes = 63;
inline constexpr size_t kMaxDriverNameBytes = 255;
inline constexpr size_t kMaxDeviceBytes = 1024;
inline constexpr size_t kMaxDocumentNameBytes = 4096;
// Whether a name passes the rules above (for a caller that checks before it changes anything).
bool IsValidPrinterName(std::string_view name);
bool IsValidPortName(std::string_view name);
bool IsValidDriverName(std::string_view name);

// ---------------------------------------------------------------------------------- records

// A printer's information at level 2. Texts that a printer does not have are empty.
struct PrinterInfo2 {
  std::string serverName;  // empty for a printer of this machine
  std::string printerName;
  std::string shareName;
  std::string portName;
  std::string driverName;
  std::string comment;
  std::string location;
  std::string separatorFile;
  std::string printProcessor;  // kPrintProcessor
  std::string dataType;        // kRawDataType
  std::string parameters;
  uint32_t attributes = 0;
  uint32_t priority = 1;
  uint32_t defaultPriority = 0;
  uint32_t startTime = 0;  // minutes after midnight; 0 and 0: always available
  uint32_t untilTime = 0;
  uint32_t status = 0;  // kPrinterStatus... bits
  uint32_t jobCount = 0;
  uint32_t averagePpm = 0;
};

// A job as EnumJobs reports it.
struct JobInfo {
  uint32_t id = 0;  // unique on the machine, never reused, in the order of submission
  std::string printerName;
  std::string machineName;
  std::string userName;
  std::string document;
  std::string dataType;
  uint32_t status = 0;  // kJobStatus... bits
  uint32_t priority = 1;
  uint32_t position = 0;    // 1 for the first job of the queue
  uint64_t size = 0;        // bytes spooled so far
  int64_t submittedMs = 0;  // milliseconds since 1970-01-01 UTC
};

struct PortInfo {
  std::string name;
  std::string device;   // where the monitor reaches the printer: "tcp:HOST:PORT", "serial:..."
  std::string monitor;  // the monitor it belongs to (kPortMonitorName for K-72 ports)
};

// Whether the port belongs to the K-72 monitor, the one the port monitor serves (names compare
// without regard to case).
bool IsPortMonitorPort(const PortInfo &port);

struct DriverInfo {
  std::string name;
  std::string environment;  // kEnvironment
  uint32_t version = 3;
  std::string driverFile;  // file names in the driver folder's "3" folder
  std::string configFile;
  std::string dataFile;
  std::string monitor;  // the language monitor, or empty
};

struct NewPrinter {
  std::string name;
  std::string port;    // must exist (AddPort)
  std::string driver;  // must exist (AddDriver)
  std::string comment;
  std::string location;
  uint32_t attributes = 0;
};

// A job a despooler has taken.
struct DespoolJob {
  uint32_t id = 0;
  std::string printerName;
  std::string portName;
  std::string document;
  std::string dataType;
  uint64_t size = 0;
  std::filesystem::path spoolFile;  // holds exactly size bytes while the job is taken
};

// Bytes a record takes in a flat block of the original 32-bit layout (fixed part, then every
// non-empty text with its NUL; wide texts take two bytes a character). Callers that hand out
// such blocks or must refuse lists larger than a buffer of the original size use these.
inline constexpr size_t kPrinterInfo2RecordBytes = 84;
inline constexpr size_t kJobInfo1RecordBytes = 64;
size_t PrinterInfo2Bytes(const PrinterInfo2 &info);
size_t JobInfo1Bytes(const JobInfo &job, bool wide);

// ---------------------------------------------------------------------------------- backends

// One open printer of a backend. The operations, what they need and how they fail:
class PrinterSession {
 public:
  virtual ~PrinterSession() = default;

  // The printer's name as it was created.
  virtual const std::string &name() const = 0;

  // | GetInfo     | level-2 information, job count included | kErrorPrinterDeleted
  virtual bool GetInfo(PrinterInfo2 *info) = 0;

  // | Control     | pause, resume, purge (delete every job; jobs a despooler is printing are
  // |             | marked deleting and go when it finishes), set status = value
  // |             | needs kPrinterAccessAdminister | kErrorAccessDenied,
  // |             | kErrorInvalidPrinterCommand, kErrorPrinterDeleted
  virtual bool Control(uint32_t command, uint32_t value) = 0;

  // | GetData     | the value name under PrinterDriverData\key (key: a backslash path, not
  // |             | empty) | kErrorFileNotFound (no such key or value), kErrorInvalidParameter
  virtual uint32_t GetData(std::string_view key, std::string_view value, RegistryValue *out) = 0;
  // | SetData     | creates key as needed; needs kPrinterAccessAdminister | kErrorAccessDenied
  virtual uint32_t SetData(std::string_view key, std::string_view value,
                           const RegistryValue &data) = 0;
  // | DeleteData  | removes one value | kErrorFileNotFound
  virtual uint32_t DeleteData(std::string_view key, std::string_view value) = 0;
  // | UpdateData  | atomic read-modify-write of one value, also across processes: change is
  // |             | called with the current value (exists = false and an empty value when there
  // |             | is none) and stores it when it returns true; needs administer
  virtual uint32_t UpdateData(std::string_view key, std::string_view value,
                              const std::function<bool(RegistryValue *, bool exists)> &change) = 0;

  // | StartDoc    | a new job named document, of data type "RAW" (any letter case; empty means
  // |             | RAW); one document at a time per printer handle; returns the job id, 0 on
  // |             | failure | kErrorInvalidDatatype, kErrorInvalidPrinterState (a document is
  // |             | open), kErrorAccessDenied, kErrorPrinterDeleted, kErrorDiskFull
  virtual uint32_t StartDoc(std::string_view document, std::string_view dataType) = 0;
  // | Write       | appends bytes to the open document | kErrorSplNoStartDoc, kErrorDiskFull
  virtual bool Write(std::span<const uint8_t> bytes, uint32_t *written) = 0;
  // | EndDoc      | closes the document: the job is complete and may be despooled |
  // |             | kErrorSplNoStartDoc, kErrorPrintCancelled (the job was cancelled meanwhile)
  virtual bool EndDoc() = 0;
  // | AbortDoc    | drops the open document and its job | kErrorSplNoStartDoc
  virtual bool AbortDoc() = 0;

  // | EnumJobs    | at most count jobs from position first (0-based) in submission order;
  // |             | past the end an empty list | kErrorPrinterDeleted
  virtual bool EnumJobs(uint32_t first, uint32_t count, std::vector<JobInfo> *jobs) = 0;
  // | GetJob      | one job of this printer | kErrorInvalidParameter (no such job here)
  virtual bool GetJob(uint32_t id, JobInfo *job) = 0;
  // | SetJob      | pause, resume, cancel or delete (both remove the job; one a despooler is
  // |             | printing is marked deleting) | kErrorInvalidParameter (no such job, another
  // |             | command)
  virtual bool SetJob(uint32_t id, uint32_t command) = 0;

  // | Delete      | deletes the printer with its data and jobs; the handle stays to be closed
  // |             | needs kAccessDelete | kErrorAccessDenied, kErrorPrinterDeleted
  virtual bool Delete() = 0;
};

// A machine's spooler. The operations that need no open printer:
class SpoolerBackend {
 public:
  virtual ~SpoolerBackend() = default;

  // | EnumPrinters  | every printer at level 2, in the order they were added
  virtual bool EnumPrinters(std::vector<PrinterInfo2> *printers) = 0;
  // | AddPrinter    | kErrorInvalidPrinterName, kErrorPrinterAlreadyExists, kErrorUnknownPort,
  // |               | kErrorUnknownPrinterDriver
  virtual bool AddPrinter(const NewPrinter &printer) = 0;
  // | OpenPrinter   | null with kErrorInvalidPrinterName for a name that is no printer's
  virtual std::unique_ptr<PrinterSession> OpenPrinter(std::string_view name, uint32_t access) = 0;

  // | EnumDrivers   | every driver, in name order
  virtual bool EnumDrivers(std::vector<DriverInfo> *drivers) = 0;
  // | AddDriver     | kErrorPrinterDriverAlreadyInstalled, kErrorInvalidParameter
  virtual bool AddDriver(const DriverInfo &driver) = 0;
  // | DeleteDriver  | kErrorUnknownPrinterDriver, kErrorPrinterDriverInUse (a printer uses it);
  // |               | its files stay
  virtual bool DeleteDriver(std::string_view name) = 0;
  // | DriverFolder  | the printer-driver folder (its "3" folder holds the driver files)
  virtual std::filesystem::path DriverFolder() = 0;

  // | EnumPorts     | every port of every monitor, in name order
  virtual bool EnumPorts(std::vector<PortInfo> *ports) = 0;
  // | GetPort       | kErrorUnknownPort
  virtual bool GetPort(std::string_view name, PortInfo *port) = 0;
  // | AddPort       | a port of monitor; port names are unique across monitors |
  // |               | kErrorAlreadyExists (any monitor has it), kErrorUnknownPort (a bad name),
  // |               | kErrorInvalidParameter (a bad device or monitor name)
  virtual bool AddPort(std::string_view name, std::string_view device,
                       std::string_view monitor) = 0;
  // A port of the K-72 monitor, the one the port monitor serves.
  bool AddPort(std::string_view name, std::string_view device) {
    return AddPort(name, device, kPortMonitorName);
  }
  // | SetPortDevice | kErrorUnknownPort, kErrorInvalidParameter
  virtual bool SetPortDevice(std::string_view name, std::string_view device) = 0;
  // | DeletePort    | kErrorUnknownPort, kErrorBusy (a printer uses it)
  virtual bool DeletePort(std::string_view name) = 0;

  // The despooler's side. A job is complete once EndDoc ran; complete jobs of the printers on
  // a port are taken oldest first, skipping paused jobs and paused printers. A taken job stays
  // in the queue (status printing) until FinishJob; jobs of a writer or despooler process that
  // died are cleared up: an incomplete one is dropped, a taken one is put back.
  // | TakeNextJob   | kErrorNoMoreItems when no job waits for port
  virtual bool TakeNextJob(std::string_view port, DespoolJob *job) = 0;
  // | SetJobStatus  | replaces the status bits of a taken job | kErrorPrintCancelled when the
  // |               | job was cancelled or purged meanwhile (stop sending it, then FinishJob)
  virtual bool SetJobStatus(uint32_t id, uint32_t status) = 0;
  // | ReleaseJob    | puts a taken job back for later, with status (e.g. error, offline) |
  // |               | kErrorPrintCancelled (then it is gone)
  virtual bool ReleaseJob(uint32_t id, uint32_t status) = 0;
  // | FinishJob     | removes the job and its spool file | kErrorInvalidParameter (no such job)
  virtual bool FinishJob(uint32_t id) = 0;
};

// The spooler of the machine at MachineRoot(): the local backend, or the CUPS one for a machine
// set up to print through CUPS (spooler_cups.h). Null with the machine's error as last error
// (kErrorPathNotFound, kErrorBadFormat, kErrorBadDb).
std::shared_ptr<SpoolerBackend> MachineSpooler();
// The local backend of the machine at root.
std::shared_ptr<SpoolerBackend> LocalSpooler(const std::filesystem::path &root);

// ---------------------------------------------------------------------------------- handles
// Printer handles for the suite's libraries: each call looks the handle up and forwards to
// its session (kErrorInvalidHandle for a null, closed or foreign handle). Handles may be used
// from any thread; one document at a time per handle.

K72PrinterHandle *OpenPrinter(std::string_view name, uint32_t access);
bool ClosePrinter(K72PrinterHandle *printer);  // aborts an unfinished document
bool GetPrinter(K72PrinterHandle *printer, PrinterInfo2 *info);
bool ControlPrinter(K72PrinterHandle *printer, uint32_t command, uint32_t value = 0);
uint32_t GetPrinterData(K72PrinterHandle *printer, std::string_view key, std::string_view value,
                        RegistryValue *out);
uint32_t SetPrinterData(K72PrinterHandle *printer, std::string_view key, std::string_view value,
                        const RegistryValue &data);
uint32_t DeletePrinterData(K72PrinterHandle *printer, std::string_view key, std::string_view value);
uint32_t UpdatePrinterData(K72PrinterHandle *printer, std::string_view key, std::string_view value,
                           const std::function<bool(RegistryValue *, bool exists)> &change);
uint32_t StartDocPrinter(K72PrinterHandle *printer, std::string_view document,
                         std::string_view dataType);
bool WritePrinter(K72PrinterHandle *printer, std::span<const uint8_t> bytes, uint32_t *written);
bool EndDocPrinter(K72PrinterHandle *printer);
bool AbortPrinter(K72PrinterHandle *printer);
bool EnumJobs(K72PrinterHandle *printer, uint32_t first, uint32_t count,
              std::vector<JobInfo> *jobs);
bool GetJob(K72PrinterHandle *printer, uint32_t id, JobInfo *job);
bool SetJob(K72PrinterHandle *printer, uint32_t id, uint32_t command);
bool DeletePrinter(K72PrinterHandle *printer);

// The machine-wide operations on MachineSpooler(), for callers without a backend at hand.
bool EnumPrinters(std::vector<PrinterInfo2> *printers);
bool DeletePrinterDriver(std::string_view name);
std::filesystem::path PrinterDriverFolder();  // empty when the machine cannot be used

}  // namespace k72::platform
