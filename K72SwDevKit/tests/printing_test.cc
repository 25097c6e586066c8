/*
 * Tests job printing on printer "Till" through the fixture's spooler. The numbered print hands out
 * a job number, appends it to the job name and records it in the printer's stored 164-byte
 * "K72-STATUS" record; the plain print only spools. In that record, byte 136 holds the last number
 * handed out, and a table of little-endian 32-bit entries starting at offset 12 holds one entry
 * per number. An entry reads 0x03 after a printed job and 0x01 when the spooler refused the job.
 * Separate worker processes print at the same time to show the record is shared without lost
 * updates.
 */
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sdk_test_machine.h"

namespace k72::sdk::testing {
namespace {

// Offsets into the status record: kJobTable is where the 4-byte entries, one per job number,
// begin, and kLastJob is the byte that holds the last number handed out.
constexpr size_t kJobTable = 12, kLastJob = 136;

class Printing : public SdkMachine {
 protected:
  void SetUp() override {
    SdkMachine::SetUp();
    AddPrinter("Till");
  }
  // Starts a document on "Till" holding one text and one line feed, so it is never empty; the
  // caller must end it.
  DocumentHandle Receipt(const char *name = "Receipt") {
    DocumentHandle document = K72Sdk_DmStartDocument("Till", name);
    EXPECT_NE(document, nullptr);
    EXPECT_EQ(K72Sdk_DcAddText(document, "Espresso"), 1);
    EXPECT_EQ(K72Sdk_DcAddLineFeed(document, 1), 1);
    return document;
  }
};

TEST_F(Printing, JobNumbersCycleAndNameTheJobs) {
  DocumentHandle document = Receipt();
  const std::vector<uint8_t> bytes = DocumentBytes(document);
  // With no status record yet, numbers run from 1 to 30 and then wrap: expected % 31 gives 0 on
  // the 31st print and 1 on the 32nd.
  for (int expected = 1; expected <= 32; ++expected) {
    SCOPED_TRACE(expected);
    const uint8_t number = K72Sdk_DmPrintDocument(document);
    EXPECT_EQ(number, expected % 31);
    std::string job_name;
    EXPECT_EQ(TakeJob(&job_name), bytes);
    char suffix[8];
    // The number becomes two digits in brackets, e.g. " [07]", and " [00]" after the wrap.
    std::snprintf(suffix, sizeof suffix, " [%02d]", expected % 31);
    EXPECT_EQ(job_name, std::string("Receipt") + suffix);
    std::vector<uint8_t> status = StoredRecord("Till", "K72-STATUS");
    ASSERT_EQ(status.size(), 164u);
    EXPECT_EQ(status[kLastJob], number);
    // The entry for number n lies at 12 + 4*n, e.g. number 5 at bytes 32 to 35.
    EXPECT_EQ(GetLe32(status, kJobTable + 4 * number), 0x03u);
  }
  K72Sdk_DmEndDocument(document);
}

TEST_F(Printing, ANumberHandedOutAgainStartsFromZero) {
  std::vector<uint8_t> status(164, 0);
  // The record's size, 164, goes first as a little-endian 32-bit value; entries 0 and 1 are left
  // with 0x1F, as if from an earlier cycle.
  PutLe32(status, 0, 164);
  status[4] = 4;
  status[137] = 255;
  status[kLastJob] = 30;
  PutLe32(status, kJobTable + 0, 0x1F);  // job 0 from the last cycle
  PutLe32(status, kJobTable + 4, 0x1F);
  StoreRecord("Till", "K72-STATUS", status);
  DocumentHandle document = Receipt();
  // After 30 the next number is 0; its stale entry is replaced by 0x03, not combined with it,
  // while entry 1 keeps 0x1F.
  EXPECT_EQ(K72Sdk_DmPrintDocument(document), 0);
  status = StoredRecord("Till", "K72-STATUS");
  EXPECT_EQ(GetLe32(status, kJobTable + 0), 0x03u);
  EXPECT_EQ(GetLe32(status, kJobTable + 4), 0x1Fu);  // other entries stay
  K72Sdk_DmEndDocument(document);
}

TEST_F(Printing, EmptyDocumentsAndPlainPrintsLeaveTheRecordAlone) {
  DocumentHandle empty = K72Sdk_DmStartDocument("Till", nullptr);
  // An empty or null document is not printed: the numbered print returns 255, the plain print
  // returns 0, and no job is queued.
  EXPECT_EQ(K72Sdk_DmPrintDocument(empty), 255);
  EXPECT_EQ(K72Sdk_DmPrintDocument2(empty), 0);
  EXPECT_EQ(K72Sdk_DmPrintDocument(nullptr), 255);
  EXPECT_EQ(K72Sdk_DmPrintDocument2(nullptr), 0);
  K72Sdk_DmEndDocument(empty);
  EXPECT_TRUE(Jobs("Till").empty());

  DocumentHandle document = Receipt("Plain");
  EXPECT_EQ(K72Sdk_DmPrintDocument2(document), 1);
  std::string job_name;
  EXPECT_EQ(TakeJob(&job_name), DocumentBytes(document));
  EXPECT_EQ(job_name, "Plain");
  // The plain print creates no status record at all.
  EXPECT_TRUE(StoredRecord("Till", "K72-STATUS").empty());
  K72Sdk_DmEndDocument(document);
}

TEST_F(Printing, JobsWaitInTheQueueInOrder) {
  DocumentHandle document = Receipt();
  K72Sdk_DmPrintDocument(document);
  K72Sdk_DmPrintDocument(document);
  std::vector<platform::JobInfo> jobs = Jobs("Till");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].document, "Receipt [01]");
  EXPECT_EQ(jobs[1].document, "Receipt [02]");
  EXPECT_EQ(jobs[0].dataType, "RAW");
  K72Sdk_DmEndDocument(document);
}

