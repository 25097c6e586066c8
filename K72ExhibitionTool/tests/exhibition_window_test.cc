// The exhibition window's behaviour through a fake view, printing into the spooler of a
// temporary machine: the documents each action leaves in the queue, the list selection, the
// panels, and what a missing ticket file or a removed printer shows.
#include "exhibition_window.h"

#include <gtest/gtest.h>

#include <K72TB.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "K72Platform/spooler.h"
#include "exhibition_printing.h"
#include "fake_exhibition_view.h"
#include "temp_machine.h"
#include "test_printers.h"

namespace k72::exhibition {
namespace {

namespace kp = k72::platform;
using testing::FakeExhibitionView;

// One despooled job: its document name and the raw bytes of its spool file.
struct Job {
  std::string document;
  std::string bytes;
};

// Takes every complete job waiting on port, oldest first, with its bytes.
std::vector<Job> TakeJobs(const std::string &port) {
  std::vector<Job> jobs;
  std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();
  kp::DespoolJob job;
  // Each job taken is also finished, so the loop reaches the next one. A missing spooler gives an
  // empty list, and each call drains the port, so a later call sees only newer jobs.
  while (spooler && spooler->TakeNextJob(port, &job)) {
    std::ifstream in(job.spoolFile, std::ios::binary);
    jobs.push_back({job.document, std::string(std::istreambuf_iterator<char>(in), {})});
    spooler->FinishJob(job.id);
  }
  return jobs;
}

// The exact bytes of the energy-correction command for a value, used to find it inside a job;
// density 0 gives 80, and the density limits give 0 and 160.
std::string EnergyCommand(uint8_t correction) {
  uint8_t bytes[8];
  const uint32_t n = K72Tb_LcSetImprEnergyCorrection(bytes, sizeof bytes, correction);
  return std::string(reinterpret_cast<char *>(bytes), n);
}

bool Holds(const std::string &bytes, const std::string &part) {
  return bytes.find(part) != std::string::npos;
}

class ExhibitionWindowTest : public ::testing::Test {
 protected:
  // Ports are numbered from 1 in the order given, so the first name gets K72-USB001 and the second
  // K72-USB002. A failed ASSERT returns only from this helper.
  void AddPrinters(std::initializer_list<const char *> names) {
    int port = 1;
    for (const char *name : names)
      ASSERT_TRUE(AddTestPrinter({.name = name, .port = "K72-USB00" + std::to_string(port++)}));
  }
  std::filesystem::path folder() const { return machine_.root(); }

  TempMachine machine_;
  FakeExhibitionView view_;
  // Declared after machine_ and view_, so both already exist when the window is built with them.
  ExhibitionWindow window_{view_, machine_.root()};
};

TEST_F(ExhibitionWindowTest, SpeedUpStopsAtTheLimitAndLabelsEveryPress) {
  AddPrinters({"K-72 A", "K-72 B"});
  window_.Start();
  // Every press is taken and prints a speed label, even at the limit: the labels read 200, 250,
  // 250 and 250.
  for (int press = 0; press < 4; ++press) EXPECT_TRUE(window_.OnKey(103));  // numpad 7
  EXPECT_EQ(window_.speed(0), 250);
  EXPECT_EQ(window_.speed(1), 150);
  const std::vector<Job> jobs = TakeJobs("K72-USB001");
  ASSERT_EQ(jobs.size(), 4u);
  const char *kLabels[] = {"    200 mm/sec", "    250 mm/sec", "    250 mm/sec", "    250 mm/sec"};
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(jobs[i].document, "K72 Speed");
    EXPECT_TRUE(Holds(jobs[i].bytes, "    PRINT SPEED\n"));
    EXPECT_TRUE(Holds(jobs[i].bytes, kLabels[i]));
    // Density stays at 0, so every label carries energy correction 80.
    EXPECT_TRUE(Holds(jobs[i].bytes, EnergyCommand(80)));
  }
  // Panel texts change only on the status timer; panel #2 keeps the start speed of 150, and its
  // port stays empty.
  window_.OnTimer(kStatusTimer);
  EXPECT_EQ(view_.texts[1055], "250 mm/sec");
  EXPECT_EQ(view_.texts[1069], "150 mm/sec");
  EXPECT_TRUE(TakeJobs("K72-USB002").empty());

  // Five steps of 50 down from 250 stop at the lower limit: 200, 150, 100, 50, 50.
  for (int press = 0; press < 5; ++press) window_.OnKey(37);  // left: numpad 4, num lock off
  EXPECT_EQ(window_.speed(0), 50);
}

TEST_F(ExhibitionWindowTest, DensityAtBothEndsSendsTheRightEnergyCorrection) {
  AddPrinters({"K-72 A", "K-72 B"});
  window_.Start();
  window_.Run(PadAction::kSelectPrinter2);
  EXPECT_EQ(window_.active(), 1);
  for (int press = 0; press < 3; ++press) window_.OnKey(105);   // numpad 9
  // Three presses up from 0 reach +30; fourteen presses down pass 0 and reach -100 on the
  // thirteenth, and the last press stays at the limit.
  for (int press = 0; press < 14; ++press) window_.OnKey(102);  // numpad 6
  EXPECT_EQ(window_.density(1), -100);
  EXPECT_EQ(window_.density(0), 0);

  std::vector<Job> jobs = TakeJobs("K72-USB002");
  // Selecting printer 2 queued two jobs first, so the density labels start at jobs[2]. jobs[4] is
  // the third press up (+30, energy 104) and jobs[10] the sixth press down (-30, energy 56).
  ASSERT_EQ(jobs.size(), 2u + 17u);  // the paper twitch, then one label a press
  EXPECT_EQ(jobs[0].document, "K72-PAPER-FEED");
  EXPECT_EQ(jobs[2].document, "K72 Density");
  EXPECT_TRUE(Holds(jobs[2].bytes, "   PRINT DENSITY\n"));
  EXPECT_TRUE(Holds(jobs[4].bytes, "      +030 %"));
  EXPECT_TRUE(Holds(jobs[4].bytes, EnergyCommand(104)));
  EXPECT_TRUE(Holds(jobs[10].bytes, "      -030 %"));
  EXPECT_TRUE(Holds(jobs[10].bytes, EnergyCommand(56)));
  EXPECT_TRUE(Holds(jobs.back().bytes, "      -100 %"));
  EXPECT_TRUE(Holds(jobs.back().bytes, EnergyCommand(0)));

  // A ticket afterwards carries the printer's density, and the file's bytes unchanged.
  const std::string ticket("\x1b@Visitor ticket\n\x00\xff", 19);
  std::ofstream(folder() / "K72TicketNr03.prn", std::ios::binary) << ticket;
  window_.OnKey(34);  // page down: numpad 3, num lock off
  jobs = TakeJobs("K72-USB002");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, "K72 Ticket");
  // The ticket goes to the active printer #2, byte for byte, right after the energy command for
  // its density of -100 (correction 0).
  EXPECT_TRUE(Holds(jobs[0].bytes, EnergyCommand(0) + ticket));
}

