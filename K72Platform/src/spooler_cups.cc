// The CUPS spooler: printers are the scheduler's queues of a driver the machine knows, jobs are
// CUPS jobs, and drivers, ports and printer data stay in the machine's registry (the local
// backend keeps drivers and ports; printer data lives under kCupsQueuesKey\<queue>).
#include <cups/cups.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"
#include "K72Platform/registry.h"
#include "K72Platform/spooler_cups.h"

namespace k72::platform {
namespace {

namespace fs = std::filesystem;

// IPP "name" attributes hold at most this many bytes.
constexpr size_t kMaxIppName = 255;
// Milliseconds httpConnect2 waits for the scheduler, so an unreachable server fails after about
// five seconds.
constexpr int kConnectTimeoutMs = 5000;

// Records code as the thread's last error and returns false, so bool methods can end with return
// Fail(code).
bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}

// Records only a non-success code but returns the code either way, so uint32_t methods can pass a
// result straight through.
uint32_t FailCode(uint32_t code) {
  if (code != kErrorSuccess) SetLastError(code);
  return code;
}

// Case-folded name comparison that also requires equal byte length.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && FoldRegistryName(a) == FoldRegistryName(b);
}

// The platform error for the status of the last request of this thread. not_found is the
// error of a missing object (printer or job, by the caller's context).
uint32_t ErrorFromIpp(ipp_status_t status, uint32_t not_found) {
  // All three OK variants count as success. NOT_POSSIBLE is treated like not-found, which
  // AddPrinter uses to map a refused device or PPD to kErrorUnknownPort. Any status not listed
  // becomes kErrorInvalidParameter.
  switch (status) {
    case IPP_STATUS_OK:
    case IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED:
    case IPP_STATUS_OK_CONFLICTING:
      return kErrorSuccess;
    case IPP_STATUS_ERROR_NOT_FOUND:
      return not_found;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
      return kErrorAccessDenied;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_INTERNAL:
    case IPP_STATUS_ERROR_TIMEOUT:
    case IPP_STATUS_ERROR_BUSY:
      return kErrorSpoolerUnavailable;
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
      return kErrorInvalidPrinterState;
    case IPP_STATUS_ERROR_NOT_POSSIBLE:
      return not_found;
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
      return kErrorInvalidDatatype;
    case IPP_STATUS_ERROR_TOO_MANY_JOBS:
    case IPP_STATUS_ERROR_TOO_MANY_DOCUMENTS:
      return kErrorDiskFull;
    default:
      return kErrorInvalidParameter;
  }
}

// Returns the first value of the named attribute from any group, or fallback when the response
// lacks it.
int Integer(ipp_t *response, const char *name, int fallback = 0) {
  ipp_attribute_t *attr = ippFindAttribute(response, name, IPP_TAG_ZERO);
  return attr ? ippGetInteger(attr, 0) : fallback;
}

// A connection to the scheduler, closed with the object.
class Connection {
 public:
  // An empty server means cupsServer() and the default IPP port. A host that does not start with
  // '/' (a socket path) is split only at a single colon: "printhost:8631" connects to printhost on
  // port 8631, while "::1" stays whole. A failed connect leaves http_ null, which Do reports as
  // kErrorSpoolerUnavailable.
  explicit Connection(const std::string &server) {
    std::string host = server.empty() ? cupsServer() : server;
    int port = ippPort();
    if (!host.empty() && host.front() != '/') {
      const size_t colon = host.rfind(':');
      if (colon != std::string::npos && host.find(']', colon) == std::string::npos &&
          host.find(':') == colon) {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
      }
    }
    http_ = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                         kConnectTimeoutMs, nullptr);
  }
  // Closes the HTTP connection only when one was opened.
  ~Connection() {
    if (http_) httpClose(http_);
  }
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;

  http_t *get() const { return http_; }
  explicit operator bool() const { return http_ != nullptr; }

  // Sends request (always consumed) to resource, with file as its document when given; the
  // response, or null with *error set (not_found for a missing object).
  ipp_t *Do(ipp_t *request, const char *resource, uint32_t not_found, uint32_t *error,
            const char *file = nullptr) {
    // The request is deleted on this path too, so callers never free a request they passed in.
    if (!http_) {
      ippDelete(request);
      *error = kErrorSpoolerUnavailable;
      return nullptr;
    }
    ipp_t *response = cupsDoFileRequest(http_, request, resource, file);
    // cupsLastError reports the status of the last request made on this thread, here the one just
    // sent.
    const ipp_status_t status = cupsLastError();
    *error = ErrorFromIpp(status, not_found);
    // A null response with a success status still means the scheduler gave no usable answer.
    if (response == nullptr && *error == kErrorSuccess) *error = kErrorSpoolerUnavailable;
    // On any error the response is freed and null is returned, so callers only ever see responses
    // of successful requests.
    if (*error != kErrorSuccess && response != nullptr) {
      ippDelete(response);
      return nullptr;
    }
    return response;
  }

 private:
  http_t *http_ = nullptr;
};

// Owns one IPP response and deletes it on scope exit. Null is allowed, because Do returns null on
// errors.
struct IppResponse {
  ipp_t *ipp = nullptr;
  explicit IppResponse(ipp_t *response) : ipp(response) {}
  ~IppResponse() {
    if (ipp) ippDelete(ipp);
  }
  IppResponse(const IppResponse &) = delete;
  IppResponse &operator=(const IppResponse &) = delete;
};