// Four processes print 100 documents each at the same time: every number is handed out once per
// turn of the cycle and no update of the shared record is lost.
TEST_F(Printing, ProcessesShareTheJobNumbers) {
  constexpr int kProcesses = 4;
  std::vector<FILE *> workers;
  for (int p = 0; p < kProcesses; ++p) {
    // All four workers are started before any is read, so their prints overlap; each prints 100
    // numbered jobs on "Till" and writes each number as one byte.
    FILE *worker = popen(K72_PRINT_WORKER " Till 100", "r");
    ASSERT_NE(worker, nullptr);
    workers.push_back(worker);
  }
  std::map<int, int> handed_out;
  for (FILE *worker : workers) {
    int number;
    while ((number = std::fgetc(worker)) != EOF) ++handed_out[number];
    EXPECT_EQ(pclose(worker), 0);
  }
  EXPECT_EQ(handed_out.count(255), 0u);
  // 400 numbers in a cycle of 31 starting at 1: 400 = 12*31 + 28, so numbers 1 to 28 come 13 times
  // and 0, 29 and 30 come 12 times.
  for (int n = 0; n <= 30; ++n) EXPECT_EQ(handed_out[n], n >= 1 && n <= 28 ? 13 : 12) << n;
  std::vector<uint8_t> status = StoredRecord("Till", "K72-STATUS");
  ASSERT_EQ(status.size(), 164u);
  // 400 % 31 = 28, the number of the 400th job.
  EXPECT_EQ(status[kLastJob], 400 % 31);
  for (int n = 0; n <= 30; ++n) EXPECT_EQ(GetLe32(status, kJobTable + 4 * n), 0x03u) << n;
  EXPECT_EQ(Jobs("Till").size(), 400u);
}

}  // namespace
}  // namespace k72::sdk::testing

namespace k72::sdk::testing {
namespace {

// A job the spooler cannot take is not reported as printed; its number stays used with 0x01.
TEST_F(Printing, AJobTheSpoolerCannotStartIsAFailure) {
  DocumentHandle document = Receipt();
  const std::filesystem::path spool = root_ / "spool";
  std::filesystem::remove_all(spool);
  // Once the spool folder is a plain file, no spool files can be made.
  std::ofstream(spool) << "in the way";  // spool files cannot be made
  EXPECT_EQ(K72Sdk_DmPrintDocument(document), 255);
  EXPECT_EQ(K72Sdk_DmPrintDocument2(document), 0);
  std::vector<uint8_t> status = StoredRecord("Till", "K72-STATUS");
  ASSERT_EQ(status.size(), 164u);
  // Number 1 was still handed out and its entry marked 0x01 rather than 0x03; the plain print that
  // follows takes no number.
  EXPECT_EQ(status[kLastJob], 1);
  EXPECT_EQ(GetLe32(status, kJobTable + 4), 0x01u);
  EXPECT_TRUE(Jobs("Till").empty());
  K72Sdk_DmEndDocument(document);
}

}  // namespace
}  // namespace k72::sdk::testing
