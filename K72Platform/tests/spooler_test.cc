/*
 * Tests the print spooler emulation. It covers the printers, drivers and ports kept by the machine
 * spooler backend; printer handles; RAW print jobs and their spool files; the despooler side,
 * which takes jobs port by port; and printer data stored in the registry. SetUp registers two
 * drivers, two ports and the printer "K-72 Receipt" on kPort. Tests then open handles through the
 * Printer wrapper, which closes them when its scope ends. Some tests fork real processes to check
 * what becomes of jobs when writers or despoolers exit without cleaning up, and that writers
 * working at the same time each get ids of their own.
 */
#include "K72Platform/spooler.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "K72Platform/last_error.h"
#include "temp_machine.h"
#include "test_files.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;

namespace {

constexpr const char *kDriver = "VOLKENROD K-72 THERMAL PRINTER";
constexpr const char *kPort = "K72-USB001";

// The span only views the text's bytes, so the text must outlive it; in Print and in the tests it
// is used within the same full expression or scope.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

kp::NewPrinter MakePrinter(std::string name, std::string port, std::string driver,
                           std::string comment = "") {
  kp::NewPrinter printer;
  printer.name = std::move(name);
  printer.port = std::move(port);
  printer.driver = std::move(driver);
  printer.comment = std::move(comment);
  return printer;
}

// The monitor is empty by default; only kDriver is registered with kPortMonitorName.
kp::DriverInfo MakeDriver(std::string name, std::string_view monitor = "") {
  kp::DriverInfo driver;
  driver.name = std::move(name);
  driver.monitor = monitor;
  return driver;
}

// A child that ends by a signal yields -1, so a crash fails the ASSERT_EQ(..., 0) checks just as
// exit code 1 does.
int WaitChild(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An open printer handle that is closed at the end of the scope.
class Printer {
 public:
  // OpenPrinter can fail and give nullptr; operator bool lets tests ASSERT on that.
  Printer(std::string_view name, uint32_t access = kp::kPrinterAllAccess)
      : handle_(kp::OpenPrinter(name, access)) {}
  // Only a handle that was opened is closed, because ClosePrinter refuses nullptr.
  ~Printer() {
    if (handle_) kp::ClosePrinter(handle_);
  }
  K72PrinterHandle *get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  K72PrinterHandle *handle_;
};

class SpoolerTest : public ::testing::Test {
 protected:
  // Drivers and ports are added before the printer, because AddPrinter refuses an unknown port or
  // driver. kPort gets a TCP device string, while COM1: gets none.
  void SetUp() override {
    spooler_ = kp::MachineSpooler();
    ASSERT_TRUE(spooler_);
    ASSERT_TRUE(spooler_->AddDriver(MakeDriver(kDriver, kp::kPortMonitorName)));
    ASSERT_TRUE(spooler_->AddDriver(MakeDriver("Other Driver")));
    ASSERT_TRUE(spooler_->AddPort(kPort, "tcp:127.0.0.1:9100"));
    ASSERT_TRUE(spooler_->AddPort("COM1:", ""));
    ASSERT_TRUE(spooler_->AddPrinter(MakePrinter("K-72 Receipt", kPort, kDriver)));
  }

  // Spools one complete RAW job; returns its id.
  uint32_t Print(K72PrinterHandle *printer, std::string_view document, std::string_view data) {
    const uint32_t id = kp::StartDocPrinter(printer, document, "RAW");
    uint32_t written = 0;
    EXPECT_TRUE(kp::WritePrinter(printer, Bytes(data), &written));
    EXPECT_EQ(written, data.size());
    EXPECT_TRUE(kp::EndDocPrinter(printer));
    return id;
  }

  std::vector<kp::JobInfo> Jobs(K72PrinterHandle *printer) {
    std::vector<kp::JobInfo> jobs;
    // A first index of 0 and a count of 0xFFFFFFFF ask for every job in the queue.
    EXPECT_TRUE(kp::EnumJobs(printer, 0, 0xFFFFFFFF, &jobs));
    return jobs;
  }

  // Each job's data lives in spool/<id>.spl under the machine root.
  fs::path SpoolFile(uint32_t id) { return machine_ / "spool" / (std::to_string(id) + ".spl"); }

  TempMachine machine_;
  std::shared_ptr<kp::SpoolerBackend> spooler_;
};

TEST_F(SpoolerTest, PrintersEnumerateInTheOrderAddedWithTheirLevel2Fields) {
  // Printers are listed in the order they were added, not by name: "alpha" comes after "Zeta".
  ASSERT_TRUE(spooler_->AddPrinter(MakePrinter("Zeta", "COM1:", "Other Driver", "front desk")));
  ASSERT_TRUE(spooler_->AddPrinter(MakePrinter("alpha", kPort, kDriver)));
  std::vector<kp::PrinterInfo2> printers;
  ASSERT_TRUE(kp::EnumPrinters(&printers));
  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[0].printerName, "K-72 Receipt");
  EXPECT_EQ(printers[1].printerName, "Zeta");
  EXPECT_EQ(printers[2].printerName, "alpha");
  const kp::PrinterInfo2 &zeta = printers[1];
  // Fields that are not given when adding a printer come back as an empty server name, the
  // "winprint" processor and the "RAW" data type.
  EXPECT_EQ(zeta.serverName, "");
  EXPECT_EQ(zeta.portName, "COM1:");
  EXPECT_EQ(zeta.driverName, "Other Driver");
  EXPECT_EQ(zeta.comment, "front desk");
  EXPECT_EQ(zeta.printProcessor, "winprint");
  EXPECT_EQ(zeta.dataType, "RAW");
  EXPECT_EQ(zeta.status, 0u);
  EXPECT_EQ(zeta.jobCount, 0u);
  // 84 fixed bytes and each text with its NUL.
  EXPECT_EQ(kp::PrinterInfo2Bytes(zeta), 84u + 5 + 6 + 13 + 11 + 9 + 4);

  // Printer names are opened without regard to case, and GetPrinter gives back the name as it was
  // added.
  Printer printer("k-72 RECEIPT");
  ASSERT_TRUE(printer);
  kp::PrinterInfo2 info;
  ASSERT_TRUE(kp::GetPrinter(printer.get(), &info));
  EXPECT_EQ(info.printerName, "K-72 Receipt");
  EXPECT_EQ(info.portName, kPort);
  EXPECT_EQ(info.driverName, kDriver);
}

TEST_F(SpoolerTest, BadPrinterNamesAndReferencesAreRefusedWithoutChange) {
  struct Case {
    const char *what;
    kp::NewPrinter printer;
    uint32_t code;
  };
  // A duplicate is found without regard to case. The name is refused when it is 300 characters
  // long, contains a slash, backslash, comma or control character, or is empty. An unknown port
  // and an unknown driver each have a code of their own.
  const Case cases[] = {
      {"duplicate in other case", MakePrinter("K-72 RECEIPT", kPort, kDriver),
       kp::kErrorPrinterAlreadyExists},
      {"300 characters", MakePrinter(std::string(300, 'P'), kPort, kDriver),
       kp::kErrorInvalidPrinterName},
      {"slash", MakePrinter("K-72/Receipt", kPort, kDriver), kp::kErrorInvalidPrinterName},
      {"backslash", MakePrinter("K-72\\Receipt", kPort, kDriver), kp::kErrorInvalidPrinterName},
      {"comma", MakePrinter("K-72,Receipt", kPort, kDriver), kp::kErrorInvalidPrinterName},
      {"control character", MakePrinter("K-72\nReceipt", kPort, kDriver),
       kp::kErrorInvalidPrinterName},
      {"empty", MakePrinter("", kPort, kDriver), kp::kErrorInvalidPrinterName},
      {"unknown port", MakePrinter("P2", "LPT9:", kDriver), kp::kErrorUnknownPort},
      {"unknown driver", MakePrinter("P2", kPort, "No Such Driver"),
       kp::kErrorUnknownPrinterDriver},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(spooler_->AddPrinter(c.printer));
    EXPECT_EQ(kp::LastError(), c.code);
  }
  // An unknown but well-formed name such as "Nobody" gets the same code as a malformed one.
  for (const std::string &name :
       {std::string(300, 'P'), std::string("K-72/Receipt"), std::string("Nobody"), std::string()}) {
    EXPECT_EQ(kp::OpenPrinter(name, kp::kPrinterAllAccess), nullptr);
    EXPECT_EQ(kp::LastError(), kp::kErrorInvalidPrinterName);
  }
  std::vector<kp::PrinterInfo2> printers;
  ASSERT_TRUE(kp::EnumPrinters(&printers));
  // Only the SetUp printer remains, so none of the refused calls added anything.
  ASSERT_EQ(printers.size(), 1u);
  EXPECT_EQ(printers[0].printerName, "K-72 Receipt");
}

TEST_F(SpoolerTest, ClosedAndMadeUpHandlesAreRefused) {
  K72PrinterHandle *printer = kp::OpenPrinter("K-72 Receipt", kp::kPrinterAllAccess);
  ASSERT_NE(printer, nullptr);
  ASSERT_TRUE(kp::ClosePrinter(printer));
  kp::PrinterInfo2 info;
  // Three handles: one that is already closed, a null pointer, and a pointer to an unrelated local
  // object.
  for (K72PrinterHandle *handle : {printer, static_cast<K72PrinterHandle *>(nullptr),
                                   reinterpret_cast<K72PrinterHandle *>(&info)}) {
    // Resetting LastError makes sure the code checked next was set by this GetPrinter call.
    kp::SetLastError(0);
    EXPECT_FALSE(kp::GetPrinter(handle, &info));
    EXPECT_EQ(kp::LastError(), kp::kErrorInvalidHandle);
    EXPECT_FALSE(kp::ClosePrinter(handle));
    EXPECT_EQ(kp::StartDocPrinter(handle, "x", "RAW"), 0u);
  }
}

TEST_F(SpoolerTest, PrinterDataIsTypedPerKeyAndNeedsAdministerRights) {
  Printer printer("K-72 Receipt");
  kp::RegistryValue value;
  // The printer data functions return the error code instead of a bool, and return 0 on success.
  EXPECT_EQ(kp::GetPrinterData(printer.get(), "K72-DRIVER", "K72-STATUS", &value),
            kp::kErrorFileNotFound);
  const std::vector<uint8_t> record(164, 0xA5);
  ASSERT_EQ(kp::SetPrinterData(printer.get(), "K72-DRIVER", "K72-STATUS",
                               kp::RegistryValue::Binary(record)),
            0u);
  // The key and value names are also matched without regard to case.
  ASSERT_EQ(kp::GetPrinterData(printer.get(), "k72-driver", "k72-status", &value), 0u);
  EXPECT_EQ(value.type, kp::kRegBinary);
  EXPECT_EQ(value.data, record);

  // It lives where the removal engine and the registry dump find it.
  auto reg = kp::Registry::ForMachine();
  kp::RegistryKey key;
  // The value is stored in the registry under the printers key, in
  // <printer>\PrinterDriverData\<key>, so it can be opened there directly.
  ASSERT_EQ(reg->OpenKey(kp::kHkeyLocalMachine,
                         std::string(kp::kPrintersKey) + "\\K-72 Receipt\\PrinterDriverData\\"
                                                         "K72-DRIVER",
                         &key),
            0u);

  int calls = 0;
  // The callback first sees exists == false, so it writes 1. On the second update, v holds the
  // stored value and exists is true, so 1 becomes 2. Returning true stores what the callback left
  // in v, and each update calls the callback exactly once.
  ASSERT_EQ(kp::UpdatePrinterData(printer.get(), "K72-DRIVER", "Count",
                                  [&](kp::RegistryValue *v, bool exists) {
                                    ++calls;
                                    EXPECT_FALSE(exists);
                                    *v = kp::RegistryValue::Dword(1);
                                    return true;
                                  }),
            0u);
  ASSERT_EQ(kp::UpdatePrinterData(printer.get(), "K72-DRIVER", "Count",
                                  [&](kp::RegistryValue *v, bool exists) {
                                    ++calls;
                                    EXPECT_TRUE(exists);
                                    *v = kp::RegistryValue::Dword(*v->AsDword() + 1);
                                    return true;
                                  }),
            0u);
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(kp::GetPrinterData(printer.get(), "K72-DRIVER", "Count", &value), 0u);
  EXPECT_EQ(value.AsDword(), 2u);

  // With Use access, data can be read but not set. The refusal is returned and is also put into
  // LastError.
  Printer user("K-72 Receipt", kp::kPrinterAccessUse);
  EXPECT_EQ(kp::GetPrinterData(user.get(), "K72-DRIVER", "K72-STATUS", &value), 0u);
  EXPECT_EQ(kp::SetPrinterData(user.get(), "K72-DRIVER", "K72-STATUS", value),
            kp::kErrorAccessDenied);
  EXPECT_EQ(kp::LastError(), kp::kErrorAccessDenied);
  // An empty key is refused even through a handle with full access.
  EXPECT_EQ(kp::SetPrinterData(printer.get(), "", "x", value), kp::kErrorInvalidParameter);
  EXPECT_EQ(kp::DeletePrinterData(printer.get(), "K72-DRIVER", "Count"), 0u);
  EXPECT_EQ(kp::GetPrinterData(printer.get(), "K72-DRIVER", "Count", &value),
            kp::kErrorFileNotFound);
}

TEST_F(SpoolerTest, RawDocumentsBecomeJobsInSubmissionOrder) {
  Printer printer("K-72 Receipt");
  const uint32_t first = kp::StartDocPrinter(printer.get(), "K72-SDK-DOCUMENT [01]", "RAW");
  ASSERT_NE(first, 0u);
  uint32_t written = 0;
  ASSERT_TRUE(kp::WritePrinter(printer.get(), Bytes("\x1b@Hello"), &written));
  // The explicit length keeps the NUL byte. Together with the 7 bytes of the first write, this
  // gives the size of 9 checked below.
  ASSERT_TRUE(kp::WritePrinter(printer.get(), Bytes(std::string_view("\0\xff", 2)), &written));
  std::vector<kp::JobInfo> jobs = Jobs(printer.get());
  ASSERT_EQ(jobs.size(), 1u);
  // While the document is open, its job is already listed with the spooling bit set, and its size
  // counts the bytes written so far.
  EXPECT_EQ(jobs[0].status & kp::kJobStatusSpooling, kp::kJobStatusSpooling);
  EXPECT_EQ(jobs[0].size, 9u);
  ASSERT_TRUE(kp::EndDocPrinter(printer.get()));
  const uint32_t second = Print(printer.get(), "second", "two");
  // An empty document name is accepted.
  const uint32_t third = Print(printer.get(), "", std::string(3000, 'x'));
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);

