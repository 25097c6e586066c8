/*
 * Names and writes the ticket PNGs. Open scans the folder once for the highest ticket number and
 * starts counting above it. NextName joins that counter, the cleaned job name and a suffix. Write
 * stores the PNG under that name and only then advances the counter, so a failed write leaves its
 * number to the next ticket.
 */
#include "ticket_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "png_file.h"

namespace k72::vprinter {
namespace {

constexpr std::string_view kPrefix = "ticket-";
constexpr size_t kMaxJobName = 64;

bool Allowed(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// The running number of a file name "ticket-NNNNNN...png", or 0.
unsigned NumberOf(const std::string &name) {
  // The size check leaves room for ".png" after the prefix, so the compare below stays in range.
  if (name.rfind(kPrefix, 0) != 0 || name.size() < kPrefix.size() + 4) return 0;
  if (name.compare(name.size() - 4, 4, ".png") != 0) return 0;
  unsigned number = 0;
  size_t at = kPrefix.size();
  for (; at < name.size() && name[at] >= '0' && name[at] <= '9'; ++at) {
    // A run of more than nine digits counts as 0, which keeps number * 10 + 9 within an unsigned.
    if (number > 99999999) return 0;
    number = number * 10 + static_cast<unsigned>(name[at] - '0');
  }
  // Digits need not reach ".png": "ticket-000003-job.png" gives 3, while "ticket-.png" with no
  // digit gives 0.
  return at > kPrefix.size() ? number : 0;
}

}  // namespace

std::unique_ptr<TicketFolder> TicketFolder::Open(const std::string &path, std::string &error) {
  std::error_code code;
  // Permissions are set only on a folder made here. Any error code is then overwritten by
  // is_directory, so only that check decides.
  if (std::filesystem::create_directories(path, code))
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, code);
  if (!std::filesystem::is_directory(path, code)) {
    error = "cannot use " + path + " as the ticket folder" +
            (code ? ": " + code.message() : ": it is not a folder");
    return nullptr;
  }
  unsigned highest = 0;
  try {
    // directory_iterator without an error_code throws on failure, hence the try.
    for (const auto &entry : std::filesystem::directory_iterator(path))
      highest = std::max(highest, NumberOf(entry.path().filename().string()));
  } catch (const std::filesystem::filesystem_error &failure) {
    error = "cannot read the ticket folder " + path + ": " + failure.code().message();
    return nullptr;
  }
  // An empty folder gives highest 0, so the first ticket is 000001.
  return std::unique_ptr<TicketFolder>(new TicketFolder(path, highest + 1));
}

std::string TicketFolder::CleanName(std::string_view job_name) {
  std::string clean;
  for (const char c : job_name) {
    if (Allowed(c)) {
      clean += c;
    } else if (!clean.empty() && clean.back() != '-') {
      clean += '-';
    }
    // The size is checked after each append, so the name never exceeds kMaxJobName.
    if (clean.size() >= kMaxJobName) break;
  }
  while (!clean.empty() && clean.back() == '-') clean.pop_back();
  return clean;
}

std::string TicketFolder::NextName(std::string_view job_name, std::string_view suffix) const {
  char number[16];
  // Pads to six digits; past 999999 the number simply grows longer, e.g. 1234567.
  std::snprintf(number, sizeof number, "%06u", next_);
  std::string name = std::string(kPrefix) + number;
  const std::string job = CleanName(job_name);
  if (!job.empty()) name += "-" + job;
  if (!suffix.empty()) name += "-" + std::string(suffix);
  return name + ".png";
}

std::string TicketFolder::Write(const Bitmap &ticket, std::string_view job_name,
                                std::string_view suffix, std::string &error) {
  const std::string file = (std::filesystem::path(path_) / NextName(job_name, suffix)).string();
  if (!WritePng(file, ticket, error)) return "";
  // Advances only after a successful write.
  ++next_;
  return file;
}

}  // namespace k72::vprinter