std::string PrinterUri(std::string_view name) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", std::string(name).c_str());
  return uri;
}

// Creates a request for op carrying cupsUser() as requesting-user-name. printer-uri is added only
// for a non-empty printer, because CUPS-Get-Printers names no queue.
ipp_t *NewRequest(ipp_op_t op, std::string_view printer) {
  ipp_t *request = ippNewRequest(op);
  if (!printer.empty())
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(printer).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  return request;
}

// A job title that fits an IPP name: long titles keep their start and their end (the job
// number the port monitor reads is at the end).
std::string JobTitle(std::string_view document) {
  // A 300-byte name keeps its first 188 bytes, then "...", then its last 64 bytes: 188 + 3 + 64 =
  // 255.
  if (document.size() <= kMaxIppName) return std::string(document);
  constexpr size_t kTail = 64;
  return std::string(document.substr(0, kMaxIppName - kTail - 3)) + "..." +
         std::string(document.substr(document.size() - kTail));
}

// One queue as the scheduler describes it.
struct Queue {
  std::string name;
  std::string model;
  std::string device_uri;
  std::string info;
  std::string location;
  // Stays idle when the response carries no printer-state.
  int state = IPP_PSTATE_IDLE;
  uint32_t jobs = 0;
};

// FindQueue and EnumPrinters both request these attributes, and ReadQueues fills a Queue from
// exactly these.
const char *const kQueueAttributes[] = {
    "printer-name",     "printer-make-and-model", "device-uri",      "printer-info",
    "printer-location", "printer-state",          "queued-job-count"};

// Reads the queues of the groups of response (one printer group each).
std::vector<Queue> ReadQueues(ipp_t *response) {
  // Attributes of one printer follow each other. A separator (an attribute without a name) or any
  // non-printer attribute ends the current queue, and queues without a printer-name are dropped.
  std::vector<Queue> queues;
  Queue current;
  bool open = false;
  auto close = [&] {
    if (open && !current.name.empty()) queues.push_back(current);
    current = Queue{};
    open = false;
  };
  for (ipp_attribute_t *attr = ippFirstAttribute(response); attr != nullptr;
       attr = ippNextAttribute(response)) {
    const char *name = ippGetName(attr);
    if (name == nullptr || ippGetGroupTag(attr) != IPP_TAG_PRINTER) {
      close();
      continue;
    }
    open = true;
    const char *text = ippGetString(attr, 0, nullptr);
    const std::string value = text ? text : "";
    if (!std::strcmp(name, "printer-name")) current.name = value;
    if (!std::strcmp(name, "printer-make-and-model")) current.model = value;
    if (!std::strcmp(name, "device-uri")) current.device_uri = value;
    if (!std::strcmp(name, "printer-info")) current.info = value;
    if (!std::strcmp(name, "printer-location")) current.location = value;
    if (!std::strcmp(name, "printer-state")) current.state = ippGetInteger(attr, 0);
    // A negative count is clamped to zero before the unsigned cast.
    if (!std::strcmp(name, "queued-job-count"))
      current.jobs = static_cast<uint32_t>(std::max(0, ippGetInteger(attr, 0)));
  }
  // The last printer group has no separator after it, so it is closed here.
  close();
  return queues;
}

// Maps the job state to status bits: held is paused, processing is printing, stopped is error, and
// any other state gives 0. Reasons then adjust the bits. A held job with job-incoming reports
// spooling without paused, and a processing job with job-canceled-by-user reports printing plus
// deleting.
uint32_t JobStatus(int state, const std::vector<std::string> &reasons) {
  uint32_t status = 0;
  switch (state) {
    case IPP_JSTATE_HELD:
      status = kJobStatusPaused;
      break;
    case IPP_JSTATE_PROCESSING:
      status = kJobStatusPrinting;
      break;
    case IPP_JSTATE_STOPPED:
      status = kJobStatusError;
      break;
    default:
      break;
  }
  for (const std::string &reason : reasons) {
    if (reason == "job-incoming") status = (status & ~kJobStatusPaused) | kJobStatusSpooling;
    if (reason == "job-canceled-by-user" || reason == "processing-to-stop-point")
      status |= kJobStatusDeleting;
  }
  return status;
}

class CupsPrinter;

// Printers and jobs go to the CUPS scheduler, while drivers and ports are forwarded to the local
// backend of the same root. Per-queue data and status bits live in the machine's registry.
// Deriving from enable_shared_from_this lets each opened printer keep the backend alive.
class CupsBackend : public SpoolerBackend, public std::enable_shared_from_this<CupsBackend> {
 public:
  CupsBackend(fs::path root, std::string server)
      : root_(std::move(root)), server_(std::move(server)), local_(LocalSpooler(root_)) {}

  const std::string &server() const { return server_; }
  // A fresh registry handle for the machine root. It can be null, so every caller checks it.
  std::shared_ptr<Registry> Reg() const { return Registry::ForMachine(root_); }

  // The queue called name when it is one of this machine's printers; kErrorInvalidPrinterName
  // (or not_found) otherwise.
  uint32_t FindQueue(std::string_view name, uint32_t not_found, Queue *queue);
  // Whether a queue is one of this machine's printers.
  bool IsOurs(const Queue &queue, const std::vector<DriverInfo> &drivers) const;
  PrinterInfo2 InfoOf(const Queue &queue);
  // The stored status bits of a queue (the ones CUPS does not keep).
  uint32_t StoredStatus(const std::string &queue);
  // Removes the data kept for a queue (its printer data and stored status).
  void DropQueueData(const std::string &queue);

