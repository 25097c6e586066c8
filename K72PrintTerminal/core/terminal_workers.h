// The print terminal's printer operations, each a worker for the progress dialog (K72TB2):
// connecting and disconnecting the terminal's held connection, sending one command, sending a
// print file. Each shows its title, phases, status and error texts and ends as every worker does
// (waits for the stop request, sets workerFinished).
//
//   ConnectionSlot slot;
//   K72Tb2_DioDoDialogIo(owner, 0, ConnectWorker, "K-72 Receipt", &slot, 0);   // slot.handle set
//   SendCommandParams send{&log, bytes.data(), static_cast<int32_t>(bytes.size())};
//   K72Tb2_DioDoDialogIo(owner, 0, SendCommandWorker, "K-72 Receipt", &send, 0);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "K72SDK.h"
#include "K72TB2.h"

namespace k72::printterminal {

class TerminalLog;

// The connection the terminal holds while connected (null: not connected). The connect and
// disconnect workers set it; nobody else touches it while they run.
struct ConnectionSlot {
  PrinterConnection handle = nullptr;
};

// What the send worker sends, and the log it writes "» TO   »" and "« FROM «" into.
struct SendCommandParams {
  TerminalLog *log = nullptr;
  const uint8_t *bytes = nullptr;
  int32_t length = 0;
};

// What the send-file worker sends.
struct SendFileParams {
  const char *path = nullptr;
};

// Reads a whole print file; false when it is not a regular file or cannot be opened or read
// completely (an empty file reads as no bytes).
bool ReadWholeFile(const std::string &path, std::vector<uint8_t> *bytes);

// parameters: ConnectionSlot *. Opens the connection into the slot.
void ConnectWorker(DialogIoContext *io);
// parameters: ConnectionSlot *. Closes the slot's connection; the slot is empty afterwards.
void DisconnectWorker(DialogIoContext *io);
// parameters: SendCommandParams *. Opens, sends, reads the answer, closes.
void SendCommandWorker(DialogIoContext *io);
// parameters: SendFileParams *. Opens, sends the whole file in one write, closes.
void SendFileWorker(DialogIoContext *io);

}  // namespace k72::printterminal
