// The input of k72 print and k72 send, read piece by piece into a fixed buffer so that memory
// stays bounded whatever the input's size, and a print job spooled from it as it is read.
// Only a regular file or standard input ("-") is taken: a device, a FIFO named on the command
// line or a folder is refused at once (/dev/zero would never end).
//
//   k72::cli::InputFile input("ticket.prn");         // throws CommandError with the reason
//   uint8_t piece[k72::cli::kInputPiece];
//   while (size_t n = input.Read(piece, sizeof piece)) send(piece, n);
//
//   uint64_t from_input = 0;
//   uint8_t job = k72::cli::SpoolStreamed("K-72 Receipt", "ticket.prn", opening, input,
//                                         closing, &from_input);   // "ticket.prn [07]"
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace k72::cli {

inline constexpr size_t kInputPiece = 64u << 10;

class InputFile {
 public:
  // "-" is standard input; anything else must name a regular file.
  explicit InputFile(const std::string &path);
  ~InputFile();
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;

  // Up to size bytes; 0 at the end. Throws CommandError when reading fails.
  size_t Read(uint8_t *into, size_t size);
  // The file name for messages and the job name ("standard input" for "-").
  const std::string &name() const { return name_; }
  // Control bytes of the name shown as '?'.
  std::string shown() const;

 private:
  int fd_ = -1;
  bool owned_ = false;
  std::string path_;
  std::string name_;
};

// Spools opening + the rest of input + closing as one RAW job named "<document> [NN]" with the
// next job number of the printer (the number the SDK's printing hands out from the same record),
// writing as it reads. Returns the job number; throws CommandError when the job cannot be
// spooled (nothing is left queued then): "no space left on the device" when the disk is full.
// *from_input counts the input's bytes.
uint8_t SpoolStreamed(const std::string &printer, const std::string &document,
                      std::span<const uint8_t> opening, InputFile &input,
                      std::span<const uint8_t> closing, uint64_t *from_input);

}  // namespace k72::cli
