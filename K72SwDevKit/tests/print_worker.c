/* A separate process for the printing tests: prints one small document COUNT times on PRINTER
 * and writes each returned job number as one byte to standard output.
 *
 *   print_worker PRINTER COUNT */
#include <stdio.h>
#include <stdlib.h>

#include "K72SDK.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: print_worker PRINTER COUNT\n");
    return 2;
  }
  DocumentHandle document = K72Sdk_DmStartDocument(argv[1], "Stress");
  if (document == NULL || !K72Sdk_DcAddText(document, "x")) return 3;
  for (int i = atoi(argv[2]); i > 0; --i) {
    unsigned char number = K72Sdk_DmPrintDocument(document);
    if (fwrite(&number, 1, 1, stdout) != 1) return 4;
  }
  K72Sdk_DmEndDocument(document);
  return 0;
}