  bool EnumPrinters(std::vector<PrinterInfo2> *printers) override;
  bool AddPrinter(const NewPrinter &printer) override;
  std::unique_ptr<PrinterSession> OpenPrinter(std::string_view name, uint32_t access) override;
  bool EnumDrivers(std::vector<DriverInfo> *drivers) override {
    return local_->EnumDrivers(drivers);
  }
  bool AddDriver(const DriverInfo &driver) override { return local_->AddDriver(driver); }
  bool DeleteDriver(std::string_view name) override;
  fs::path DriverFolder() override { return local_->DriverFolder(); }
  bool EnumPorts(std::vector<PortInfo> *ports) override { return local_->EnumPorts(ports); }
  bool GetPort(std::string_view name, PortInfo *port) override {
    return local_->GetPort(name, port);
  }
  using SpoolerBackend::AddPort;
  bool AddPort(std::string_view name, std::string_view device, std::string_view monitor) override {
    return local_->AddPort(name, device, monitor);
  }
  bool SetPortDevice(std::string_view name, std::string_view device) override {
    return local_->SetPortDevice(name, device);
  }
  bool DeletePort(std::string_view name) override;
  // Jobs of a CUPS machine reach the port monitor through the backend program, never here.
  bool TakeNextJob(std::string_view port, DespoolJob *job) override {
    if (job == nullptr) return Fail(kErrorInvalidParameter);
    if (!IsValidPortName(port)) return Fail(kErrorUnknownPort);
    // Once its arguments pass validation, this call reports an empty queue.
    return Fail(kErrorNoMoreItems);
  }
  // Despooled-job controls have no effect on this backend; these calls only report failure.
  bool SetJobStatus(uint32_t, uint32_t) override { return Fail(kErrorPrintCancelled); }
  bool ReleaseJob(uint32_t, uint32_t) override { return Fail(kErrorPrintCancelled); }
  bool FinishJob(uint32_t) override { return Fail(kErrorInvalidParameter); }

 private:
  fs::path root_;
  std::string server_;
  // The local backend over the same root, which owns the driver and port lists.
  std::shared_ptr<SpoolerBackend> local_;
};

// A handle to one queue. Each printer operation opens its own connection; only an open document
// keeps its connection in doc_ from StartDoc until EndDoc or AbortDoc.
class CupsPrinter : public PrinterSession {
 public:
  CupsPrinter(std::shared_ptr<CupsBackend> spooler, std::string name, uint32_t access)
      : spooler_(std::move(spooler)), name_(std::move(name)), access_(access) {}
  // A document still open when the session is destroyed is aborted, which cancels and purges its
  // job.
  ~CupsPrinter() override {
    std::lock_guard lock(mutex_);
    if (doc_job_ != 0) AbortLocked();
  }

  const std::string &name() const override { return name_; }
  bool GetInfo(PrinterInfo2 *info) override;
  bool Control(uint32_t command, uint32_t value) override;
  uint32_t GetData(std::string_view key, std::string_view value, RegistryValue *out) override;
  uint32_t SetData(std::string_view key, std::string_view value,
                   const RegistryValue &data) override {
    return UpdateData(key, value, [&data](RegistryValue *current, bool) {
      *current = data;
      return true;
    });
  }
  uint32_t DeleteData(std::string_view key, std::string_view value) override;
  uint32_t UpdateData(std::string_view key, std::string_view value,
                      const std::function<bool(RegistryValue *, bool)> &change) override;
  uint32_t StartDoc(std::string_view document, std::string_view dataType) override;
  bool Write(std::span<const uint8_t> bytes, uint32_t *written) override;
  bool EndDoc() override;
  bool AbortDoc() override;
  bool EnumJobs(uint32_t first, uint32_t count, std::vector<JobInfo> *jobs) override;
  bool GetJob(uint32_t id, JobInfo *job) override;
  bool SetJob(uint32_t id, uint32_t command) override;
  bool Delete() override;

 private:
  // kErrorSuccess while the queue exists, else kErrorPrinterDeleted (or the scheduler's error).
  uint32_t CheckQueue() {
    Queue queue;
    return spooler_->FindQueue(name_, kErrorPrinterDeleted, &queue);
  }
  // Runs one operation on the queue (or on job when not 0).
  bool Operate(ipp_op_t op, const char *resource, int job, uint32_t not_found);
  bool AllJobs(std::vector<JobInfo> *jobs);
  // Registry key kCupsQueuesKey\<queue>, which holds the Status value and, under it, the printer
  // data.
  std::string QueueKey() const { return std::string(kCupsQueuesKey) + "\\" + name_; }
  // The key of the queue's printer data under key.
  std::string DataKey(std::string_view key) const {
    return QueueKey() + "\\" + std::string(kPrinterDriverDataKey) + "\\" + std::string(key);
  }
  void AbortLocked();

  std::shared_ptr<CupsBackend> spooler_;
  std::string name_;
  // Rights granted at OpenPrinter. Control, DeleteData and UpdateData (and so SetData) need
  // administer, StartDoc needs use or administer, and Delete needs kAccessDelete.
  uint32_t access_;
  std::mutex mutex_;  // guards the open document
  std::unique_ptr<Connection> doc_;
  // CUPS job id of the open document, or 0 when there is none. A nonzero value always comes with
  // doc_ set.
  int doc_job_ = 0;
};

