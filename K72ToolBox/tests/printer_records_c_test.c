/* The records and the printer information as a C program uses them: open the printer through
 * the platform, read the status record with its defaults, change a field under the record's
 * rules, write it back, and read the level-2 information. Returns 1 when all holds. */
#include <string.h>

#include "K72Platform/K72Platform.h"
#include "K72TB.h"

int k72_records_from_c(const char *printer_name) {
  K72PrinterHandle *printer = K72Pf_OpenPrinter(printer_name, K72PF_PRINTER_ALL_ACCESS);
  K72PrinterStatus status;
  K72PrinterSettings settings;
  K72PrinterInfo2 *info;
  char name[K72TB_MAX_PRINTER_NAME + 1];
  int ok = 1;
  if (printer == NULL) return 0;
  memset(&status, 0, sizeof status);
  if (!K72Tb_RdPrinterStatus(printer, &status, sizeof status, 1, 0)) ok = 0;
  if (status.confirmedJobNumber != K72TB_JOB_NONE || strcmp(status.firmwareVersion, "V-.--") != 0)
    ok = 0;
  status.lastJobNumber = (uint8_t)((status.lastJobNumber + 1) % K72TB_JOB_NUMBERS);
  status.jobStatus[status.lastJobNumber] = 0x01;
  if (!K72Tb_RdPrinterStatus(printer, &status, sizeof status, 0, 1)) ok = 0;
  memset(&status, 0, sizeof status);
  if (!K72Tb_RdPrinterStatus(printer, &status, sizeof status, 1, 0)) ok = 0;
  if (status.lastJobNumber != 1 || status.jobStatus[1] != 0x01) ok = 0;
  if (!K72Tb_RdPrinterSettings(printer, &settings, sizeof settings, 1, 0)) ok = 0;
  if (settings.printSpeed != 97 || settings.startFeedDistance != -10) ok = 0;

  info = (K72PrinterInfo2 *)K72Tb_PrtCreatePrinterInfo2(printer, 2);
  if (info == NULL || strcmp(info->printerName, printer_name) != 0 ||
      strcmp(info->portName, "K72-USB001") != 0)
    ok = 0;
  K72Tb_PrtDestroyPrinterInfo(info);

  /* Consumes the handle on success. */
  if (K72Tb_PrtGetPrinterNameFromHandle(printer, name) != (int32_t)strlen(printer_name) + 1) {
    K72Pf_ClosePrinter(printer);
    return 0;
  }
  if (strcmp(name, printer_name) != 0) ok = 0;
  if (K72Pf_ClosePrinter(printer) != 0 || K72Pf_GetLastError() != 6) ok = 0;
  return ok;
}
