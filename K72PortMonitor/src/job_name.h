// The job number an application gives a spooler job: K72Sdk_DmPrintDocument names its job
// "<document> [NN]" with NN the job number 00 to 30 in the printer's status record. The port
// monitor reads it back from the name to mark the job printing, printed and confirmed.
//
//   k72::monitor::JobNumberOf("Receipt [07]");   // 7
//   k72::monitor::JobNumberOf("Receipt");        // nothing: the job just prints
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace k72::monitor {

// The number at the end of a job name: a blank, "[", two decimal digits and "]", with the number
// a job number of the status record (0 to 30). Nothing for any other name.
std::optional<uint8_t> JobNumberOf(std::string_view document);

}  // namespace k72::monitor