TEST_F(ExhibitionWindowTest, ListSelection) {
  struct Case {
    std::initializer_list<const char *> printers;
    const char *first;
    const char *second;
    const char *second_status;
  };
  // Printers added as C, A, B come out sorted, so the first list selects A and the second C. One
  // printer fills both lists; no printer leaves both empty.
  const Case kCases[] = {
      {{}, "", "", "Status - no K-72 printer installed"},
      {{"K-72 Only"},
       "K-72 Only",
       "K-72 Only",
       "Status - only one K-72 printer: both panels drive it"},
      {{"K-72 C", "K-72 A", "K-72 B"}, "K-72 A", "K-72 C", "Status - no answer from the printer"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.first);
    // Each case builds its own machine, view and window instead of using the fixture's.
    TempMachine machine;
    FakeExhibitionView view;
    ExhibitionWindow window(view, machine.root());
    AddPrinters(c.printers);
    window.Start();
    EXPECT_EQ(view.SelectedEntry(1000), c.first);
    EXPECT_EQ(view.SelectedEntry(1001), c.second);
    EXPECT_EQ(view.texts[1049], c.second_status);
    // The status timer is started at 100 ms whatever printers exist.
    EXPECT_EQ(view.timers[kStatusTimer], 100u);
  }
}

TEST_F(ExhibitionWindowTest, PanelsShowActivePrinterQueueAndMissingPrinters) {
  AddPrinters({"K-72 A", "K-72 B"});
  window_.Start();
  EXPECT_EQ(view_.texts[1051], "YES");
  EXPECT_EQ(view_.texts[1068], "NO");
  EXPECT_EQ(view_.texts[1053], "EMPTY");
  EXPECT_EQ(view_.texts[1057], "+000 %");
  // No monitor keeps the status: the status group and the flags are off.
  EXPECT_FALSE(view_.enabled[1047]);
  EXPECT_FALSE(view_.enabled[1010]);
  EXPECT_TRUE(view_.enabled[1048]);

  window_.OnKey(107);  // add: paper forward
  window_.OnKey(13);   // return: form feed
  window_.OnTimer(kStatusTimer);
  // The paper feed and the form feed stay queued on printer A; the count shows only after the
  // timer.
  EXPECT_EQ(view_.texts[1053], "02 jobs");
  window_.OnKey(38);  // up: numpad 8, clear the queue
  window_.OnTimer(kStatusTimer);
  EXPECT_EQ(view_.texts[1053], "EMPTY");

  // The printer goes away while the window is open.
  K72PrinterHandle *gone = kp::OpenPrinter("K-72 A", kp::kPrinterAllAccess);
  ASSERT_NE(gone, nullptr);
  ASSERT_TRUE(kp::DeletePrinter(gone));
  kp::ClosePrinter(gone);
  window_.OnKey(103);
  window_.OnTimer(kStatusTimer);
  EXPECT_EQ(view_.texts[1053], "UNDEFINED");
  EXPECT_EQ(view_.texts[1047], "Status - speed label not printed");
  EXPECT_EQ(view_.texts[1049], "Status - no answer from the printer");
}

TEST_F(ExhibitionWindowTest, MissingOrEmptyTicketFilePrintsNothingAndSaysWhy) {
  AddPrinters({"K-72 A", "K-72 B"});
  window_.Start();
  window_.OnKey(98);  // numpad 2
  window_.OnTimer(kStatusTimer);
  // A problem shows on panel #1 only after the timer, prefixed with "Status - ".
  EXPECT_EQ(view_.texts[1047], "Status - K72TicketNr02.prn is missing");
  // Creates the file with no bytes in it.
  std::ofstream(folder() / "K72TicketNr02.prn", std::ios::binary);
  window_.OnKey(40);  // down: numpad 2, num lock off
  EXPECT_EQ(window_.problem(0), "K72TicketNr02.prn is empty");
  // A directory with the ticket's name is reported as missing, not as a file.
  std::filesystem::create_directory(folder() / "K72TicketNr01.prn");
  window_.OnKey(97);
  EXPECT_EQ(window_.problem(0), "K72TicketNr01.prn is missing");
  // None of the three attempts queued a job.
  EXPECT_TRUE(TakeJobs("K72-USB001").empty());
}

}  // namespace
}  // namespace k72::exhibition