  jobs = Jobs(printer.get());
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].id, first);
  EXPECT_EQ(jobs[0].document, "K72-SDK-DOCUMENT [01]");
  // After EndDocPrinter the status is 0 and the job is complete.
  EXPECT_EQ(jobs[0].status, 0u);
  EXPECT_EQ(jobs[0].size, 9u);
  EXPECT_EQ(jobs[0].dataType, "RAW");
  EXPECT_EQ(jobs[0].printerName, "K-72 Receipt");
  EXPECT_FALSE(jobs[0].userName.empty());
  EXPECT_EQ(jobs[2].size, 3000u);
  // Positions are 1-based and follow the queue order.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(jobs[i].position, i + 1);
  EXPECT_EQ(ReadFile(SpoolFile(first)), std::string("\x1b@Hello\0\xff", 9));
  // Worked size: "K-72 Receipt" 13, the machine and user names each with a NUL, "second" 7 and
  // "RAW" 4, on top of 64 fixed bytes.
  EXPECT_EQ(kp::JobInfo1Bytes(jobs[1], false),
            64u + 13 + jobs[1].machineName.size() + 1 + jobs[1].userName.size() + 1 + 7 + 4);

  std::vector<kp::JobInfo> page;
  // The first argument is a 0-based index, while position is 1-based: index 1 is the second job,
  // at position 2.
  ASSERT_TRUE(kp::EnumJobs(printer.get(), 1, 1, &page));
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].id, second);
  EXPECT_EQ(page[0].position, 2u);
  // A first index beyond the end still succeeds, and gives an empty list.
  ASSERT_TRUE(kp::EnumJobs(printer.get(), 5, 10, &page));
  EXPECT_TRUE(page.empty());
  kp::PrinterInfo2 info;
  ASSERT_TRUE(kp::GetPrinter(printer.get(), &info));
  EXPECT_EQ(info.jobCount, 3u);
  // GetJob reports a job's position in the queue in the same way as EnumJobs.
  kp::JobInfo job;
  ASSERT_TRUE(kp::GetJob(printer.get(), second, &job));
  EXPECT_EQ(job.document, "second");
  EXPECT_EQ(job.position, 2u);
}

