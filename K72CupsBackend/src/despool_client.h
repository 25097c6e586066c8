// The backend's end of the despool channel (K72Platform/despool_channel.h): hands one job to the
// port monitor of the current machine and waits until the monitor has sent it.
//
//   k72::cups::DespoolOutcome outcome = k72::cups::HandOver(request, input_fd, Report);
//   return outcome.exit_code;   // a CUPS backend exit code
#pragma once

#include <functional>
#include <string>

#include "K72Platform/despool_channel.h"

namespace k72::cups {

struct DespoolOutcome {
  int exit_code = 0;  // CUPS_BACKEND_OK, _FAILED, _RETRY or _CANCEL
  std::string message;
};

// Lines for CUPS ("INFO: ...", "ERROR: ...") as the job goes; written to standard error.
using Report = std::function<void(const std::string &line)>;

// Sends the bytes read from input (a file or standard input, read to its end) as request's job.
// OK once the monitor reports it printed; RETRY when no monitor serves the machine, the monitor
// stops first or the connection is lost; FAILED when the monitor reports a device error or
// refuses the request.
DespoolOutcome HandOver(const platform::DespoolRequest &request, int input, const Report &report);

}  // namespace k72::cups
