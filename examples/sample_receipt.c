/* sample_receipt.c - builds a receipt with the toolbox encoders and shows its bytes.
 *
 * Every encoder writes into the rest of one buffer and returns the bytes it wrote, so a receipt
 * is a chain of calls that add to an offset. A result of 0 means the command did not fit (or an
 * argument was refused) and nothing was written.
 *
 *   ./sample_receipt            hex dump of the receipt
 *   ./sample_receipt --raw      the receipt's bytes on standard output, to send to a printer
 */
#include <stdio.h>
#include <string.h>

#include "K72TB.h"

/* Adds one encoder's result to the offset; stops the program when a command did not fit. */
#define ADD(call)                                                      \
  do {                                                                 \
    uint32_t written_ = (call);                                        \
    if (written_ == 0) {                                               \
      fprintf(stderr, "sample_receipt: command refused: %s\n", #call); \
      return 1;                                                        \
    }                                                                  \
    used += written_;                                                  \
  } while (0)

int main(int argc, char **argv) {
  static const uint8_t ean13[] = "400638133393";
  uint8_t receipt[1000];
  uint32_t used = 0;
  int raw = argc > 1 && strcmp(argv[1], "--raw") == 0;

  ADD(K72Tb_LcSetPrinterReset(receipt + used, sizeof receipt - used));
  ADD(K72Tb_LcSetPrintMode(receipt + used, sizeof receipt - used, 3)); /* 24x24 */
  ADD(K72Tb_LcSetText(receipt + used, sizeof receipt - used, "  CAFE K-72"));
  ADD(K72Tb_LcSetLineFeed(receipt + used, sizeof receipt - used, 2));
  ADD(K72Tb_LcSetPrintMode(receipt + used, sizeof receipt - used, 0)); /* 08x16 */
  ADD(K72Tb_LcSetHorizontalTabPos(receipt + used, sizeof receipt - used, 24, 40, 0));
  ADD(K72Tb_LcSetText(receipt + used, sizeof receipt - used, "Espresso\t1\t2.40"));
  ADD(K72Tb_LcSetLineFeed(receipt + used, sizeof receipt - used, 1));
  ADD(K72Tb_LcSetText(receipt + used, sizeof receipt - used, "Croissant\t2\t3.80"));
  ADD(K72Tb_LcSetLineFeed(receipt + used, sizeof receipt - used, 1));
  ADD(K72Tb_LcSetEnableReversePrinting(receipt + used, sizeof receipt - used));
  ADD(K72Tb_LcSetText(receipt + used, sizeof receipt - used, "TOTAL\t\t6.20"));
  ADD(K72Tb_LcSetDisableReversePrinting(receipt + used, sizeof receipt - used));
  ADD(K72Tb_LcSetLineFeed(receipt + used, sizeof receipt - used, 2));
  ADD(K72Tb_LcSetBarCodeHeight(receipt + used, sizeof receipt - used, 60));
  ADD(K72Tb_LcSetBarCodeSubTitle(receipt + used, sizeof receipt - used, 1, 2));
  ADD(K72Tb_LcSetBarCodePrint(receipt + used, sizeof receipt - used, 'C', 12, ean13, 1));
  ADD(K72Tb_LcSetEscapeCmd(receipt + used, sizeof receipt - used,
                           "\"Thank you!\" \\n // greeting"));
  ADD(K72Tb_LcSetForwardLineFeed(receipt + used, sizeof receipt - used, 4));
  ADD(K72Tb_LcSetCutterCommand(receipt + used, sizeof receipt - used, 1, 1, 0));

  if (raw) {
    fwrite(receipt, 1, used, stdout);
    return 0;
  }
  printf("sample receipt: %u bytes\n", (unsigned)used);
  for (uint32_t line = 0; line < used; line += 16) {
    char hex[16 * 3 + 1];
    uint32_t count = used - line < 16 ? used - line : 16;
    K72Tb_LsData2Hex(hex, sizeof hex, receipt + line, (int32_t)count, NULL, " ");
    printf("%04X  %-48s ", (unsigned)line, hex);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t c = receipt[line + i];
      putchar(c >= 0x20 && c < 0x7F ? c : '.');
    }
    putchar('\n');
  }
  return 0;
}