TEST_F(SpoolerTest, DocumentCallsOutOfOrderFailCleanly) {
  Printer printer("K-72 Receipt");
  // Starting at 7 lets the final check prove that the failing write set the count to 0.
  uint32_t written = 7;
  struct Case {
    const char *what;
    std::function<bool()> call;
    uint32_t code;
  };
  const Case cases[] = {
      {"write before start", [&] { return kp::WritePrinter(printer.get(), Bytes("x"), &written); },
       kp::kErrorSplNoStartDoc},
      {"end before start", [&] { return kp::EndDocPrinter(printer.get()); },
       kp::kErrorSplNoStartDoc},
      {"abort before start", [&] { return kp::AbortPrinter(printer.get()); },
       kp::kErrorSplNoStartDoc},
      {"another data type",
       [&] { return kp::StartDocPrinter(printer.get(), "d", "NT EMF 1.008") != 0; },
       kp::kErrorInvalidDatatype},
      {"second start",
       [&] {
         // Lowercase "raw" is accepted. This document stays open, so the second start fails, and
         // it is aborted after the loop.
         kp::StartDocPrinter(printer.get(), "d", "raw");
         return kp::StartDocPrinter(printer.get(), "e", "RAW") != 0;
       },
       kp::kErrorInvalidPrinterState},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(kp::LastError(), c.code);
  }
  EXPECT_EQ(written, 0u);
  // After the abort, nothing of the "d" document remains as a job.
  ASSERT_TRUE(kp::AbortPrinter(printer.get()));  // the "d" document of the last case
  EXPECT_TRUE(Jobs(printer.get()).empty());
}

