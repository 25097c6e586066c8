/* The public headers compile as strict C99 (gcc -std=c99 -pedantic -Werror), the toolbox's and
 * the platform's together: the shared printer-handle type and the record-layout checks must not
 * need C11. Built with the toolbox tests; a header that breaks C99 breaks the build. */
#include "K72Platform/K72Platform.h"
#include "K72TB.h"

int k72tb_header_compiles_as_c99(void) {
  return (int)sizeof(K72PrinterSettings) + (int)sizeof(K72PrinterStatus);
}