// ------------------------------------------------------------------------------ the backend

bool CupsBackend::IsOurs(const Queue &queue, const std::vector<DriverInfo> &drivers) const {
  // The queue's make-and-model must match a driver the local backend knows (case-folded). A device
  // URI that does not parse, or has no machine, passes on the driver match alone. Otherwise both
  // paths are compared after weakly_canonical, so queues of other machine roots on the same
  // scheduler are left out.
  bool known = false;
  for (const DriverInfo &driver : drivers) known |= SameName(driver.name, queue.model);
  if (!known) return false;
  CupsDevice device;
  if (!ParseCupsDeviceUri(queue.device_uri, &device) || device.machine.empty()) return true;
  std::error_code ec1, ec2;
  return fs::weakly_canonical(device.machine, ec1) == fs::weakly_canonical(root_, ec2);
}

// The paused bit is dropped because InfoOf derives it from the queue's CUPS state. A missing
// registry, key or value gives 0.
uint32_t CupsBackend::StoredStatus(const std::string &queue) {
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return 0;
  RegistryKey key;
  RegistryValue status;
  if (reg->OpenKey(kHkeyLocalMachine, std::string(kCupsQueuesKey) + "\\" + queue, &key) != 0 ||
      reg->GetValue(key, "Status", &status) != 0)
    return 0;
  return status.AsDword().value_or(0) & ~kPrinterStatusPaused;
}

// Deletes path below parent with everything under it; false when a key stays.
bool DeleteTree(Registry &reg, RegistryKey parent, const std::string &path) {
  RegistryKey key;
  if (reg.OpenKey(parent, path, &key) != kErrorSuccess) return true;
  std::string child;
  while (reg.EnumKey(key, 0, &child) == kErrorSuccess) {
    if (!DeleteTree(reg, key, child)) return false;
  }
  return reg.DeleteKey(parent, path) == kErrorSuccess;
}

// Deletes the queue's subtree in one transaction and commits only when the whole tree went.
// Failures are not reported to the caller.
void CupsBackend::DropQueueData(const std::string &queue) {
  std::shared_ptr<Registry> reg = Reg();
  if (!reg) return;
  Registry::Transaction tx(*reg);
  RegistryKey queues;
  if (tx.status() != 0 || reg->OpenKey(kHkeyLocalMachine, kCupsQueuesKey, &queues) != 0) return;
  if (DeleteTree(*reg, queues, queue)) tx.Commit();
}

// The port comes from the device URI when it parses. The status is the stored bits plus paused for
// a stopped queue.
PrinterInfo2 CupsBackend::InfoOf(const Queue &queue) {
  PrinterInfo2 info;
  info.printerName = queue.name;
  CupsDevice device;
  if (ParseCupsDeviceUri(queue.device_uri, &device)) info.portName = device.port;
  info.driverName = queue.model;
  info.comment = queue.info;
  info.location = queue.location;
  info.printProcessor = kPrintProcessor;
  info.dataType = kRawDataType;
  info.status = StoredStatus(queue.name);
  if (queue.state == IPP_PSTATE_STOPPED) info.status |= kPrinterStatusPaused;
  info.jobCount = queue.jobs;
  return info;
}

uint32_t CupsBackend::FindQueue(std::string_view name, uint32_t not_found, Queue *queue) {
  // An invalid name is answered with not_found without contacting the scheduler.
  if (!IsValidPrinterName(name)) return not_found;
  Connection http(server_);
  ipp_t *request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                std::size(kQueueAttributes), nullptr, kQueueAttributes);
  uint32_t error = kErrorSuccess;
  IppResponse response(http.Do(request, "/", not_found, &error));
  if (error) return error;
  std::vector<Queue> queues = ReadQueues(response.ipp);
  std::vector<DriverInfo> drivers;
  // An empty reply also means not found. Drivers are enumerated only once a queue exists, and only
  // the first queue of the reply is checked.
  if (queues.empty()) return not_found;
  if (!local_->EnumDrivers(&drivers)) return LastError();
  if (!IsOurs(queues.front(), drivers)) return not_found;
  *queue = std::move(queues.front());
  return kErrorSuccess;
}

bool CupsBackend::EnumPrinters(std::vector<PrinterInfo2> *printers) {
  if (printers == nullptr) return Fail(kErrorInvalidParameter);
  std::vector<DriverInfo> drivers;
  if (!local_->EnumDrivers(&drivers)) return false;
  Connection http(server_);
  ipp_t *request = NewRequest(IPP_OP_CUPS_GET_PRINTERS, "");
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                std::size(kQueueAttributes), nullptr, kQueueAttributes);
  uint32_t error = kErrorSuccess;
  // A scheduler without any queue answers "not found".
  IppResponse response(http.Do(request, "/", kErrorNoMoreItems, &error));
  // In that case the result is an empty list and success.
  if (error == kErrorNoMoreItems) {
    printers->clear();
    return true;
  }
  if (error) return Fail(error);
  std::vector<PrinterInfo2> list;
  for (const Queue &queue : ReadQueues(response.ipp)) {
    // Queues that IsOurs rejects (another driver or another machine root) are skipped.
    if (IsOurs(queue, drivers)) list.push_back(InfoOf(queue));
  }
  *printers = std::move(list);
  return true;
}

