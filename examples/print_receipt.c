/* print_receipt.c - prints a small receipt on the first K-72 printer of the machine.
 *
 * The road of every application: find the K-72 printers, start a document, open it with the
 * printer's stored settings, add commands, close it with the settings, print it as one spooler
 * job and keep its job number to follow the job later.
 *
 *   cc print_receipt.c $(pkg-config --cflags --libs k72sdk) -o print_receipt
 *   ./print_receipt [PRINTER]
 */
#include <stdio.h>

#include "K72SDK.h"

int main(int argc, char **argv) {
  PrinterEnumHandle printers = NULL;
  const char *printer = argc > 1 ? argv[1] : NULL;
  if (printer == NULL) {
    printers = K72Sdk_PmStartEnumPrinter();
    printer = printers ? K72Sdk_PmEnumPrinter(printers, 1) : NULL;
    if (printer == NULL) {
      fprintf(stderr, "print_receipt: no K-72 printer on this machine\n");
      return 1;
    }
  }

  DocumentHandle receipt = K72Sdk_DmStartDocument(printer, "Receipt");
  if (receipt == NULL) {
    fprintf(stderr, "print_receipt: '%s' is not a K-72 printer (error %u)\n", printer,
            (unsigned)K72Pf_GetLastError());
    K72Sdk_PmEndEnumPrinter(printers);
    return 1;
  }
  static const uint8_t code39[] = "*K72-0042*";
  int ok = K72Sdk_DmAddDocumentInitialSettings(receipt);
  ok &= K72Sdk_DcAddPrintMode(receipt, 3); /* 24x24 */
  ok &= K72Sdk_DcAddText(receipt, "CAFE K-72");
  ok &= K72Sdk_DcAddLineFeed(receipt, 1);
  ok &= K72Sdk_DcAddPrintMode(receipt, 0); /* 08x16 */
  ok &= K72Sdk_DcAddHorizontalTabPos(receipt, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  ok &= K72Sdk_DcAddText(receipt, "Espresso\t2.40");
  ok &= K72Sdk_DcAddLineFeed(receipt, 1);
  ok &= K72Sdk_DcAddText(receipt, "Croissant\t1.90");
  ok &= K72Sdk_DcAddLineFeed(receipt, 2);
  ok &= K72Sdk_DcAddBarCodeHeight(receipt, 60);
  ok &= K72Sdk_DcAddBarCodePrint(receipt, 'E', sizeof code39 - 1, code39, 1); /* Code 39 */
  ok &= K72Sdk_DcAddLineFeed(receipt, 1);
  ok &= K72Sdk_DcAddCutterCommand(receipt, 1, 1, 0);
  ok &= K72Sdk_DmAddDocumentFinalSettings(receipt);
  if (!ok) {
    fprintf(stderr, "print_receipt: a command could not be added\n");
    K72Sdk_DmEndDocument(receipt);
    K72Sdk_PmEndEnumPrinter(printers);
    return 1;
  }

  uint8_t job = K72Sdk_DmPrintDocument(receipt);
  if (job == K72_JOB_NONE) {
    fprintf(stderr, "print_receipt: printing on '%s' failed\n", printer);
  } else {
    uint32_t bytes = 0, length = 0;
    for (int32_t i = 0; K72Sdk_DmGetDocumentData(receipt, &length, i) != NULL; ++i) bytes += length;
    printf("receipt of %u bytes spooled on '%s' as job number %02u\n", (unsigned)bytes, printer,
           (unsigned)job);
  }
  K72Sdk_DmEndDocument(receipt);
  K72Sdk_PmEndEnumPrinter(printers);
  return job == K72_JOB_NONE ? 1 : 0;
}
