// The folder the virtual printer puts its tickets in: one PNG per ticket, named with a running
// number and, when the printer knows it, the job name:
//
//   ticket-000001.png
//   ticket-000002-K72CutterDemoTool.png
//   ticket-000003-K72-CHARACTER-SET-uncut.png      (what was left in the printer at its end)
//
// Numbers go on from the highest one already in the folder, so tickets of an earlier run are
// never replaced. Job names keep letters, digits, '.', '_' and '-'; every other run of characters
// becomes one '-', and they are cut to 64 characters.
//
//   std::string error;
//   auto folder = k72::vprinter::TicketFolder::Open("/tmp/tickets", error);   // made if missing
//   std::string path = folder->Write(ticket, "K72CutterDemoTool", "", error);
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "bitmap.h"

namespace k72::vprinter {

class TicketFolder {
 public:
  // The folder at path, created (with its parents) when missing; null with error set when it
  // cannot be made or is not a folder.
  static std::unique_ptr<TicketFolder> Open(const std::string &path, std::string &error);

  // Writes the ticket under the next number; the path written, or "" with error set.
  std::string Write(const Bitmap &ticket, std::string_view job_name, std::string_view suffix,
                    std::string &error);
  // The name the next ticket gets (without folder).
  std::string NextName(std::string_view job_name, std::string_view suffix) const;
  const std::string &path() const { return path_; }

  // A job name as it goes into a file name ("" stays "").
  static std::string CleanName(std::string_view job_name);

 private:
  explicit TicketFolder(std::string path, unsigned next) : path_(std::move(path)), next_(next) {}

  std::string path_;
  unsigned next_;
};

}  // namespace k72::vprinter
