/*
 * Turns each command the printer carried out into dots. OnCommand dispatches by kind; text
 * collects as placed cells in a pending line, and line feeds, paper feeds, bar codes, images and
 * graphics lines put that line or a band on the paper raster at the paper position y_ and then
 * move it on. Cuts and form feeds end the ticket and hand the raster to Emit, which journals it,
 * writes it to the folder when one is set and calls the handler. Paper that runs past
 * kMaxTicketRows is split off from the top in pieces. Commands not drawn here go to
 * PrintSettings::Apply.
 */
#include "renderer.h"

#include <algorithm>

#include "barcode_renderer.h"
#include "info_page.h"
#include "paper_motion.h"

namespace k72::vprinter {
namespace {

constexpr int kSubtitleRows = 24;
// One bit per head dot, so a graphics line is kHeadDots / 8 bytes (448 dots give 56 bytes).
constexpr int kGraphicsLineBytes = kHeadDots / 8;

// 0-3 or '0'-'3': bit 0 doubles the width, bit 1 the height of a registered image.
int ImageScaleMode(uint8_t value) {
  // The values 0-3 and the digits '0'-'3' mean the same, so both 2 and '2' double the height; any
  // other value prints unscaled.
  if (value <= 3) return value;
  if (value >= '0' && value <= '3') return value - '0';
  return 0;
}

bool RegisteredFontIsLarge(uint8_t mode) {
  // Either of the two low mode bits selects the large set of registered characters.
  return (mode & 0x03) != 0;
}

}  // namespace

Renderer::Renderer(VirtualPrinter &printer, Journal *journal)
    : printer_(printer), journal_(journal), sets_(printer.flash()), text_(sets_) {}

void Renderer::Note(const std::string &event, const std::string &detail) {
  if (journal_ != nullptr) journal_->Note(event, detail);
}

void Renderer::OnCommand(const Command &command) {
  switch (command.kind) {
    case CommandKind::kText:
      PrintText(command);
      return;
    case CommandKind::kHorizontalTab:
      Tab();
      return;
    case CommandKind::kLineFeed:
      FeedLine();
      return;
    case CommandKind::kFormFeed:
      FinishTextLine();
      // The pending line is fed, then a whole page of lines is moved before the ticket ends, so
      // the ticket includes the page's blank length.
      Advance(settings_.page_lines * settings_.LineRows());
      EndTicket("form-feed");
      return;
    case CommandKind::kForwardLineFeed:
      // A count of 0 does nothing; otherwise the first line is a normal feed that puts the pending
      // line and the rest move plain line heights, so 3 feeds the line and moves two more lines.
      if (command.Value(0) == 0) return;
      FeedLine();
      Advance((command.Value(0) - 1) * settings_.LineRows());
      return;
    case CommandKind::kBackwardLineFeed:
      // The pending line is put without feeding before the position moves back; Back stops at row
      // 0.
      PutLine(0);
      Back(command.Value(0) * settings_.LineRows());
      return;
    case CommandKind::kForwardPaperFeed: {
      // The feed is at least the pending line's height so later print does not overlap it: a
      // 10-row feed under a 24-row line moves 24 rows.
      const int rows = std::max<int>(command.Value(0), LineHeight());
      PutLine(rows);
      Advance(rows);
      return;
    }
    case CommandKind::kBackwardPaperFeed:
      PutLine(0);
      Back(command.Value(0));
      return;
    case CommandKind::kCutterCommand:
      // 0 is a full cut and any other value a partial cut; both end the ticket.
      EndTicket(command.Value(0) == 0 ? "full-cut" : "partial-cut");
      return;
    case CommandKind::kBarCodePrint:
      PrintBarCode(command);
      return;
    case CommandKind::kGraphicsLine:
      PrintGraphicsLine(command);
      return;
    case CommandKind::kRegImgDef:
      DefineImage(command);
      return;
    case CommandKind::kRegImgClr:
      images_.clear();
      image_bytes_ = 0;
      return;
    case CommandKind::kRegImgPrint:
      PrintImage(command);
      return;
    case CommandKind::kPrintInfo:
      PrintInfoPage();
      return;
    case CommandKind::kExtRegCharDef:
      // A definition without glyph bytes is ignored; 48 glyph bytes mark a character of the large
      // set.
      if (command.GlyphBytes() > 0)
        sets_.Define(command.GlyphBytes() == 48, command.bytes[3], command.bytes[4],
                     command.Payload());
      return;
    case CommandKind::kExtRegCharDel:
      // Deleting and clearing act on the set that the current print mode selects.
      sets_.Delete(RegisteredFontIsLarge(settings_.mode), command.Value(0));
      return;
    case CommandKind::kExtRegCharClr:
      sets_.Clear(RegisteredFontIsLarge(settings_.mode));
      return;
    case CommandKind::kSectorStart:
    case CommandKind::kDataPiece:
    case CommandKind::kRegionCheck:
    case CommandKind::kFlashWriteProtect:
      // Each of these may change what the flash holds, so the character sets are told the flash
      // changed.
      sets_.FlashChanged();
      return;
    case CommandKind::kPrinterReset:
      // A printer reset keeps registered characters and images; the other three resets clear them.
      Restart(false);
      return;
    case CommandKind::kReset:
    case CommandKind::kSoftReset:
    case CommandKind::kHardReset:
      Restart(true);
      return;
    default:
      settings_.Apply(command);
      return;
  }
}

// ------------------------------------------------------------------------------- text and lines

void Renderer::PrintText(const Command &command) {
  const std::vector<uint8_t> &bytes = command.bytes;
  const TextStyle style = settings_.Style();
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t byte = bytes[i];
    // Bytes below 0x20 are skipped, the terminating 00 among them.
    if (byte < 0x20) continue;  // the terminating 00
    // With a wide selection, each byte from 0x80 up starts a two-byte character.
    if (style.wide_selection != 0 && byte >= 0x80) {
      // A first byte cut off at the end of the stream has no character.
      if (i + 1 >= bytes.size()) break;
      PlaceCell(text_.WideCharacter(byte, bytes[i + 1], style));
      ++i;
      continue;
    }
    PlaceCell(text_.Character(byte, style));
  }
}

