// k72 jobs PRINTER: the printer's queue, oldest job first, and how its numbered jobs went (a job
// the printer did not confirm shows as failed, with the reason).
//
//   $ k72 jobs "K-72 Receipt"
//   ID  STATUS    BYTES  SUBMITTED            DOCUMENT
//   12  printing  1024   2024-05-02 10:11:12  K72-SDK-DOCUMENT [07]
//
//   JOB  STATE                     BITS
//   06   failed                    spooling, spooled, printing, printed
//        the printer did not confirm it (cover open, last printout incomplete)
//   07   waiting for confirmation  spooling, spooled, printing, printed
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/spooler.h"
#include "K72SDK.h"
#include "commands.h"
#include "output.h"
#include "printer_state.h"

namespace k72::cli {
namespace {

namespace kp = k72::platform;

std::string JobStatusText(uint32_t status) {
  const std::pair<uint32_t, const char *> names[] = {
      {kp::kJobStatusDeleting, "deleting"},  {kp::kJobStatusSpooling, "spooling"},
      {kp::kJobStatusPrinting, "printing"},  {kp::kJobStatusPaused, "paused"},
      {kp::kJobStatusError, "error"},        {kp::kJobStatusOffline, "offline"},
      {kp::kJobStatusPaperOut, "paper out"}, {kp::kJobStatusPrinted, "printed"},
      {kp::kJobStatusBlocked, "blocked"},    {kp::kJobStatusUserIntervention, "attention"}};
  std::string text;
  for (const auto &[bit, name] : names)
    if (status & bit) text += (text.empty() ? "" : ",") + std::string(name);
  return text.empty() ? "queued" : text;
}

std::string LocalTime(int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  if (localtime_r(&seconds, &tm) == nullptr) return "?";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

void ListJobs(const std::string &name, bool json) {
  RequireMachine();
  K72PrinterHandle *printer = kp::OpenPrinter(name, kp::kPrinterAccessUse);
  if (printer == nullptr) {
    if (kp::LastError() == kp::kErrorInvalidPrinterName)
      throw CommandError("no printer named '" + Printable(name) + "' (see 'k72 printer list')");
    throw CommandError("cannot open printer '" + Printable(name) +
                       "': " + DescribeError(kp::LastError()));
  }
  std::vector<kp::JobInfo> jobs;
  const bool listed = kp::EnumJobs(printer, 0, 0xFFFFFFFF, &jobs);
  const uint32_t error = kp::LastError();
  kp::PrinterInfo2 info;
  const bool k72 = kp::GetPrinter(printer, &info) && info.driverName == K72Sdk_PmGetDriverName();
  kp::ClosePrinter(printer);
  if (!listed) {
    throw CommandError("cannot list the jobs of '" + Printable(name) +
                       "': " + DescribeError(error));
  }
  // Job numbers belong to K-72 printers only; other printers just have their queue.
  const std::vector<JobState> numbers = k72 ? ReadJobs(name) : std::vector<JobState>{};
  if (json) {
    JsonOut out;
    out.BeginObject().Field("printer", name).Key("queue").BeginArray();
    for (const kp::JobInfo &job : jobs) {
      out.BeginObject()
          .Field("id", job.id)
          .Field("status", JobStatusText(job.status))
          .Field("bytes", static_cast<int64_t>(job.size))
          .Field("submitted", LocalTime(job.submittedMs))
          .Field("document", job.document)
          .EndObject();
    }
    out.EndArray().Key("job_numbers").BeginArray();
    for (const JobState &job : numbers) JobToJson(out, job);
    out.EndArray().EndObject().Print();
    return;
  }
  if (jobs.empty()) {
    std::printf("no jobs for printer '%s'\n", Printable(name).c_str());
  } else {
    std::vector<std::vector<std::string>> rows = {
        {"ID", "STATUS", "BYTES", "SUBMITTED", "DOCUMENT"}};
    for (const kp::JobInfo &job : jobs) {
      rows.push_back({std::to_string(job.id), JobStatusText(job.status), std::to_string(job.size),
                      LocalTime(job.submittedMs), Printable(job.document)});
    }
    PrintColumns(rows);
  }
  if (numbers.empty()) return;
  std::printf("\n");
  std::vector<std::vector<std::string>> rows = {{"JOB", "STATE", "BITS"}};
  for (const JobState &job : numbers) {
    char number[8];
    std::snprintf(number, sizeof number, "%02u", job.number);
    rows.push_back({number, job.state, JobBitsInWords(job.bits)});
    if (job.failed) rows.push_back({"", job.reason});
  }
  PrintColumns(rows);
}

}  // namespace

void AddJobsCommand(CLI::App &app) {
  CLI::App *jobs = app.add_subcommand(
      "jobs", "A printer's queued jobs, oldest first, and how its numbered jobs went");
  auto name = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  jobs->add_option("PRINTER", *name, "The printer's name")->required();
  jobs->add_flag("--json", *json, "Answer as JSON");
  jobs->callback([name, json] { ListJobs(*name, *json); });
}

}  // namespace k72::cli
