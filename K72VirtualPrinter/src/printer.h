// The virtual K-72 printer without its line: it takes decoded commands, carries them out in order
// (answers, flash, conditions, paper at an optional speed), journals each one and hands every
// command it carried out to its observers (a renderer, a test).
//
//   k72::vprinter::Flash flash(3000);
//   k72::vprinter::Journal journal;
//   k72::vprinter::VirtualPrinter printer(flash, journal);
//   printer.SetAnswerOutput([&](std::span<const uint8_t> bytes) { send(bytes); });
//   k72::vprinter::Decoder decoder(printer);
//   decoder.Feed(received);
//   printer.Run();                       // again at printer.NextDue() while printing at a speed
//
// Order: commands are carried out in the order they came, each one after the paper movement of
// the one before it at the set speed (no waiting at speed 0). Only the automatic status request
// 1D 61 16 is answered at once when it is decoded, ahead of print work still waiting.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decoder.h"
#include "flash.h"
#include "flash_upload.h"
#include "journal.h"
#include "paper_motion.h"
#include "printer_state.h"

namespace k72::vprinter {

class VirtualPrinter : public CommandSink {
 public:
  using Clock = std::chrono::steady_clock;

  VirtualPrinter(Flash &flash, Journal &journal);

  // Where answers go (the host's line); without one they are dropped.
  void SetAnswerOutput(std::function<void(std::span<const uint8_t>)> output) {
    output_ = std::move(output);
  }
  // Every command carried out is passed on, in order (commands refused by a condition are not).
  void AddObserver(CommandSink *observer) { observers_.push_back(observer); }
  void SetClock(std::function<Clock::time_point()> clock) { clock_ = std::move(clock); }
  // Emulated paper speed in mm/s; 0 prints at once.
  void SetSpeed(double mm_per_second) { speed_ = mm_per_second > 0 ? mm_per_second : 0; }
  double speed() const { return speed_; }

  void OnCommand(const Command &command) override;
  // A new host is on the line: answers to requests the old one left waiting are not sent to it.
  void NewLine() { ++line_; }
  // Carries out the waiting commands whose time has come.
  void Run();
  // When Run has more to do, if anything waits.
  std::optional<Clock::time_point> NextDue() const;
  // Bytes of commands decoded but not yet carried out.
  size_t QueuedBytes() const { return queued_bytes_; }
  bool Busy() const;

  PrinterState &state() { return state_; }
  const PrinterState &state() const { return state_; }
  Flash &flash() { return flash_; }
  const FlashUpload &upload() const { return upload_; }
  std::array<uint8_t, 4> StatusBytes() const;
  std::string FirmwareText() const { return VersionText(flash_.version_code()); }

 private:
  struct Queued {
    Command command;
    unsigned line;
  };
  // waited: the command waited in the queue for the paper movement before it.
  void Execute(const Command &command, unsigned line, bool waited);
  std::string Answer(std::span<const uint8_t> bytes);
  std::string AnswerStatusRequest(uint8_t request);
  std::string CarryOut(const Command &command, bool &passed_on, unsigned &rows);

  Flash &flash_;
  Journal &journal_;
  FlashUpload upload_;
  PrinterState state_;
  PaperMotion motion_;
  std::function<void(std::span<const uint8_t>)> output_;
  std::vector<CommandSink *> observers_;
  std::function<Clock::time_point()> clock_ = [] { return Clock::now(); };
  double speed_ = 0;
  std::deque<Queued> queue_;
  unsigned line_ = 0;            // the host now on the line
  unsigned executing_line_ = 0;  // the host that sent the command being carried out
  size_t queued_bytes_ = 0;
  Clock::time_point busy_until_{};
};

}  // namespace k72::vprinter