void Renderer::PlaceCell(Bitmap cell) {
  int x = LineX();
  // Wrapping happens only when the line already holds a cell, so a single cell wider than the head
  // is still placed.
  if (x + cell.width() > kHeadDots && !line_.empty()) {
    // The line is full: it is printed and the character begins the next one.
    FeedLine();
    x = LineX();
  }
  // x_ records the cell's right edge, where the next character starts.
  x_ = x + cell.width();
  line_begun_ = true;
  line_.push_back(PlacedCell{x, std::move(cell)});
}

void Renderer::Tab() {
  // Stops count cell widths of the current style from the margin: margin 0, stop 4 and 12-dot
  // cells give x 48. The first stop right of the current position is taken, capped at the head
  // width; with none, the tab does nothing.
  const int column = TextRenderer::CellWidth(settings_.Style());
  const int x = LineX();
  for (const uint8_t stop : settings_.tabs) {
    const int at = settings_.margin + stop * column;
    if (at > x) {
      x_ = std::min(at, kHeadDots);
      line_begun_ = true;
      return;
    }
  }
}

int Renderer::LineHeight() const {
  int height = 0;
  for (const PlacedCell &placed : line_) height = std::max(height, placed.cell.height());
  return height;
}

Bitmap Renderer::LineBand(int rows) const {
  const int height = LineHeight();
  Bitmap band(kHeadDots, std::max(rows, height));
  // Characters of different heights stand on one base line.
  for (const PlacedCell &placed : line_)
    band.Draw(placed.cell, placed.x, height - placed.cell.height());
  // The whole band is turned after drawing, so the line is reversed left to right as well as
  // upside down.
  if (settings_.upside_down) band.Rotate180();
  return band;
}

int Renderer::PutLine(int rows) {
  const int height = LineHeight();
  // A line with no cells draws nothing but still resets the position, so a line holding only tabs
  // leaves no mark.
  if (height > 0) DrawBand(LineBand(rows));
  line_.clear();
  line_begun_ = false;
  x_ = 0;
  return height;
}

void Renderer::FeedLine() {
  const int rows =
      std::max({settings_.pitch, LineHeight(), settings_.CharacterHeight()}) + settings_.spacing;
  PutLine(rows);
  Advance(rows);
}

void Renderer::FinishTextLine() {
  if (!line_.empty()) FeedLine();
}

// ------------------------------------------------------------------------------------- paper

void Renderer::StartTicketIfNeeded() {
  if (ticket_started_) return;
  ticket_started_ = true;
  // The job name is fixed when a ticket first draws or moves, so renaming mid-ticket affects only
  // the next ticket.
  ticket_job_ = job_name_;
}

void Renderer::KeepWithinLimit(int end_row) {
  // Pieces come off the top until end_row fits; only rows above the paper position can go, so with
  // y_ at 0 the loop stops. With y_ 17000 and end_row 17024, one 16000-row piece leaves y_ 1000
  // and end_row 1024.
  while (end_row > kMaxTicketRows && y_ > 0) {
    const int piece = std::min(y_, kMaxTicketRows);
    Bitmap part = paper_.Rows(0, piece);
    // The piece is made exactly piece rows long even when fewer rows were drawn.
    part.Resize(piece);
    paper_.DropTop(piece);
    y_ -= piece;
    end_row -= piece;
    // Each piece is a ticket of its own, with the reason "continued".
    Emit(std::move(part), "continued");
  }
}