bool CupsBackend::AddPrinter(const NewPrinter &printer) {
  if (!IsValidPrinterName(printer.name)) return Fail(kErrorInvalidPrinterName);
  // CUPS queue names are printable ASCII without blanks, slashes, quotes and '#'.
  for (char c : printer.name) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F || c == '#' || c == '"' || c == '\'' || c == '/' || c == '\\')
      return Fail(kErrorInvalidPrinterName);
  }
  // CUPS names are also limited here to 127 bytes.
  if (printer.name.size() > 127) return Fail(kErrorInvalidPrinterName);
  if (!IsValidPortName(printer.port)) return Fail(kErrorUnknownPort);
  PortInfo port;
  // The port must exist in the local backend, and its stored name is what goes into the device
  // URI.
  if (!local_->GetPort(printer.port, &port)) return Fail(kErrorUnknownPort);
  std::vector<DriverInfo> drivers;
  if (!local_->EnumDrivers(&drivers)) return false;
  const DriverInfo *driver = nullptr;
  for (const DriverInfo &known : drivers) {
    // The last case-folded match wins.
    if (SameName(known.name, printer.driver)) driver = &known;
  }
  if (driver == nullptr) return Fail(kErrorUnknownPrinterDriver);

  Connection http(server_);
  {
    // Probe for the name. Success means the name is taken, and only not-found (mapped to
    // kErrorInvalidPrinterName) lets the add go on. Any other error is returned.
    ipp_t *request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer.name);
    uint32_t error = kErrorSuccess;
    IppResponse existing(http.Do(request, "/", kErrorInvalidPrinterName, &error));
    if (error == kErrorSuccess) return Fail(kErrorPrinterAlreadyExists);
    if (error != kErrorInvalidPrinterName) return Fail(error);
  }

  std::error_code ec;
  // mkstemp replaces XXXXXX in place, so ppd_name holds the real file path afterwards. If
  // temp_directory_path fails, the template is relative to the current directory.
  std::string ppd_name = (fs::temp_directory_path(ec) / "k72-ppd-XXXXXX").string();
  char *ppd_path = ppd_name.data();
  const int fd = ::mkstemp(ppd_path);
  if (fd < 0) return Fail(kErrorCantWrite);
  const std::string ppd = CupsRawPpd(driver->name);
  // A short write counts as failure, and the file is removed.
  const bool written = ::write(fd, ppd.data(), ppd.size()) == static_cast<ssize_t>(ppd.size());
  ::close(fd);
  if (!written) {
    ::unlink(ppd_path);
    return Fail(kErrorDiskFull);
  }
  ipp_t *request = NewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER, printer.name);
  ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr,
               CupsDeviceUri(port.name, root_).c_str());
  if (!printer.comment.empty())
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr,
                 printer.comment.c_str());
  if (!printer.location.empty())
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-location", nullptr,
                 printer.location.c_str());
  // The new queue is created idle and accepting jobs.
  ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
  ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
  uint32_t error = kErrorSuccess;
  // "Not possible" here: the scheduler has no k72 backend program (or refuses the PPD).
  IppResponse added(http.Do(request, "/admin/", kErrorUnknownPort, &error, ppd_path));
  ::unlink(ppd_path);
  if (error) return Fail(error);
  // Data left behind by an earlier queue of this name (deleted by an administrator) goes.
  DropQueueData(printer.name);
  return true;
}

std::unique_ptr<PrinterSession> CupsBackend::OpenPrinter(std::string_view name, uint32_t access) {
  Queue queue;
  // A missing or foreign queue is reported as kErrorInvalidPrinterName.
  if (uint32_t code = FindQueue(name, kErrorInvalidPrinterName, &queue)) {
    SetLastError(code);
    return nullptr;
  }
  // The session keeps the scheduler's spelling of the name, and an access of 0 becomes
  // kPrinterAccessUse.
  return std::make_unique<CupsPrinter>(shared_from_this(), queue.name,
                                       access == 0 ? kPrinterAccessUse : access);
}

// A driver used (case-folded) by any of this machine's queues stays. Otherwise the local backend
// deletes it.
bool CupsBackend::DeleteDriver(std::string_view name) {
  std::vector<PrinterInfo2> printers;
  if (!EnumPrinters(&printers)) return false;
  for (const PrinterInfo2 &printer : printers) {
    if (SameName(printer.driverName, name)) return Fail(kErrorPrinterDriverInUse);
  }
  return local_->DeleteDriver(name);
}

// A port still in any queue's device URI stays, with kErrorBusy.
bool CupsBackend::DeletePort(std::string_view name) {
  std::vector<PrinterInfo2> printers;
  if (!EnumPrinters(&printers)) return false;
  for (const PrinterInfo2 &printer : printers) {
    if (SameName(printer.portName, name)) return Fail(kErrorBusy);
  }
  return local_->DeletePort(name);
}

// ------------------------------------------------------------------------------ the printer

bool CupsPrinter::Operate(ipp_op_t op, const char *resource, int job, uint32_t not_found) {
  // Opens a fresh connection for a single request. job-id is added only for a nonzero job, and the
  // response body is discarded.
  Connection http(spooler_->server());
  ipp_t *request = NewRequest(op, name_);
  if (job != 0) ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  uint32_t error = kErrorSuccess;
  IppResponse response(http.Do(request, resource, not_found, &error));
  // True on success. Otherwise Fail records the error and the expression yields false.
  return error == kErrorSuccess || Fail(error);
}

bool CupsPrinter::GetInfo(PrinterInfo2 *info) {
  if (info == nullptr) return Fail(kErrorInvalidParameter);
  Queue queue;
  if (uint32_t code = spooler_->FindQueue(name_, kErrorPrinterDeleted, &queue)) return Fail(code);
  *info = spooler_->InfoOf(queue);
  return true;
}

