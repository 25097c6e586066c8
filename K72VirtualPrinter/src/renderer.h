// What the virtual printer puts on paper, dot for dot. The renderer watches every command the
// printer carries out (VirtualPrinter::AddObserver) and draws it on a paper raster 448 dots wide
// at 8 dots a millimetre that grows as the paper moves. At every cut (and at a form feed) the
// paper printed so far becomes a ticket: a picture handed to the ticket handler and, with a
// ticket folder, written there as a PNG. PROTOCOL.md ("Rendering") gives the rules in full.
//
//   k72::vprinter::Renderer renderer(printer, &journal);
//   renderer.SetFolder(k72::vprinter::TicketFolder::Open("tickets", error));
//   printer.AddObserver(&renderer);
//   ... the printer prints ...
//   Bitmap so_far = renderer.TicketSoFar();   // the ticket being printed, with its pending line
//   renderer.Finish();                        // writes what is left on the paper ("-uncut")
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bitmap.h"
#include "character_sets.h"
#include "decoder.h"
#include "journal.h"
#include "print_settings.h"
#include "printer.h"
#include "text_renderer.h"
#include "ticket_folder.h"

namespace k72::vprinter {

// Paper that runs on this long without a cut (2 m) is handed on in pieces of this length.
inline constexpr int kMaxTicketRows = 16000;
// Registered images may hold this many bytes together.
inline constexpr size_t kMaxImageBytes = size_t{4} << 20;

class Renderer : public CommandSink {
 public:
  struct Ticket {
    Bitmap picture;
    std::string job_name;
    std::string reason;  // "full-cut", "partial-cut", "form-feed", "continued", "uncut"
  };

  // journal may be null; it gets a line for every ticket and for what could not be drawn.
  Renderer(VirtualPrinter &printer, Journal *journal);

  void SetFolder(std::unique_ptr<TicketFolder> folder) { folder_ = std::move(folder); }
  TicketFolder *folder() const { return folder_.get(); }
  // Called with every finished ticket (after it was written to the folder, if any).
  void SetTicketHandler(std::function<void(const Ticket &)> handler) {
    handler_ = std::move(handler);
  }
  // The job name that tickets starting from now on carry ("" for none).
  void SetJobName(std::string name) { job_name_ = std::move(name); }

  void OnCommand(const Command &command) override;

  // The ticket being printed: the paper since the last cut with the line not yet fed; an empty
  // bitmap when nothing has been printed or fed since.
  Bitmap TicketSoFar() const;
  // The paper left in the printer becomes a ticket (reason "uncut"); nothing when it is blank
  // and unfed.
  void Finish();

  unsigned tickets() const { return tickets_; }
  const PrintSettings &settings() const { return settings_; }

 private:
  struct PlacedCell {
    int x;
    Bitmap cell;
  };
  struct Image {
    int width_bytes;
    int rows;
    std::vector<uint8_t> data;
  };

  // Text and the line.
  void PrintText(const Command &command);
  void PlaceCell(Bitmap cell);
  void Tab();
  int LineX() const { return line_begun_ ? x_ : std::min(settings_.margin, kHeadDots); }
  int LineHeight() const;
  // The pending line drawn in a band of max(rows, line height) rows, the characters at its top
  // on one base line; the whole band turned half round when printing upside down.
  Bitmap LineBand(int rows) const;
  // Puts the pending line on the paper where it stands, in a band of rows (see LineBand), and
  // starts a new line; returns the line's height (0 when it held no characters).
  int PutLine(int rows);
  // A line feed: the pending line and then one line of paper.
  void FeedLine();
  // Before a bar code, image or graphics line: a line with characters is fed first.
  void FinishTextLine();

  // Paper.
  // Draws band on the paper from the paper position down.
  void DrawBand(Bitmap band);
  // Hands on 2 m pieces while row end_row would lie beyond kMaxTicketRows.
  void KeepWithinLimit(int end_row);
  void Advance(int rows);
  void Back(int rows);
  void StartTicketIfNeeded();
  void EndTicket(const std::string &reason);
  void Emit(Bitmap picture, const std::string &reason);
  void Note(const std::string &event, const std::string &detail);

  // Commands that draw.
  void PrintBarCode(const Command &command);
  void PrintGraphicsLine(const Command &command);
  void DefineImage(const Command &command);
  void PrintImage(const Command &command);
  void PrintInfoPage();
  void Restart(bool clear_registered);

  VirtualPrinter &printer_;
  Journal *journal_;
  CharacterSets sets_;
  TextRenderer text_;
  PrintSettings settings_;
  std::unique_ptr<TicketFolder> folder_;
  std::function<void(const Ticket &)> handler_;
  std::string job_name_;

  // The ticket being printed.
  Bitmap paper_{kHeadDots, 0};  // rows drawn so far (may end above or below the paper position)
  int y_ = 0;                   // paper position: the row the next line starts on
  bool ticket_started_ = false;
  std::string ticket_job_;
  unsigned tickets_ = 0;

  // The line being filled.
  std::vector<PlacedCell> line_;
  int x_ = 0;
  bool line_begun_ = false;

  std::map<uint8_t, Image> images_;
  size_t image_bytes_ = 0;
};

}  // namespace k72::vprinter