void Renderer::DrawBand(Bitmap band) {
  StartTicketIfNeeded();
  KeepWithinLimit(y_ + band.height());
  // A band longer than one ticket is cut to kMaxTicketRows; its remaining rows are not drawn.
  const int rows = std::min(band.height(), kMaxTicketRows);
  if (paper_.height() < y_ + rows) paper_.Resize(y_ + rows);
  if (rows < band.height()) band = band.Rows(0, rows);
  paper_.Draw(band, 0, y_);
}

void Renderer::Advance(int rows) {
  if (rows <= 0) return;
  StartTicketIfNeeded();
  y_ += rows;
  // Blank feed alone can run past the limit, so moving also splits pieces off.
  KeepWithinLimit(y_);
}

void Renderer::Back(int rows) {
  // Moving back stops at the top of the current paper; pieces already handed on are out of reach.
  y_ = std::max(0, y_ - rows);
}

Bitmap Renderer::TicketSoFar() const {
  // A copy, so the pending line is shown without being put on the paper.
  Bitmap picture = paper_;
  const int line = LineHeight();
  // The length covers the paper position, every drawn row and a pending line below the position; 0
  // means nothing was printed or fed.
  const int length = std::max({y_, paper_.height(), line > 0 ? y_ + line : 0});
  if (length == 0) return Bitmap();
  picture.Resize(length);
  if (line > 0) picture.Draw(LineBand(line), 0, y_);
  return picture;
}

void Renderer::EndTicket(const std::string &reason) {
  PutLine(0);
  // Blank feed past the last drawn row belongs to the ticket too.
  const int length = std::max(y_, paper_.height());
  if (length > 0) {
    Bitmap picture = std::move(paper_);
    picture.Resize(length);
    Emit(std::move(picture), reason);
  }
  // paper_ was moved from, so a new empty raster replaces it.
  paper_ = Bitmap(kHeadDots, 0);
  y_ = 0;
  ticket_started_ = false;
}

void Renderer::Finish() {
  EndTicket("uncut");
}

void Renderer::Emit(Bitmap picture, const std::string &reason) {
  ++tickets_;
  Ticket ticket{std::move(picture), ticket_job_, reason};
  std::string detail = "number=" + std::to_string(tickets_) +
                       " rows=" + std::to_string(ticket.picture.height()) + " reason=" + reason;
  if (!ticket_job_.empty()) detail += " job=" + QuoteText(ticket_job_);
  if (folder_) {
    std::string error;
    // Split pieces get the suffix "part", the ticket left at the end "uncut", cut and form-feed
    // tickets none.
    const std::string suffix = reason == "continued" ? "part" : reason == "uncut" ? "uncut" : "";
    const std::string path = folder_->Write(ticket.picture, ticket_job_, suffix, error);
    // An empty path means the write failed; the ticket still reaches the handler.
    if (path.empty()) {
      Note("ticket-not-written", detail + " error=" + QuoteText(error));
    } else {
      Note("ticket", detail + " file=" + QuoteText(path));
    }
  } else {
    Note("ticket", detail);
  }
  if (handler_) handler_(ticket);
}

// ------------------------------------------------------------------ bar codes, graphics, images

void Renderer::PrintBarCode(const Command &command) {
  FinishTextLine();
  const int x = LineX();
  const unsigned lines = SubtitleLines(settings_.subtitle);
  const int position = (settings_.subtitle >> 1) & 3;
  // Two subtitle lines go above and below; one line goes above only when position bits 1-2 equal
  // 1, else below, so one line at position 2 gives 0 rows above and 24 below.
  const int above = lines == 2 || (lines == 1 && position == 1) ? kSubtitleRows : 0;
  const int below = lines == 2 || (lines == 1 && position != 1) ? kSubtitleRows : 0;
  const int bar_rows = settings_.bar_code.height;
  Bitmap band(kHeadDots, above + bar_rows + below);

  std::string error;
  const std::optional<BarCode> code =
      RenderBarCode(command.Value(0), command.Payload(), settings_.bar_code, kHeadDots - x, error);
  if (code) {
    band.Draw(code->bars, x, above);
    // The subtitle in the 12 x 24 characters of the primary set, centred on the bars.
    TextStyle style;
    style.mode = 0x01;
    std::vector<Bitmap> cells;
    int width = 0;
    for (const char c : code->subtitle) {
      if (static_cast<uint8_t>(c) < 0x20) continue;
      cells.push_back(text_.Character(static_cast<uint8_t>(c), style));
      width += cells.back().width();
    }
    // Centred on the bars, but clamped to 0..kHeadDots-width so the subtitle stays on the head.
    int tx = std::clamp(x + (code->bars.width() - width) / 2, 0, std::max(kHeadDots - width, 0));
    for (const Bitmap &cell : cells) {
      if (above > 0) band.Draw(cell, tx, 0);
      if (below > 0) band.Draw(cell, tx, above + bar_rows);
      tx += cell.width();
    }
  } else {
    Note("not-rendered", "command=BarCodePrint type=" + std::to_string(command.Value(0)) +
                             " reason=" + QuoteText(error));
  }
  if (settings_.upside_down) band.Rotate180();
  if (band.height() > 0) DrawBand(std::move(band));
  // A failed code leaves a blank band, but the paper still moves its full height, so what follows
  // lands where it would have.
  Advance(above + bar_rows + below);
  // Resets the line position, which a tab before the code may have moved.
  PutLine(0);
}

