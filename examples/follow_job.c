/* follow_job.c - prints a receipt and follows its job until the printer confirms it.
 *
 * The job number that K72Sdk_DmPrintDocument returns names the job in the printer's status
 * record: the SDK sets "spooling" and "spooled", the port monitor adds "printing", "printed" and,
 * when the printer answers the status request after the job, "confirmed".
 *
 *   ./follow_job PRINTER [TIMEOUT_MS]     (default 15000 ms)
 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "K72SDK.h"
#include "K72TB.h"

static void PrintBits(uint32_t bits) {
  static const char *const names[] = {"spooling", "spooled", "printing", "printed", "confirmed"};
  const char *separator = "";
  for (int bit = 0; bit < 5; ++bit) {
    if (bits & (1u << bit)) {
      printf("%s%s", separator, names[bit]);
      separator = ", ";
    }
  }
  if (*separator == '\0') printf("no bits");
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: follow_job PRINTER [TIMEOUT_MS]\n");
    return 2;
  }
  const char *printer = argv[1];
  uint32_t timeout = argc > 2 ? (uint32_t)strtoul(argv[2], NULL, 10) : 15000u;

  DocumentHandle receipt = K72Sdk_DmStartDocument(printer, "Followed receipt");
  if (receipt == NULL) {
    fprintf(stderr, "follow_job: '%s' is not a K-72 printer (error %u)\n", printer,
            (unsigned)K72Pf_GetLastError());
    return 1;
  }
  K72Sdk_DmAddDocumentInitialSettings(receipt);
  K72Sdk_DcAddText(receipt, "Followed receipt");
  K72Sdk_DcAddLineFeed(receipt, 2);
  K72Sdk_DcAddCutterCommand(receipt, 0, 1, 0);
  K72Sdk_DmAddDocumentFinalSettings(receipt);
  uint8_t job = K72Sdk_DmPrintDocument(receipt);
  K72Sdk_DmEndDocument(receipt);
  if (job == K72_JOB_NONE) {
    fprintf(stderr, "follow_job: printing on '%s' failed\n", printer);
    return 1;
  }
  printf("job %02u spooled on '%s'\n", (unsigned)job, printer);

  uint32_t start = K72Tb_LtTimGetStampMs();
  uint32_t last = 0xFFFFFFFFu;
  for (;;) {
    uint32_t bits = K72Sdk_PmGetJobStatus(printer, job);
    if (bits != last) {
      printf("%6u ms  job %02u: ", (unsigned)K72Tb_LtTimGetAgeMs(start), (unsigned)job);
      PrintBits(bits);
      printf("\n");
      fflush(stdout);
      last = bits;
    }
    if (bits & K72_JOB_CONFIRMED) {
      printf("the printer confirmed job %02u (last confirmed: %02u)\n", (unsigned)job,
             (unsigned)K72Sdk_PmGetJobNrConfirmed(printer));
      return 0;
    }
    if (K72Tb_LtTimIsTimeOutMs(start, timeout)) {
      printf("no confirmation within %u ms: is the port monitor running and the printer on?\n",
             (unsigned)timeout);
      return 3;
    }
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
}
