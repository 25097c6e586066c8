// The last-error codes of the suite in words, for applications that show them to a person.
#include <cstdint>

#include "K72SDK.h"

namespace {

// One row of the lookup table: a last-error code and the fixed message shown for it.
struct ErrorText {
  // Compared exactly against the caller's code. Most rows use plain numbers; the K72_ERROR_ rows
  // use the SDK's own constants.
  uint32_t code;
  // Points to a string literal, so the text returned for it stays valid for the life of the
  // program and must not be freed.
  const char *text;
};

// Every code the SDK, the toolbox and the platform layer set.
constexpr ErrorText kTexts[] = {
    {0, "no error"},
    {2, "the file does not exist"},
    {3, "the folder does not exist"},
    {5, "access denied"},
    {6, "invalid handle"},
    {8, "not enough memory"},
    {11, "the file's contents are not in the expected format"},
    {12, "the file cannot be read"},
    {13, "the data is invalid"},
    {17, "the file cannot be moved to another device"},
    {18, "no more files"},
    {30, "read fault"},
    {32, "the file is in use by another program"},
    {50, "not supported"},
    {63, "the print job was cancelled"},
    {80, "the file exists already"},
    {87, "an argument is out of its range"},
    {109, "the pipe has been ended by the other side"},
    {112, "the disk is full"},
    {122, "the buffer is too small"},
    {123, "the name is not valid"},
    {124, "the information level is not supported"},
    {145, "the folder is not empty"},
    {170, "the resource is busy; try again"},
    {183, "it exists already"},
    {206, "the file name is too long"},
    {231, "the pipe is busy (another program holds the printer's connection)"},
    {233, "nothing is connected to the other end of the pipe"},
    {234, "more data is available"},
    {259, "no more items"},
    {267, "the name is not a folder"},
    {1009, "the machine's registry is damaged"},
    {1010, "the registry key is invalid"},
    {K72_ERROR_CANTOPEN, "the printer is missing, not a K-72 printer, or cannot be read"},
    {1012, "the registry cannot be read"},
    {1013, "the registry cannot be written"},
    {1018, "the registry key was deleted"},
    {1053, "the service did not answer in time"},
    {1056, "the service is running already"},
    {1058, "the service is disabled (no program configured)"},
    {1060, "the service does not exist"},
    {1061, "the service cannot take requests now"},
    {1062, "the service is not running"},
    {1460, "the time ran out"},
    {1795, "the printer driver is installed already"},
    {1796, "the port is unknown"},
    {1797, "the printer driver is unknown"},
    {K72_ERROR_INVALID_PRINTER_NAME, "there is no printer of that name"},
    {1802, "the printer exists already"},
    {1803, "the printer command is not valid"},
    {1804, "the data type is not valid"},
    {1905, "the printer was deleted"},
    {1906, "the printer is in a state that does not allow it"},
    {3001, "the printer driver is in use"},
    {3003, "no document was started"},
    {K72_ERROR_NO_MEMORY, "direct I/O: not enough memory (or the printer's port cannot be read)"},
    {K72_ERROR_INVALID_HANDLE, "direct I/O: the printer, connection or buffer is not valid"},
    {K72_ERROR_TIMEOUT, "direct I/O: the port monitor did not answer in time (is it running?)"},
    {K72_ERROR_READ, "direct I/O: the read request failed"},
    {K72_ERROR_WRITE, "direct I/O: the write request failed"},
    {K72_ERROR_JOB_FAILED,
     "the job ended unconfirmed: the printer did not confirm it, or it was cancelled or purged"},
    {K72_ERROR_JOB_TIMEOUT, "the job did not get there in time"},
};

}  // namespace

// Searches the table linearly, in the order it is written, and returns the first row whose code
// matches. For example, 87 gives "an argument is out of its range". A code listed twice would only
// ever yield its earlier text.
extern "C" const char *K72Sdk_GpGetErrorText(uint32_t code) {
  for (const ErrorText &entry : kTexts)
    if (entry.code == code) return entry.text;
  // A code with no row, such as 4, gets this fixed string. Callers can tell it apart from a real
  // match only by its text, since it is also a literal that stays valid.
  return "unknown error code";
}
