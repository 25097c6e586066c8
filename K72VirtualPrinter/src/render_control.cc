/*
 * Registers three commands on the control interface that read from or steer the renderer, each
 * returning a one-line reply that begins with "ok" or "error". The handlers hold the renderer and
 * journal by reference, so both must outlive the control.
 */
#include "render_control.h"

#include <filesystem>
#include <string>

#include "png_file.h"

namespace k72::vprinter {
namespace {

std::string Joined(const std::vector<std::string_view> &words) {
  std::string text;
  // Words are rejoined with single spaces, so a file or job name given as several arguments
  // becomes one string.
  for (const std::string_view word : words) text += (text.empty() ? "" : " ") + std::string(word);
  return text;
}

Control::Reply Ok(const std::string &text) {
  return {"ok " + text + "\n"};
}
Control::Reply Error(const std::string &text) {
  return {"error " + text + "\n"};
}

}  // namespace

void AddRenderCommands(Control &control, Renderer &renderer, Journal &journal) {
  control.AddCommand(
      "picture", "picture [FILE]             (the ticket so far as PNG)",
      [&renderer](const std::vector<std::string_view> &args) {
        std::string file = Joined(args);
        if (file.empty()) {
          // Without an argument the picture goes into the ticket folder; with no folder there is
          // no default path to use.
          if (renderer.folder() == nullptr)
            return Error("picture needs a file name: the printer has no --output folder");
          file = (std::filesystem::path(renderer.folder()->path()) / kPictureSoFarName).string();
        }
        const Bitmap picture = renderer.TicketSoFar();
        // Checked before writing, so no empty PNG file is created.
        if (picture.empty()) return Error("nothing printed or fed since the last cut");
        std::string error;
        if (!WritePng(file, picture, error)) return Error(error);
        return Ok(file + " rows=" + std::to_string(picture.height()));
      });
  control.AddCommand("job", "job [NAME]                 (job name of the tickets to come)",
                     [&renderer, &journal](const std::vector<std::string_view> &args) {
                       const std::string name = Joined(args);
                       // An empty name clears the job name; a ticket already begun keeps the name
                       // it copied when it started.
                       renderer.SetJobName(name);
                       journal.Note("control", "job=" + QuoteText(name));
                       return Ok("job=" + name);
                     });
  control.AddCommand("tickets", "tickets", [&renderer](const std::vector<std::string_view> &args) {
    if (!args.empty()) return Error("tickets takes no arguments");
    // Without a folder the reply ends in "folder=" with nothing after it.
    const std::string folder = renderer.folder() != nullptr ? renderer.folder()->path() : "";
    return Ok("tickets=" + std::to_string(renderer.tickets()) + " folder=" + folder);
  });
}

}  // namespace k72::vprinter