TEST_F(SpoolerTest, ClosingWithAnOpenDocumentDropsIt) {
  uint32_t id = 0;
  {
    Printer printer("K-72 Receipt");
    id = kp::StartDocPrinter(printer.get(), "unfinished", "RAW");
    ASSERT_NE(id, 0u);
    uint32_t written = 0;
    ASSERT_TRUE(kp::WritePrinter(printer.get(), Bytes("half"), &written));
  }
  Printer printer("K-72 Receipt");
  // The new handle sees no job, and the half-written spool file is gone as well.
  EXPECT_TRUE(Jobs(printer.get()).empty());
  EXPECT_FALSE(fs::exists(SpoolFile(id)));
}

TEST_F(SpoolerTest, CancelPauseAndPurge) {
  Printer printer("K-72 Receipt");
  const uint32_t a = Print(printer.get(), "a", "1");
  const uint32_t b = Print(printer.get(), "b", "2");
  const uint32_t c = Print(printer.get(), "c", "3");

  // Cancelling removes the job and its spool file, and the positions close up: c moves from 3 to
  // 2.
  ASSERT_TRUE(kp::SetJob(printer.get(), b, kp::kJobControlCancel));
  EXPECT_FALSE(fs::exists(SpoolFile(b)));
  std::vector<kp::JobInfo> jobs = Jobs(printer.get());
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1].id, c);
  EXPECT_EQ(jobs[1].position, 2u);

  // Cancelling an id that is gone, or sending the unknown command 99, is refused with
  // kErrorInvalidParameter.
  EXPECT_FALSE(kp::SetJob(printer.get(), b, kp::kJobControlCancel));
  EXPECT_EQ(kp::LastError(), kp::kErrorInvalidParameter);
  EXPECT_FALSE(kp::SetJob(printer.get(), a, 99));
  EXPECT_EQ(kp::LastError(), kp::kErrorInvalidParameter);
  ASSERT_TRUE(spooler_->AddPrinter(MakePrinter("Other", "COM1:", "Other Driver")));
  Printer other("Other");
  // A job can be controlled only through a handle of its own printer.
  EXPECT_FALSE(kp::SetJob(other.get(), a, kp::kJobControlCancel)) << "a job of another printer";

  ASSERT_TRUE(kp::SetJob(printer.get(), a, kp::kJobControlPause));
  EXPECT_EQ(Jobs(printer.get())[0].status, kp::kJobStatusPaused);
  kp::DespoolJob taken;
  // The paused job a is skipped and b was cancelled, so the despooler gets c, and c is now being
  // printed.
  ASSERT_TRUE(spooler_->TakeNextJob(kPort, &taken));
  EXPECT_EQ(taken.id, c) << "a paused job waits";
  ASSERT_TRUE(kp::SetJob(printer.get(), a, kp::kJobControlResume));

  Printer user("K-72 Receipt", kp::kPrinterAccessUse);
  // Purging needs more than Use access.
  EXPECT_FALSE(kp::ControlPrinter(user.get(), kp::kPrinterControlPurge));
  EXPECT_EQ(kp::LastError(), kp::kErrorAccessDenied);
  ASSERT_TRUE(kp::ControlPrinter(printer.get(), kp::kPrinterControlPurge));
  jobs = Jobs(printer.get());
  // The purge removes a and its spool file. c, held by the despooler, stays with the deleting bit
  // set until FinishJob.
  ASSERT_EQ(jobs.size(), 1u) << "the job being printed stays until its despooler finishes";
  EXPECT_EQ(jobs[0].id, c);
  EXPECT_TRUE(jobs[0].status & kp::kJobStatusDeleting);
  EXPECT_FALSE(fs::exists(SpoolFile(a)));
  // The despooler learns of the cancellation because its next status update fails with
  // kErrorPrintCancelled.
  EXPECT_FALSE(spooler_->SetJobStatus(c, kp::kJobStatusPrinting));
  EXPECT_EQ(kp::LastError(), kp::kErrorPrintCancelled);
  ASSERT_TRUE(spooler_->FinishJob(c));
  EXPECT_TRUE(Jobs(printer.get()).empty());
  EXPECT_FALSE(fs::exists(SpoolFile(c)));
}