bool CupsPrinter::Control(uint32_t command, uint32_t value) {
  // Commands form a contiguous range from Pause to SetStatus, and anything outside it is rejected
  // before the access check.
  if (command < kPrinterControlPause || command > kPrinterControlSetStatus)
    return Fail(kErrorInvalidPrinterCommand);
  if (!(access_ & kPrinterAccessAdminister)) return Fail(kErrorAccessDenied);
  // The queue must still exist and belong to this machine, otherwise kErrorPrinterDeleted.
  if (uint32_t code = CheckQueue()) return Fail(code);
  switch (command) {
    case kPrinterControlPause:
      return Operate(IPP_OP_PAUSE_PRINTER, "/admin/", 0, kErrorPrinterDeleted);
    case kPrinterControlResume:
      return Operate(IPP_OP_RESUME_PRINTER, "/admin/", 0, kErrorPrinterDeleted);
    case kPrinterControlPurge:
      return Operate(IPP_OP_PURGE_JOBS, "/admin/", 0, kErrorPrinterDeleted);
    default:
      break;
  }
  // Set status: the paused bit is the queue's state, the others are kept with the data.
  std::shared_ptr<Registry> reg = spooler_->Reg();
  if (!reg) return false;
  {
    Registry::Transaction tx(*reg);
    if (tx.status()) return Fail(tx.status());
    RegistryKey key;
    // The whole value is stored, including the paused bit, which StoredStatus masks out on read.
    if (uint32_t code = reg->CreateKey(kHkeyLocalMachine, QueueKey(), &key)) return Fail(code);
    if (uint32_t code = reg->SetValue(key, "Status", RegistryValue::Dword(value)))
      return Fail(code);
    if (uint32_t code = tx.Commit()) return Fail(code);
  }
  // After the commit, the queue's CUPS state is read back, and the queue is paused or resumed only
  // when that state differs from the paused bit of value. A stopped queue with paused set in value
  // gets no request.
  PrinterInfo2 info;
  if (!GetInfo(&info)) return false;
  const bool paused = info.status & kPrinterStatusPaused;
  if (paused == static_cast<bool>(value & kPrinterStatusPaused)) return true;
  return Operate(paused ? IPP_OP_RESUME_PRINTER : IPP_OP_PAUSE_PRINTER, "/admin/", 0,
                 kErrorPrinterDeleted);
}

// Reads the value under DataKey(key), with no access check. A missing key or value returns the
// registry's own code.
uint32_t CupsPrinter::GetData(std::string_view key, std::string_view value, RegistryValue *out) {
  if (key.empty() || out == nullptr) return FailCode(kErrorInvalidParameter);
  std::shared_ptr<Registry> reg = spooler_->Reg();
  if (!reg) return LastError();
  RegistryKey data;
  if (uint32_t code = reg->OpenKey(kHkeyLocalMachine, DataKey(key), &data)) return FailCode(code);
  return FailCode(reg->GetValue(data, value, out));
}

uint32_t CupsPrinter::DeleteData(std::string_view key, std::string_view value) {
  if (key.empty()) return FailCode(kErrorInvalidParameter);
  if (!(access_ & kPrinterAccessAdminister)) return FailCode(kErrorAccessDenied);
  std::shared_ptr<Registry> reg = spooler_->Reg();
  if (!reg) return LastError();
  // The value is deleted and committed in one transaction, and a missing key stops before any
  // change.
  Registry::Transaction tx(*reg);
  if (tx.status()) return FailCode(tx.status());
  RegistryKey data;
  if (uint32_t code = reg->OpenKey(kHkeyLocalMachine, DataKey(key), &data)) return FailCode(code);
  if (uint32_t code = reg->DeleteValue(data, value)) return FailCode(code);
  return FailCode(tx.Commit());
}

// Read-modify-write in one transaction. change receives the current value (or a
// default-constructed one) and whether it existed. If change returns false, the result is success
// with nothing written or committed. A read error other than not-found ends the call.
uint32_t CupsPrinter::UpdateData(std::string_view key, std::string_view value,
                                 const std::function<bool(RegistryValue *, bool)> &change) {
  if (key.empty() || !change) return FailCode(kErrorInvalidParameter);
  if (!(access_ & kPrinterAccessAdminister)) return FailCode(kErrorAccessDenied);
  std::shared_ptr<Registry> reg = spooler_->Reg();
  if (!reg) return LastError();
  Registry::Transaction tx(*reg);
  if (tx.status()) return FailCode(tx.status());
  RegistryKey data;
  // The data key is created when it is absent.
  if (uint32_t code = reg->CreateKey(kHkeyLocalMachine, DataKey(key), &data)) return FailCode(code);
  RegistryValue current;
  const uint32_t read = reg->GetValue(data, value, &current);
  if (read != kErrorSuccess && read != kErrorFileNotFound) return FailCode(read);
  if (!change(&current, read == kErrorSuccess)) return kErrorSuccess;
  if (uint32_t code = reg->SetValue(data, value, current)) return FailCode(code);
  return FailCode(tx.Commit());
}