void Renderer::PrintGraphicsLine(const Command &command) {
  FinishTextLine();
  // One row of the payload, one bit a dot; the paper then moves exactly one row.
  Bitmap line = Bitmap::FromRows(kHeadDots, 1, kGraphicsLineBytes, command.Payload());
  if (settings_.upside_down) line.Rotate180();
  DrawBand(std::move(line));
  Advance(1);
}

void Renderer::DefineImage(const Command &command) {
  const uint8_t number = command.Value(0);
  const int width_bytes = command.Value(1);
  // The row count is two bytes, low first: 0x2C and 0x01 give 300 rows.
  const int rows = command.Value(2) | command.Value(3) << 8;
  const auto old = images_.find(number);
  const size_t old_bytes = old == images_.end() ? 0 : old->second.data.size();
  if (width_bytes == 0 || rows == 0) {
    // An image without size: the image of that number is gone.
    if (old != images_.end()) images_.erase(old);
    // old_bytes is 0 when no image had the number, so the total is then unchanged.
    image_bytes_ -= old_bytes;
    return;
  }
  const auto data = command.Payload();
  // The old image's bytes are left out of the total, so redefining a number needs only the
  // difference; on refusal the old image stays.
  if (image_bytes_ - old_bytes + data.size() > kMaxImageBytes) {
    Note("not-rendered", "command=RegImgDef number=" + std::to_string(number) +
                             " reason=\"registered images would need more than " +
                             std::to_string(kMaxImageBytes) + " bytes\"");
    return;
  }
  images_[number] = Image{width_bytes, rows, std::vector<uint8_t>(data.begin(), data.end())};
  image_bytes_ = image_bytes_ - old_bytes + data.size();
}

void Renderer::PrintImage(const Command &command) {
  const uint8_t number = command.Value(0);
  const auto image = images_.find(number);
  if (image == images_.end()) {
    Note("not-rendered", "command=RegImgPrint number=" + std::to_string(number) +
                             " reason=\"no registered image of that number\"");
    return;
  }
  FinishTextLine();
  const int x = LineX();
  const int scale = ImageScaleMode(command.Value(1));
  const int sx = (scale & 1) != 0 ? 2 : 1;
  const int sy = (scale & 2) != 0 ? 2 : 1;
  // Only what can reach the paper is drawn: the head's width right of x, one ticket's length.
  const int columns = std::min(image->second.width_bytes * 8, (kHeadDots - x + sx - 1) / sx);
  // Rows are limited so the scaled picture fits one ticket.
  const int rows = std::min(image->second.rows, kMaxTicketRows / sy);
  const Bitmap picture =
      Bitmap::FromRows(std::max(columns, 0), rows, static_cast<size_t>(image->second.width_bytes),
                       image->second.data)
          .Scaled(sx, sy);
  Bitmap band(kHeadDots, picture.height());
  band.Draw(picture, x, 0);
  if (settings_.upside_down) band.Rotate180();
  DrawBand(std::move(band));
  Advance(picture.height());
  PutLine(0);
}

void Renderer::PrintInfoPage() {
  FinishTextLine();
  TextStyle style;
  style.mode = settings_.mode;
  for (const std::string &line : InfoPageLines(printer_, sets_, settings_, images_.size())) {
    // Each info line is set in the current mode and fed; a line wider than the head wraps through
    // PlaceCell.
    for (const char c : line) PlaceCell(text_.Character(static_cast<uint8_t>(c), style));
    FeedLine();
  }
}

void Renderer::Restart(bool clear_registered) {
  // What waits on the line is printed, not lost.
  FinishTextLine();
  PutLine(0);
  // Every setting returns to its default.
  settings_ = PrintSettings();
  if (clear_registered) {
    sets_.Clear(false);
    sets_.Clear(true);
    images_.clear();
    image_bytes_ = 0;
  }
  // The sets are told of a change on every reset, not only when they were cleared.
  sets_.FlashChanged();
}

}  // namespace k72::vprinter