TEST_F(SpoolerTest, TheDespoolerTakesCompleteJobsOfItsPortOldestFirst) {
  ASSERT_TRUE(spooler_->AddPrinter(MakePrinter("Second", kPort, kDriver)));
  ASSERT_TRUE(spooler_->AddPrinter(MakePrinter("Elsewhere", "COM1:", kDriver)));
  Printer receipt("K-72 Receipt"), second("Second"), elsewhere("Elsewhere");
  kp::DespoolJob job;
  // With an empty queue, TakeNextJob fails with kErrorNoMoreItems rather than waiting.
  EXPECT_FALSE(spooler_->TakeNextJob(kPort, &job));
  EXPECT_EQ(kp::LastError(), kp::kErrorNoMoreItems);

  // The queue now holds a job on another port, an incomplete document on kPort, and then two
  // complete jobs on kPort through the printer "Second".
  Print(elsewhere.get(), "not this port", "x");
  const uint32_t open = kp::StartDocPrinter(receipt.get(), "still spooling", "RAW");
  ASSERT_NE(open, 0u);
  const uint32_t one = Print(second.get(), "one [01]", "first job");
  const uint32_t two = Print(second.get(), "two [02]", "second job");

  // The oldest complete job on kPort is "one": the "Elsewhere" job is on COM1:, and "still
  // spooling" is not complete yet.
  ASSERT_TRUE(spooler_->TakeNextJob(kPort, &job));
  EXPECT_EQ(job.id, one);
  EXPECT_EQ(job.printerName, "Second");
  EXPECT_EQ(job.portName, kPort);
  EXPECT_EQ(job.document, "one [01]");
  EXPECT_EQ(job.dataType, "RAW");
  EXPECT_EQ(job.size, 9u);
  EXPECT_EQ(ReadFile(job.spoolFile), "first job");
  kp::JobInfo info;
  ASSERT_TRUE(kp::GetJob(second.get(), one, &info));
  // Taking a job marks it as printing.
  EXPECT_EQ(info.status, kp::kJobStatusPrinting);

  // The despooler can set any status bits, such as paper out, next to printing.
  ASSERT_TRUE(spooler_->SetJobStatus(one, kp::kJobStatusPrinting | kp::kJobStatusPaperOut));
  ASSERT_TRUE(kp::GetJob(second.get(), one, &info));
  EXPECT_EQ(info.status, kp::kJobStatusPrinting | kp::kJobStatusPaperOut);
  // ReleaseJob hands the job back with the given status, and it can be taken again later.
  ASSERT_TRUE(spooler_->ReleaseJob(one, kp::kJobStatusError));
  ASSERT_TRUE(kp::GetJob(second.get(), one, &info));
  EXPECT_EQ(info.status, kp::kJobStatusError);

  ASSERT_TRUE(kp::ControlPrinter(second.get(), kp::kPrinterControlPause));
  // While "Second" is paused, its jobs are held back, and the receipt document is still open, so
  // there is nothing to take.
  EXPECT_FALSE(spooler_->TakeNextJob(kPort, &job)) << "a paused printer gives nothing";
  ASSERT_TRUE(kp::ControlPrinter(second.get(), kp::kPrinterControlResume));

  ASSERT_TRUE(spooler_->TakeNextJob(kPort, &job));
  EXPECT_EQ(job.id, one);
  ASSERT_TRUE(spooler_->FinishJob(one));
  EXPECT_FALSE(fs::exists(job.spoolFile));
  ASSERT_TRUE(kp::EndDocPrinter(receipt.get()));
  // The port is matched without regard to case. Once complete, "open" comes before "two" because
  // it was started earlier, even though it ended later.
  ASSERT_TRUE(spooler_->TakeNextJob("k72-usb001", &job));
  EXPECT_EQ(job.id, open);
  ASSERT_TRUE(spooler_->TakeNextJob(kPort, &job));
  EXPECT_EQ(job.id, two);
  EXPECT_FALSE(spooler_->TakeNextJob(kPort, &job));
  // An unknown id is refused.
  EXPECT_FALSE(spooler_->FinishJob(12345));
  EXPECT_EQ(kp::LastError(), kp::kErrorInvalidParameter);
}