uint32_t CupsPrinter::StartDoc(std::string_view document, std::string_view dataType) {
  // Sets the last error and yields 0, which is never a valid job id.
  auto no_job = [](uint32_t code) {
    SetLastError(code);
    return 0u;
  };
  // Refuses document names longer than kMaxDocumentNameBytes or containing a NUL. Only an empty
  // data type, or raw in any case, is accepted.
  if (document.size() > kMaxDocumentNameBytes || document.find('\0') != std::string_view::npos)
    return no_job(kErrorInvalidParameter);
  if (!dataType.empty() && !SameName(dataType, kRawDataType)) return no_job(kErrorInvalidDatatype);
  if (!(access_ & (kPrinterAccessUse | kPrinterAccessAdminister)))
    return no_job(kErrorAccessDenied);
  // The lock is held until return, so a second StartDoc sees doc_job_ set and gets
  // kErrorInvalidPrinterState.
  std::lock_guard lock(mutex_);
  if (doc_job_ != 0) return no_job(kErrorInvalidPrinterState);
  auto http = std::make_unique<Connection>(spooler_->server());
  const std::string title = JobTitle(document);
  // Create-Job is sent on /printers/<name>. The document then follows on the same connection as
  // raw data, marked as the last document.
  ipp_t *request = NewRequest(IPP_OP_CREATE_JOB, name_);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
  uint32_t error = kErrorSuccess;
  IppResponse created(
      http->Do(request, ("/printers/" + name_).c_str(), kErrorPrinterDeleted, &error));
  if (error) return no_job(error);
  const int job = Integer(created.ipp, "job-id");
  // A response without a positive job-id is treated as a scheduler failure.
  if (job <= 0) return no_job(kErrorSpoolerUnavailable);
  if (cupsStartDocument(http->get(), name_.c_str(), job, title.c_str(), CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    const uint32_t code = ErrorFromIpp(cupsLastError(), kErrorPrinterDeleted);
    // The half-started job is installed so AbortLocked cancels and purges it the normal way. If
    // the status maps to success, kErrorSpoolerUnavailable is reported instead.
    doc_ = std::move(http);
    doc_job_ = job;
    AbortLocked();
    return no_job(code ? code : kErrorSpoolerUnavailable);
  }
  doc_ = std::move(http);
  doc_job_ = job;
  return static_cast<uint32_t>(job);
}

bool CupsPrinter::Write(std::span<const uint8_t> bytes, uint32_t *written) {
  // written is zeroed first, so every failure path reports 0 bytes.
  if (written) *written = 0;
  std::lock_guard lock(mutex_);
  if (doc_job_ == 0) return Fail(kErrorSplNoStartDoc);
  // Spans larger than UINT32_MAX are refused, because written is 32-bit.
  if (bytes.size() > UINT32_MAX) return Fail(kErrorInvalidParameter);
  // An empty span succeeds without sending anything.
  if (!bytes.empty() &&
      cupsWriteRequestData(doc_->get(), reinterpret_cast<const char *>(bytes.data()),
                           bytes.size()) != HTTP_STATUS_CONTINUE)
    return Fail(kErrorSpoolerUnavailable);
  if (written) *written = static_cast<uint32_t>(bytes.size());
  return true;
}

bool CupsPrinter::EndDoc() {
  std::lock_guard lock(mutex_);
  if (doc_job_ == 0) return Fail(kErrorSplNoStartDoc);
  // The document state is cleared whatever the final status says, so a failed EndDoc needs no
  // AbortDoc.
  const ipp_status_t status = cupsFinishDocument(doc_->get(), name_.c_str());
  doc_.reset();
  doc_job_ = 0;
  // A job cancelled or purged while it was written is refused by the scheduler.
  const uint32_t code = ErrorFromIpp(status, kErrorPrintCancelled);
  return code == kErrorSuccess || Fail(code);
}

// The caller must hold mutex_. The document connection is dropped first, then a separate
// connection sends Cancel-Job with purge-job to /jobs/, and that result is ignored.
void CupsPrinter::AbortLocked() {
  const int job = doc_job_;
  doc_.reset();  // the scheduler drops the half-sent document with the connection
  doc_job_ = 0;
  if (job != 0) {
    Connection http(spooler_->server());
    ipp_t *request = NewRequest(IPP_OP_CANCEL_JOB, name_);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippAddBoolean(request, IPP_TAG_OPERATION, "purge-job", 1);
    uint32_t error = kErrorSuccess;
    IppResponse ignored(http.Do(request, "/jobs/", kErrorInvalidParameter, &error));
  }
}

bool CupsPrinter::AbortDoc() {
  std::lock_guard lock(mutex_);
  if (doc_job_ == 0) return Fail(kErrorSplNoStartDoc);
  // Always succeeds once a document is open, because errors from the cancel request are not
  // reported.
  AbortLocked();
  return true;
}

// Fetches this queue's not-completed jobs. Attributes are grouped as in ReadQueues, a separator
// ending each job, and jobs without a job-id are dropped.
bool CupsPrinter::AllJobs(std::vector<JobInfo> *jobs) {
  static const char *const kJobAttributes[] = {"job-id",
                                               "job-name",
                                               "job-originating-user-name",
                                               "job-originating-host-name",
                                               "job-state",
                                               "job-priority",
                                               "job-k-octets",
                                               "time-at-creation",
                                               "job-state-reasons"};
  Connection http(spooler_->server());
  ipp_t *request = NewRequest(IPP_OP_GET_JOBS, name_);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                std::size(kJobAttributes), nullptr, kJobAttributes);
  uint32_t error = kErrorSuccess;
  IppResponse response(http.Do(request, "/", kErrorPrinterDeleted, &error));
  if (error) return Fail(error);
  std::vector<JobInfo> list;
  JobInfo job;
  std::vector<std::string> reasons;
  int state = 0;
  auto close = [&] {
    if (job.id != 0) {
      job.status = JobStatus(state, reasons);
      job.printerName = name_;
      job.dataType = kRawDataType;
      list.push_back(job);
    }
    job = JobInfo{};
    reasons.clear();
    state = 0;
  };
  for (ipp_attribute_t *attr = ippFirstAttribute(response.ipp); attr != nullptr;
       attr = ippNextAttribute(response.ipp)) {
    const char *name = ippGetName(attr);
    if (name == nullptr || ippGetGroupTag(attr) != IPP_TAG_JOB) {
      close();
      continue;
    }
    const char *text = ippGetString(attr, 0, nullptr);
    if (!std::strcmp(name, "job-id")) job.id = static_cast<uint32_t>(ippGetInteger(attr, 0));
    if (!std::strcmp(name, "job-name")) job.document = text ? text : "";
    if (!std::strcmp(name, "job-originating-user-name")) job.userName = text ? text : "";
    if (!std::strcmp(name, "job-originating-host-name")) job.machineName = text ? text : "";
    if (!std::strcmp(name, "job-state")) state = ippGetInteger(attr, 0);
    if (!std::strcmp(name, "job-priority"))
      job.priority = static_cast<uint32_t>(std::max(1, ippGetInteger(attr, 0)));
    if (!std::strcmp(name, "job-k-octets"))
      job.size = static_cast<uint64_t>(std::max(0, ippGetInteger(attr, 0))) * 1024u;
    if (!std::strcmp(name, "time-at-creation"))
      job.submittedMs = static_cast<int64_t>(ippGetInteger(attr, 0)) * 1000;
    if (!std::strcmp(name, "job-state-reasons")) {
      for (int i = 0; i < ippGetCount(attr); ++i) {
        const char *reason = ippGetString(attr, i, nullptr);
        if (reason) reasons.push_back(reason);
      }
    }
  }
  close();
  // Jobs are sorted by id and numbered from 1: ids 12, 7 and 30 get positions 2, 1 and 3.
  std::sort(list.begin(), list.end(),
            [](const JobInfo &a, const JobInfo &b) { return a.id < b.id; });
  for (size_t i = 0; i < list.size(); ++i) list[i].position = static_cast<uint32_t>(i + 1);
  *jobs = std::move(list);
  return true;
}

