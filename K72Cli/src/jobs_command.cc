// k72 jobs PRINTER: the printer's queue, oldest job first.
//
//   $ k72 jobs "K-72 Receipt"
//   ID  STATUS    BYTES  SUBMITTED            DOCUMENT
//   12  printing  1024   2024-05-02 10:11:12  K72-SDK-DOCUMENT [07]
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/spooler.h"
#include "commands.h"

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

void ListJobs(const std::string &name) {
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
  kp::ClosePrinter(printer);
  if (!listed) {
    throw CommandError("cannot list the jobs of '" + Printable(name) +
                       "': " + DescribeError(error));
  }
  if (jobs.empty()) {
    std::printf("no jobs for printer '%s'\n", Printable(name).c_str());
    return;
  }
  struct Row {
    std::string id, status, bytes, submitted, document;
  };
  std::vector<Row> rows = {{"ID", "STATUS", "BYTES", "SUBMITTED", "DOCUMENT"}};
  for (const kp::JobInfo &job : jobs) {
    rows.push_back({std::to_string(job.id), JobStatusText(job.status), std::to_string(job.size),
                    LocalTime(job.submittedMs), Printable(job.document)});
  }
  size_t width[4] = {};
  for (const Row &row : rows) {
    const std::string *cells[] = {&row.id, &row.status, &row.bytes, &row.submitted};
    for (int i = 0; i < 4; ++i) width[i] = std::max(width[i], cells[i]->size());
  }
  for (const Row &row : rows) {
    std::printf("%-*s  %-*s  %-*s  %-*s  %s\n", static_cast<int>(width[0]), row.id.c_str(),
                static_cast<int>(width[1]), row.status.c_str(), static_cast<int>(width[2]),
                row.bytes.c_str(), static_cast<int>(width[3]), row.submitted.c_str(),
                row.document.c_str());
  }
}

}  // namespace

void AddJobsCommand(CLI::App &app) {
  CLI::App *jobs = app.add_subcommand("jobs", "List a printer's queued jobs, oldest first");
  auto name = std::make_shared<std::string>();
  jobs->add_option("PRINTER", *name, "The printer's name")->required();
  jobs->callback([name] { ListJobs(*name); });
}

}  // namespace k72::cli