// A writer that dies mid-document leaves no job behind; a despooler that dies mid-job gives
// its job back.
TEST_F(SpoolerTest, JobsOfDeadProcessesAreCleanedUp) {
  // The child exits with _exit, which runs no atexit handlers or destructors, leaving its open
  // document as a process that dies would.
  const pid_t writer = ::fork();
  if (writer == 0) {
    K72PrinterHandle *printer = kp::OpenPrinter("K-72 Receipt", kp::kPrinterAllAccess);
    uint32_t written = 0;
    if (!printer || kp::StartDocPrinter(printer, "dies", "RAW") == 0 ||
        !kp::WritePrinter(printer, Bytes("partial"), &written))
      ::_exit(1);
    ::_exit(0);  // no EndDoc, no close
  }
  ASSERT_EQ(WaitChild(writer), 0);
  Printer printer("K-72 Receipt");
  EXPECT_TRUE(Jobs(printer.get()).empty());
  // The spool folder is empty, so the partial spool file was removed together with the job.
  EXPECT_TRUE(fs::is_empty(machine_ / "spool"));

  const uint32_t id = Print(printer.get(), "survives", "data");
  const pid_t despooler = ::fork();
  if (despooler == 0) {
    kp::DespoolJob job;
    auto spooler = kp::MachineSpooler();
    ::_exit(spooler && spooler->TakeNextJob(kPort, &job) && job.id == id ? 0 : 1);
  }
  ASSERT_EQ(WaitChild(despooler), 0);
  kp::DespoolJob job;
  // After the despooler has exited, the same job can be taken again, and its spool data is intact.
  ASSERT_TRUE(spooler_->TakeNextJob(kPort, &job));
  EXPECT_EQ(job.id, id);
  EXPECT_EQ(ReadFile(job.spoolFile), "data");
}

// Real processes printing at once: every job arrives whole, with an id of its own.
TEST_F(SpoolerTest, ProcessesSpoolingAtOnceLoseNoJob) {
  // Four writers with 40 jobs each, for 160 jobs.
  constexpr int kProcesses = 4;
  constexpr int kJobs = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (int j = 0; j < kJobs; ++j) {
        // Every job opens and closes its own handle, so handles are opened and closed as often as
        // jobs are written.
        K72PrinterHandle *printer = kp::OpenPrinter("K-72 Receipt", kp::kPrinterAllAccess);
        // The length and letter identify the writer: process 2 writes 102 'c' bytes.
        const std::string data(100 + p, static_cast<char>('a' + p));
        uint32_t written = 0;
        if (!printer || kp::StartDocPrinter(printer, "p" + std::to_string(p), "RAW") == 0 ||
            !kp::WritePrinter(printer, Bytes(data), &written) || !kp::EndDocPrinter(printer) ||
            !kp::ClosePrinter(printer))
          ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) EXPECT_EQ(WaitChild(pid), 0);
  Printer printer("K-72 Receipt");
  const std::vector<kp::JobInfo> jobs = Jobs(printer.get());
  ASSERT_EQ(jobs.size(), size_t{kProcesses * kJobs});
  int per_process[kProcesses] = {};
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (i > 0) {
      // Ids strictly increase in list order.
      EXPECT_LT(jobs[i - 1].id, jobs[i].id);
    }
    // The document name is "p" followed by one digit, the writer's index.
    const int p = jobs[i].document[1] - '0';
    ASSERT_GE(p, 0);
    ASSERT_LT(p, kProcesses);
    ++per_process[p];
    EXPECT_EQ(jobs[i].status, 0u);
    // The spool file must hold exactly the bytes its writer wrote, with nothing from other writers
    // mixed in.
    EXPECT_EQ(ReadFile(SpoolFile(jobs[i].id)), std::string(100 + p, static_cast<char>('a' + p)));
  }
  for (int count : per_process) EXPECT_EQ(count, kJobs);
}

