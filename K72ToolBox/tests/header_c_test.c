/* Encodes a few commands from C: the public header must compile as C11 and its functions must be
 * callable with C's own argument conventions (the variadic tab positions above all). */
#include <string.h>

#include "K72TB.h"

int k72_header_c_smoke(void) {
  static const uint8_t expected[] = {0x1B, 0x40,                         /* printer reset */
                                     0x1B, 0x44, 0x08, 0x10, 0xFF, 0x00, /* tab positions */
                                     0x41, 0x42, 0x00,                   /* text */
                                     0x0A, 0x0A,                         /* line feeds */
                                     0x1B, 0xCD, 0x04, 0xE8, 0x00, 0x01, 0x01, 0xFF}; /* cut */
  uint8_t buffer[64];
  uint32_t used = 0;
  memset(buffer, 0xA5, sizeof buffer);
  if (K72Tb_LcSetHorizontalTabPos(NULL, 0, 8, 16, 300, 0) != 6) return 0;
  used += K72Tb_LcSetPrinterReset(buffer + used, sizeof buffer - used);
  used += K72Tb_LcSetHorizontalTabPos(buffer + used, sizeof buffer - used, 8, 16, 300, 0);
  used += K72Tb_LcSetText(buffer + used, sizeof buffer - used, "AB");
  used += K72Tb_LcSetLineFeed(buffer + used, sizeof buffer - used, 2);
  used += K72Tb_LcSetCutterCommand(buffer + used, sizeof buffer - used, 1, 0, 0x01FF);
  if (used != sizeof expected || memcmp(buffer, expected, sizeof expected) != 0) return 0;
  if (buffer[used] != 0xA5) return 0;
  /* A refused call from C: a buffer one byte short. */
  if (K72Tb_LcSetEndOfDocument(buffer, 3) != 0 || buffer[0] != 0x1B) return 0;
  return 1;
}
