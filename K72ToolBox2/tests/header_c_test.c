/* The header compiles as C and keeps the context's four fields first, in their order. */
#include <stddef.h>

#include "K72TB2.h"

_Static_assert(offsetof(DialogIoContext, printerName) == 0, "printerName first");
_Static_assert(offsetof(DialogIoContext, parameters) > offsetof(DialogIoContext, printerName),
               "parameters second");
_Static_assert(offsetof(DialogIoContext, stopRequested) > offsetof(DialogIoContext, parameters),
               "stopRequested third");
_Static_assert(offsetof(DialogIoContext, workerFinished) ==
                   offsetof(DialogIoContext, stopRequested) + 1,
               "workerFinished fourth, one byte after stopRequested");

int k72tb2_header_compiles_as_c(void) {
  return K72TB2_PHASE_COUNT;
}