TEST_F(SpoolerTest, DeletingAPrinterTakesItsJobsAndFreesItsDriver) {
  Printer printer("K-72 Receipt");
  const uint32_t id = Print(printer.get(), "doomed", "bytes");
  // While a printer uses them, the driver is refused as in use and the port as busy.
  EXPECT_FALSE(spooler_->DeleteDriver(kDriver));
  EXPECT_EQ(kp::LastError(), kp::kErrorPrinterDriverInUse);
  EXPECT_FALSE(spooler_->DeletePort(kPort));
  EXPECT_EQ(kp::LastError(), kp::kErrorBusy);

  // A handle opened with access 0 cannot delete the printer.
  Printer user("K-72 Receipt", 0);
  EXPECT_FALSE(kp::DeletePrinter(user.get()));
  EXPECT_EQ(kp::LastError(), kp::kErrorAccessDenied);
  ASSERT_TRUE(kp::DeletePrinter(printer.get()));
  // Deleting the printer also removes its jobs' spool files.
  EXPECT_FALSE(fs::exists(SpoolFile(id)));
  kp::PrinterInfo2 info;
  // Handles that stay open after the deletion fail with kErrorPrinterDeleted, and they are still
  // closed when their scope ends.
  EXPECT_FALSE(kp::GetPrinter(printer.get(), &info));
  EXPECT_EQ(kp::LastError(), kp::kErrorPrinterDeleted);
  EXPECT_EQ(kp::StartDocPrinter(user.get(), "late", "RAW"), 0u);
  EXPECT_EQ(kp::LastError(), kp::kErrorPrinterDeleted);
  EXPECT_FALSE(kp::DeletePrinter(printer.get()));
  std::vector<kp::PrinterInfo2> printers;
  ASSERT_TRUE(kp::EnumPrinters(&printers));
  EXPECT_TRUE(printers.empty());

  // Driver names are matched without regard to case; a second delete finds no driver.
  ASSERT_TRUE(kp::DeletePrinterDriver("volkenrod k-72 thermal printer"));
  EXPECT_FALSE(kp::DeletePrinterDriver(kDriver));
  EXPECT_EQ(kp::LastError(), kp::kErrorUnknownPrinterDriver);
  std::vector<kp::DriverInfo> drivers;
  ASSERT_TRUE(spooler_->EnumDrivers(&drivers));
  ASSERT_EQ(drivers.size(), 1u);
  EXPECT_EQ(drivers[0].name, "Other Driver");
  // The driver folder is under the machine root, and its "3" subfolder is expected to exist.
  EXPECT_EQ(kp::PrinterDriverFolder(), machine_ / "WINDOWS/system32/spool/drivers/w32x86");
  EXPECT_TRUE(fs::is_directory(kp::PrinterDriverFolder() / "3"));
}

TEST_F(SpoolerTest, PortsCarryTheDeviceOfTheMonitor) {
  kp::PortInfo port;
  // Port names are found without regard to case, and the name comes back as it was added.
  ASSERT_TRUE(spooler_->GetPort("k72-usb001", &port));
  EXPECT_EQ(port.name, kPort);
  EXPECT_EQ(port.device, "tcp:127.0.0.1:9100");
  EXPECT_EQ(port.monitor, kp::kPortMonitorName);
  ASSERT_TRUE(spooler_->SetPortDevice(kPort, "serial:/dev/ttyUSB0?baud=115200"));
  ASSERT_TRUE(spooler_->GetPort(kPort, &port));
  EXPECT_EQ(port.device, "serial:/dev/ttyUSB0?baud=115200");
  // A duplicate port name in other case is refused, as is a name containing a slash.
  EXPECT_FALSE(spooler_->AddPort("K72-usb001", "tcp:x:1"));
  EXPECT_EQ(kp::LastError(), kp::kErrorAlreadyExists);
  EXPECT_FALSE(spooler_->AddPort("a/b", ""));
  EXPECT_EQ(kp::LastError(), kp::kErrorUnknownPort);
  EXPECT_FALSE(spooler_->SetPortDevice("LPT9:", "x"));
  EXPECT_EQ(kp::LastError(), kp::kErrorUnknownPort);
  std::vector<kp::PortInfo> ports;
  ASSERT_TRUE(spooler_->EnumPorts(&ports));
  ASSERT_EQ(ports.size(), 2u);
  // Ports are listed in name order, so "COM1:" comes before "K72-USB001".
  EXPECT_EQ(ports[0].name, "COM1:");
  ASSERT_TRUE(spooler_->DeletePort("COM1:"));
  EXPECT_FALSE(spooler_->GetPort("COM1:", &port));
}