// first is a zero-based index into that sorted list. With ten jobs, first 2 and count 3 give the
// jobs at positions 3 to 5. A first past the end gives an empty list and success.
bool CupsPrinter::EnumJobs(uint32_t first, uint32_t count, std::vector<JobInfo> *jobs) {
  if (jobs == nullptr) return Fail(kErrorInvalidParameter);
  if (uint32_t code = CheckQueue()) return Fail(code);
  std::vector<JobInfo> all;
  if (!AllJobs(&all)) return false;
  std::vector<JobInfo> list;
  for (size_t i = first; i < all.size() && list.size() < count; ++i) list.push_back(all[i]);
  *jobs = std::move(list);
  return true;
}

// A job not among this queue's not-completed jobs fails with kErrorInvalidParameter.
bool CupsPrinter::GetJob(uint32_t id, JobInfo *job) {
  if (job == nullptr) return Fail(kErrorInvalidParameter);
  if (uint32_t code = CheckQueue()) return Fail(code);
  std::vector<JobInfo> all;
  if (!AllJobs(&all)) return false;
  for (JobInfo &found : all) {
    if (found.id == id) {
      *job = std::move(found);
      return true;
    }
  }
  return Fail(kErrorInvalidParameter);
}

bool CupsPrinter::SetJob(uint32_t id, uint32_t command) {
  if (command != kJobControlPause && command != kJobControlResume && command != kJobControlCancel &&
      command != kJobControlDelete)
    return Fail(kErrorInvalidParameter);
  JobInfo job;
  // GetJob confirms the job belongs to this queue before any command is sent.
  if (!GetJob(id, &job)) return false;
  const int job_id = static_cast<int>(id);
  switch (command) {
    case kJobControlPause:
      return Operate(IPP_OP_HOLD_JOB, "/jobs/", job_id, kErrorInvalidParameter);
    case kJobControlResume:
      return Operate(IPP_OP_RELEASE_JOB, "/jobs/", job_id, kErrorInvalidParameter);
    // Cancel and Delete both become Cancel-Job.
    default:
      return Operate(IPP_OP_CANCEL_JOB, "/jobs/", job_id, kErrorInvalidParameter);
  }
}

// Needs kAccessDelete. Once the scheduler has deleted the queue, its registry data is removed as
// well.
bool CupsPrinter::Delete() {
  if (!(access_ & kAccessDelete)) return Fail(kErrorAccessDenied);
  if (uint32_t code = CheckQueue()) return Fail(code);
  if (!Operate(IPP_OP_CUPS_DELETE_PRINTER, "/admin/", 0, kErrorPrinterDeleted)) return false;
  spooler_->DropQueueData(name_);
  return true;
}

}  // namespace

// The backend is created with make_shared, because its sessions call shared_from_this.
std::shared_ptr<SpoolerBackend> CupsSpooler(const std::filesystem::path &root, std::string server) {
  return std::make_shared<CupsBackend>(root, std::move(server));
}

}  // namespace k72::platform