// Each port belongs to one monitor and is kept under it: removing one monitor's key leaves the
// ports of the others (and their printers) working.
TEST_F(SpoolerTest, PortsOfOtherMonitorsAreKeptApart) {
  // The third argument names the port's monitor; the SetUp ports use kPortMonitorName.
  ASSERT_TRUE(spooler_->AddPort("LPT1", "tcp:127.0.0.1:9", kp::kLocalPortMonitorName));
  ASSERT_TRUE(spooler_->AddPort("B-OTHER", "", "Other Monitor"));
  // Port names are unique across monitors.
  EXPECT_FALSE(spooler_->AddPort("lpt1", "", kp::kPortMonitorName));
  EXPECT_EQ(kp::LastError(), kp::kErrorAlreadyExists);
  EXPECT_FALSE(spooler_->AddPort(kPort, "", "Other Monitor"));
  EXPECT_EQ(kp::LastError(), kp::kErrorAlreadyExists);
  // An empty monitor name, or one containing a backslash, is refused.
  for (std::string_view monitor : {std::string_view(""), std::string_view("A\\B")}) {
    EXPECT_FALSE(spooler_->AddPort("P9", "", monitor));
    EXPECT_EQ(kp::LastError(), kp::kErrorInvalidParameter);
  }

  std::vector<kp::PortInfo> ports;
  ASSERT_TRUE(spooler_->EnumPorts(&ports));
  std::vector<std::string> listed;
  for (const kp::PortInfo &port : ports) listed.push_back(port.name + " / " + port.monitor);
  // Listed in name order across all monitors, each port with its own monitor.
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "B-OTHER / Other Monitor", "COM1: / K-72 Print Job Language Monitor",
                        "K72-USB001 / K-72 Print Job Language Monitor", "LPT1 / Local Port"}));

  kp::NewPrinter office;
  office.name = "Office";
  // The printer's port is given in lowercase and still resolves to "LPT1".
  office.port = "lpt1";
  office.driver = "Other Driver";
  ASSERT_TRUE(spooler_->AddPrinter(office)) << kp::LastError();
  ASSERT_TRUE(spooler_->SetPortDevice("LPT1", "tcp:127.0.0.1:10"));
  // A port that a printer uses cannot be deleted.
  EXPECT_FALSE(spooler_->DeletePort("LPT1"));
  EXPECT_EQ(kp::LastError(), kp::kErrorBusy);

  std::shared_ptr<kp::Registry> reg = kp::Registry::ForMachine();
  kp::RegistryKey monitors;
  ASSERT_EQ(reg->OpenKey(kp::kHkeyLocalMachine, kp::kMonitorsKey, &monitors), 0u);
  // Every key of the default monitor is removed: the two port keys first, then Ports, then the
  // monitor key itself.
  ASSERT_EQ(reg->DeleteKey(monitors, std::string(kp::kPortMonitorName) + "\\Ports\\COM1:"), 0u);
  ASSERT_EQ(reg->DeleteKey(monitors, std::string(kp::kPortMonitorName) + "\\Ports\\" + kPort), 0u);
  ASSERT_EQ(reg->DeleteKey(monitors, std::string(kp::kPortMonitorName) + "\\Ports"), 0u);
  ASSERT_EQ(reg->DeleteKey(monitors, kp::kPortMonitorName), 0u);
  kp::PortInfo port;
  // The ports of the removed monitor are gone, while LPT1 keeps the device that was set on it
  // last.
  EXPECT_FALSE(spooler_->GetPort(kPort, &port));
  ASSERT_TRUE(spooler_->GetPort("LPT1", &port));
  EXPECT_EQ(port.device, "tcp:127.0.0.1:10");
  EXPECT_EQ(port.monitor, kp::kLocalPortMonitorName);
  ASSERT_TRUE(spooler_->DeletePort("B-OTHER"));
  ASSERT_TRUE(spooler_->EnumPorts(&ports));
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].name, "LPT1");
}

TEST(SpoolerMachineTest, NoMachineGivesNoSpooler) {
  // The TempMachine is constructed with false; the spooler then cannot be had, and printers cannot
  // be opened, with kErrorPathNotFound.
  TempMachine machine(false);
  EXPECT_FALSE(kp::MachineSpooler());
  EXPECT_EQ(kp::LastError(), kp::kErrorPathNotFound);
  EXPECT_EQ(kp::OpenPrinter("K-72 Receipt", kp::kPrinterAllAccess), nullptr);
  EXPECT_EQ(kp::LastError(), kp::kErrorPathNotFound);
}

}  // namespace
