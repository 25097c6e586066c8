/* K72SDK.h - the K-72 application interface library (libK72SDK.so).
 *
 * Find the K-72 printers of the machine, build a receipt from printer commands, open and close it
 * with the printer's stored settings, print it as one spooler job with a job number and wait
 * until the printer confirms it:
 *
 *   PrinterEnumHandle printers = K72Sdk_PmStartEnumPrinter();
 *   const char *name = printers ? K72Sdk_PmEnumPrinter(printers, 1) : NULL;
 *   DocumentHandle doc = name ? K72Sdk_DmStartDocument(name, "Receipt") : NULL;
 *   uint8_t job = K72_JOB_NONE;
 *   if (doc != NULL) {
 *     K72Sdk_DmAddDocumentInitialSettings(doc);
 *     K72Sdk_DcAddText(doc, "Hello");
 *     K72Sdk_DcAddLineFeed(doc, 1);
 *     K72Sdk_DmAddDocumentFinalSettings(doc);
 *     job = K72Sdk_DmPrintDocument(doc);
 *     K72Sdk_DmEndDocument(doc);
 *   }
 *   if (job == K72_JOB_NONE)
 *     printf("not printed: %s\n", K72Sdk_GpGetErrorText(K72Pf_GetLastError()));
 *   else if (K72Sdk_PmWaitJob(name, job, K72_JOB_CONFIRMED, 30000) != 1)
 *     printf("job %u: %s\n", job, K72Sdk_GpGetErrorText(K72Pf_GetLastError()));
 *   K72Sdk_PmEndEnumPrinter(printers);
 *
 * Failures are reported by results; where a function documents it, the calling thread's last
 * error tells the cause and is read with K72Pf_GetLastError() right after the failing call
 * (K72Sdk_GpGetErrorText puts it in words). Texts are 8-bit and zero-terminated. The header
 * compiles as C (C99 and later) and as C++.
 */
#ifndef K72SDK_H
#define K72SDK_H

#include <stdint.h>

#include "K72Platform/K72Platform.h" /* K72Pf_GetLastError */

#if defined(K72SDK_BUILDING)
#define K72SDK_API __attribute__((visibility("default")))
#else
#define K72SDK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Last-error codes the SDK sets (read with K72Pf_GetLastError()). */
#define K72_ERROR_CANTOPEN 1011u             /* printer missing, not a K-72 printer, unreadable */
#define K72_ERROR_NO_MEMORY 0x40000001u      /* direct I/O: an allocation failed */
#define K72_ERROR_INVALID_HANDLE 0x40000003u /* direct I/O: bad printer, connection or buffer */
#define K72_ERROR_TIMEOUT 0x40000005u     /* direct I/O: the port monitor did not answer in time */
#define K72_ERROR_READ 0x40000006u        /* direct I/O: a read request failed */
#define K72_ERROR_WRITE 0x40000007u       /* direct I/O: a write request failed */
#define K72_ERROR_JOB_FAILED 0x40000008u  /* K72Sdk_PmWaitJob: the job ended without the bits */
#define K72_ERROR_JOB_TIMEOUT 0x40000009u /* K72Sdk_PmWaitJob: the time ran out first */
/* Platform codes the SDK and the toolbox set as well. */
#define K72_ERROR_FILE_NOT_FOUND 2u     /* upload start: the file does not exist */
#define K72_ERROR_NOT_ENOUGH_MEMORY 8u  /* upload start: out of memory */
#define K72_ERROR_BAD_FORMAT 11u        /* upload start: the file's contents are not of its kind */
#define K72_ERROR_INVALID_ACCESS 12u    /* upload start: the file cannot be read */
#define K72_ERROR_INVALID_PARAMETER 87u /* an argument is out of its range */
#define K72_ERROR_INVALID_PRINTER_NAME 1801u /* no printer of that name */

/* A job number that stands for none (or for a failed print). */
#define K72_JOB_NONE 255u

/* Characters of a properties text, its NUL included (K72Sdk_PmGetProperties). */
#define K72_PROPERTIES_SIZE 1749

/* Job status bits of a job number (K72Sdk_PmGetJobStatus). */
#define K72_JOB_SPOOLING 0x01u
#define K72_JOB_SPOOLED 0x02u
#define K72_JOB_PRINTING 0x04u
#define K72_JOB_PRINTED 0x08u
#define K72_JOB_CONFIRMED 0x10u

/* Bits of the status word (K72Sdk_PmGetPrinterStatus): byte 0 in the low byte. */
#define K72_STATUS_FATAL_ERROR 0x00000001u         /* byte 0 bit 0 */
#define K72_STATUS_PRESENTING 0x00000002u          /* a ticket waits in the presenter */
#define K72_STATUS_TEMPERATURE_ALERT 0x00000004u   /* print head too hot */
#define K72_STATUS_PRINTOUT_INCOMPLETE 0x00000008u /* a printing command was lost */
#define K72_STATUS_PAPER_JAM 0x00000010u
#define K72_STATUS_PAPER_LOW 0x00000020u
#define K72_STATUS_PAPER_OUT 0x00000040u
#define K72_STATUS_POWER_ON 0x00000080u     /* clear: off, or the printer is not connected */
#define K72_STATUS_TICKETS_MASK 0x00001F00u /* tickets cut, modulo 32 (byte 1 bits 0-4) */
#define K72_STATUS_BUSY 0x00004000u         /* print work waiting */
#define K72_STATUS_COVER_OPEN 0x00008000u
#define K72_STATUS_TEMPERATURE_MASK 0x007F0000u /* byte 2: head temperature, 7-bit signed */
#define K72_STATUS_UPLOAD_OPEN 0x01000000u      /* byte 3 bit 0: an upload is in progress */
#define K72_STATUS_UPLOAD_REFUSED 0x02000000u   /* a step of the last upload was refused */
#define K72_STATUS_WRITE_PROTECTED 0x04000000u  /* flash write protection is on */
#define K72_STATUS_FIRMWARE_WAITING 0x08000000u /* verified firmware waits for the upload end */
/* The faults that stop printing: with any of them, or without K72_STATUS_POWER_ON, a job is
 * not confirmed. */
#define K72_STATUS_FAULTS                                                           \
  (K72_STATUS_FATAL_ERROR | K72_STATUS_PRINTOUT_INCOMPLETE | K72_STATUS_PAPER_JAM | \
   K72_STATUS_PAPER_OUT | K72_STATUS_COVER_OPEN)

/* Bar-code types (K72Sdk_DcAddBarCodePrint). */
#define K72_BARCODE_UPC_A 0x41u
#define K72_BARCODE_UPC_E 0x42u
#define K72_BARCODE_EAN13 0x43u
#define K72_BARCODE_EAN8 0x44u
#define K72_BARCODE_CODE39 0x45u
#define K72_BARCODE_ITF 0x46u /* Interleaved 2 of 5 */
#define K72_BARCODE_CODABAR 0x47u
#define K72_BARCODE_CODE93 0x48u
#define K72_BARCODE_CODE128 0x49u

/* Print modes (K72Sdk_DcAddPrintMode): character cell sizes in dots. */
#define K72_PRINT_MODE_8X16 0x00u
#define K72_PRINT_MODE_12X24 0x01u
#define K72_PRINT_MODE_16X16 0x02u
#define K72_PRINT_MODE_24X24 0x03u
#define K72_PRINT_MODE_16X32 0x30u
#define K72_PRINT_MODE_24X48 0x31u
#define K72_PRINT_MODE_32X32 0x32u
#define K72_PRINT_MODE_48X48 0x33u

/* Cuts: the fullCut argument of K72Sdk_DcAddCutterCommand, and the cutter mode a printer's
 * stored settings open every document with. */
#define K72_CUT_PARTIAL 0
#define K72_CUT_FULL 1
#define K72_CUTTER_MODE_NONE 0u
#define K72_CUTTER_MODE_PARTIAL 1u
#define K72_CUTTER_MODE_FULL 2u

/* A print document: the printer, the document name and the data appended so far. */
typedef struct K72Document *DocumentHandle;
/* A snapshot of the machine's K-72 printers with a walk position. */
typedef struct K72PrinterEnum *PrinterEnumHandle;

/* ---------------------------------------------------------------- printers (Pm) */

/* The driver name that makes a printer a K-72 printer: "VOLKENROD K-72 THERMAL PRINTER". */
K72SDK_API const char *K72Sdk_PmGetDriverName(void);
/* Snapshot of the K-72 printers; null when there is none or the spooler cannot be asked. */
K72SDK_API PrinterEnumHandle K72Sdk_PmStartEnumPrinter(void);
/* The next K-72 printer's name, or null at the end. Pass restart = 1 on the first call (it starts
 * over at the first printer); 0 moves on. Names stay valid until K72Sdk_PmEndEnumPrinter. */
K72SDK_API const char *K72Sdk_PmEnumPrinter(PrinterEnumHandle enumeration, int restart);
/* Frees the enumeration; null is ignored. */
K72SDK_API void K72Sdk_PmEndEnumPrinter(PrinterEnumHandle enumeration);

/* The status word the port monitor last stored (its four status bytes, byte 0 lowest), or 0 with
 * last error 1011 when the printer is not a K-72 printer or cannot be read. *age (when given)
 * receives the milliseconds since that update, 0xFFFFFFFF when the monitor never wrote one.
 * Marks the status as read. */
K72SDK_API uint32_t K72Sdk_PmGetPrinterStatus(const char *printerName, uint32_t *age);
/* The job status bits (K72_JOB_...) of jobNumber 0..30; 0 for another number or on failure. */
K72SDK_API uint32_t K72Sdk_PmGetJobStatus(const char *printerName, uint8_t jobNumber);
/* The number of the last job the printer confirmed; 255 for none or on failure. */
K72SDK_API uint8_t K72Sdk_PmGetJobNrConfirmed(const char *printerName);
/* Waits until job number jobNumber (0..30) has every bit of bits (K72_JOB_...), or has failed,
 * or timeoutMs passed; the caller does not poll. Returns 1 when the job has the bits; 0 with last
 * error K72_ERROR_JOB_TIMEOUT when the time ran out; -1 with K72_ERROR_JOB_FAILED when the job
 * can no longer get them: it left the printer's queue without them (the printer did not confirm
 * it, it was cancelled or purged) or its number was never handed out; -2 with
 * K72_ERROR_INVALID_PARAMETER (null name, jobNumber above 30, bits 0 or other than K72_JOB_...)
 * or K72_ERROR_CANTOPEN (not a K-72 printer). timeoutMs 0 looks once. */
K72SDK_API int K72Sdk_PmWaitJob(const char *printerName, uint8_t jobNumber, uint32_t bits,
                                uint32_t timeoutMs);
/* The length of the printer's firmware version text; copies what fits in size bytes (with its
 * NUL) to text when given. 0 on failure. */
K72SDK_API int K72Sdk_PmGetFwVersion(const char *printerName, char *text, int32_t size);
/* 1 when the printer's queue is empty; 0 when it holds jobs or on any failure. */
K72SDK_API int K72Sdk_PmIsSpoolerEmpty(const char *printerName);
/* The number of jobs in the printer's queue; -1 on failure. */
K72SDK_API int K72Sdk_PmGetSpoolerJobCount(const char *printerName);
/* Deletes every job of the printer's queue; 1 when the spooler accepted it, else 0. */
K72SDK_API int K72Sdk_PmClearSpooler(const char *printerName);
/* The printer's stored settings as a 1749-character text (hex digits, CRC, NUL). Returns 1749
 * (also when text is null), -1 for a size other than 1749, -2 for a printer that is not a K-72
 * printer or does not open, -3 when the settings cannot be read. */
K72SDK_API int K72Sdk_PmGetProperties(const char *printerName, char *text, int32_t size);
/* Stores a text of K72Sdk_PmGetProperties as the printer's settings. Returns 0, or -1 (null text,
 * size not 1749), -2 (a character that is not 0-9 or A-F), -3 (no NUL at the end), -4 (CRC
 * mismatch), -5 (not a K-72 printer, does not open), -6 (the settings cannot be stored). */
K72SDK_API int K72Sdk_PmSetProperties(const char *printerName, const char *text, int32_t size);

/* ---------------------------------------------------------------- general (Gp) */

/* Splits a status word as K72Tb_LcGetStatusInfo does (outputs may be null); 1. */
K72SDK_API int K72Sdk_GpExpandStatus(uint32_t status, uint32_t *wholeStatus, int32_t *byte2Value,
                                     uint32_t *byte1Bits, uint8_t *byte3);
/* The burn-time estimate of K72Tb_LcGetEstBurnTime. */
K72SDK_API int K72Sdk_GpCalcEstBurnTime(int32_t extended, int32_t a, int32_t b);
/* The driver's version text such as "R1 V1.08" (a beta adds its letter and " (BETA)"), cut to
 * size bytes; 1, or 0 (text untouched) when the driver file has no version. */
K72SDK_API int K72Sdk_GpGetVersion(char *text, int32_t size);
/* An English text for a last-error code of the suite (K72_ERROR_... and the platform codes the
 * SDK, the toolbox and the platform layer set), such as "the port monitor did not answer in
 * time"; "no error" for 0 and "unknown error code" for a code the suite never sets. Never null;
 * the text is static. */
K72SDK_API const char *K72Sdk_GpGetErrorText(uint32_t code);

/* ---------------------------------------------------------------- documents (Dm) */

/* Starts a document for a K-72 printer; documentName null gives "K72-SDK-DOCUMENT". Null when
 * the printer is not a K-72 printer (last error 1011) or memory runs out. */
K72SDK_API DocumentHandle K72Sdk_DmStartDocument(const char *printerName, const char *documentName);
/* Appends length bytes (never split across chunks); 1 on success, 0 for null data, length 0 or no
 * memory (the document is then unchanged). */
K72SDK_API int K72Sdk_DmAddDocumentData(DocumentHandle document, const uint8_t *data,
                                        uint32_t length);
/* The index-th data chunk and its length in *length; null past the last chunk (then *length is 0)
 * or for an empty document, a null length or a negative index (then *length is untouched). */
K72SDK_API const uint8_t *K72Sdk_DmGetDocumentData(DocumentHandle document, uint32_t *length,
                                                   int32_t index);
/* Frees the document and all its data; null is ignored. */
K72SDK_API void K72Sdk_DmEndDocument(DocumentHandle document);
/* Appends the opening commands of the printer's stored settings; 0 only when the printer does not
 * open. */
K72SDK_API int K72Sdk_DmAddDocumentInitialSettings(DocumentHandle document);
/* Appends the closing commands of the printer's stored settings; 0 only when the printer does not
 * open. */
K72SDK_API int K72Sdk_DmAddDocumentFinalSettings(DocumentHandle document);
/* Prints the document as one RAW job named "<document name> [NN]"; returns the job number NN
 * (0..30) or 255. */
K72SDK_API uint8_t K72Sdk_DmPrintDocument(DocumentHandle document);
/* Prints the document as one RAW job named after the document, without a job number; 1 or 0. */
K72SDK_API int K72Sdk_DmPrintDocument2(DocumentHandle document);

/* ---------------------------------------------------------------- direct I/O (Pio)
 * A direct connection to a K-72 printer through its port monitor (the pipe "K72PM-PORT-" + the
 * printer's port name): bytes written go to the printer as they are, bytes read are those the
 * printer sent. The monitor serves one connection per port at a time and holds print jobs back
 * while one is open; an open waits (retrying every 10 ms) until the connection before it closes
 * or its time-out runs out. A connection belongs to one thread at a time.
 *
 *   static const uint8_t request[] = {0x1D, 0x61, 0x16};   // status request
 *   uint8_t status[4];
 *   PrinterConnection c = K72Sdk_PioPrinterOpen("K-72 Receipt", 5000);
 *   if (c != NULL && K72Sdk_PioPrinterReadClear(c) &&
 *       K72Sdk_PioPrinterWrite(c, request, 3, 1000) == 3 &&
 *       K72Sdk_PioPrinterRead(c, status, 4, 1000) == 4)
 *     printf("cover %s\n", (status[1] & (K72_STATUS_COVER_OPEN >> 8)) ? "open" : "closed");
 *   K72Sdk_PioPrinterClose(c);
 *
 * Time-outs of 100 ms or less count as 100 ms, except that a read passes its own to the monitor.
 * On failure the last error is one of K72_ERROR_NO_MEMORY, K72_ERROR_INVALID_HANDLE,
 * K72_ERROR_TIMEOUT, K72_ERROR_READ or K72_ERROR_WRITE, as each function says; otherwise the
 * functions leave the last error as it was. */

/* An open direct connection to a printer. */
typedef struct K72PrinterConnection *PrinterConnection;

/* Opens a connection to a K-72 printer, trying for timeoutMs. Null with last error
 * K72_ERROR_INVALID_HANDLE (no name, not a K-72 printer: the pipe is not touched),
 * K72_ERROR_NO_MEMORY (also: the printer's port cannot be read) or K72_ERROR_TIMEOUT (the
 * monitor's pipe did not open, or the monitor did not acknowledge, in time). */
K72SDK_API PrinterConnection K72Sdk_PioPrinterOpen(const char *printerName, uint32_t timeoutMs);
/* Tells the monitor, closes the connection and frees it: 1, or 0 with K72_ERROR_INVALID_HANDLE
 * for a null, closed or unknown connection. */
K72SDK_API int K72Sdk_PioPrinterClose(PrinterConnection connection);
/* Sends length bytes to the printer and returns how many the monitor says the printer took
 * within timeoutMs (callers treat less than length as a failure); 0 for length 0 (nothing is
 * sent) or with K72_ERROR_WRITE when the bytes could not be sent or no answer came within
 * min(timeoutMs, 10000) ms; -1 with K72_ERROR_INVALID_HANDLE for a bad connection or null data. */
K72SDK_API int K72Sdk_PioPrinterWrite(PrinterConnection connection, const uint8_t *data,
                                      uint32_t length, uint32_t timeoutMs);
/* Reads up to size bytes the printer sent; the monitor answers once size bytes are there or
 * timeoutMs has passed. Returns the bytes stored; 0 for size 0 (nothing is sent) or when nothing
 * came (no error code); -1 with K72_ERROR_INVALID_HANDLE (bad connection, null buffer) or
 * K72_ERROR_READ (the request could not be sent). */
K72SDK_API int K72Sdk_PioPrinterRead(PrinterConnection connection, uint8_t *buffer, uint32_t size,
                                     uint32_t timeoutMs);
/* Discards what the printer sent and nobody read: 1 once the monitor acknowledged (within
 * 100 ms); 0 with K72_ERROR_READ, or K72_ERROR_INVALID_HANDLE for a bad connection. */
K72SDK_API int K72Sdk_PioPrinterReadClear(PrinterConnection connection);

/* ---------------------------------------------------------------- document commands (Dc)
 * Each appends the bytes of the toolbox encoder K72Tb_LcSet<Name> for the same arguments and
 * returns 1, or 0 when the document is null, the encoder refuses the arguments or memory runs
 * out (the document is then unchanged). */

/* 1B CD 00 71: end of the document. */
K72SDK_API int K72Sdk_DcAddEndOfDocument(DocumentHandle document);
/* 1B CD 00 70: end of the page. */
K72SDK_API int K72Sdk_DcAddEndOfPage(DocumentHandle document);
/* 1C 72 value. */
K72SDK_API int K72Sdk_DcAddParameter(DocumentHandle document, uint8_t value);
/* 1B 73 and the low byte of speed. */
K72SDK_API int K72Sdk_DcAddPrintSpeed(DocumentHandle document, uint32_t speed);
/* 1B CD 02 42 speed 1E. */
K72SDK_API int K72Sdk_DcAddPrintSpeedExtended(DocumentHandle document, uint8_t speed);
/* 1B 58 w w, w = 2 x excitation mod 256. */
K72SDK_API int K72Sdk_DcAddMotorExcitation(DocumentHandle document, uint8_t excitation);
/* 1D 45 q: quality when below 1, else 1. */
K72SDK_API int K72Sdk_DcAddPrintQuality(DocumentHandle document, int32_t quality);
/* 1C 45 correction. */
K72SDK_API int K72Sdk_DcAddImprEnergyCorrection(DocumentHandle document, uint8_t correction);
/* 1B 41 spacing. */
K72SDK_API int K72Sdk_DcAddLineSpacing(DocumentHandle document, uint8_t spacing);
/* 1B 43 length. */
K72SDK_API int K72Sdk_DcAddPageLength(DocumentHandle document, uint8_t length);
/* 1B 21 and the low byte of mode (0 08x16, 1 12x24, 2 16x16, 3 24x24). */
K72SDK_API int K72Sdk_DcAddPrintMode(DocumentHandle document, uint32_t mode);
/* 1B 33 pitch. */
K72SDK_API int K72Sdk_DcAddLinePitch(DocumentHandle document, uint8_t pitch);
/* 1B 32. */
K72SDK_API int K72Sdk_DcAddLinePitch16Inch(DocumentHandle document);
/* 1B 44, the positions up to the first 0 (255 and above as FF), 00. */
K72SDK_API int K72Sdk_DcAddHorizontalTabPos(DocumentHandle document, uint32_t p1, uint32_t p2,
                                            uint32_t p3, uint32_t p4, uint32_t p5, uint32_t p6,
                                            uint32_t p7, uint32_t p8, uint32_t p9, uint32_t p10);
/* 1B 1E. */
K72SDK_API int K72Sdk_DcAddEnableReversePrinting(DocumentHandle document);
/* 1B 1F. */
K72SDK_API int K72Sdk_DcAddDisableReversePrinting(DocumentHandle document);
/* 1B 1E when on, 1B 1F when off. */
K72SDK_API int K72Sdk_DcAddReversePrinting(DocumentHandle document, int32_t on);
/* 09 count times; 0 for a count of 0 or less. */
K72SDK_API int K72Sdk_DcAddHorizontalTab(DocumentHandle document, int32_t count);
/* 0A count times; 0 for a count of 0 or less. */
K72SDK_API int K72Sdk_DcAddLineFeed(DocumentHandle document, int32_t count);
/* 0C count times; 0 for a count of 0 or less. */
K72SDK_API int K72Sdk_DcAddFormFeed(DocumentHandle document, int32_t count);
/* 1B CD 01 80 reduction. */
K72SDK_API int K72Sdk_DcAddFeedReduction(DocumentHandle document, uint8_t reduction);
/* 1B CD 02 81 a b. */
K72SDK_API int K72Sdk_DcAddFeedLengths(DocumentHandle document, uint8_t a, uint8_t b);
/* 1B 40. */
K72SDK_API int K72Sdk_DcAddPrinterReset(DocumentHandle document);
/* 1B 4A distance. */
K72SDK_API int K72Sdk_DcAddForwardPaperFeed(DocumentHandle document, uint8_t distance);
/* 1B 4B distance. */
K72SDK_API int K72Sdk_DcAddBackwardPaperFeed(DocumentHandle document, uint8_t distance);
/* 1B 56 and the low bytes of a and b. */
K72SDK_API int K72Sdk_DcAddRotation(DocumentHandle document, uint32_t a, uint32_t b);
/* 1B 64 lines; 0 for 0 lines. */
K72SDK_API int K72Sdk_DcAddForwardLineFeed(DocumentHandle document, uint8_t lines);
/* 1B 65 lines; 0 for 0 lines. */
K72SDK_API int K72Sdk_DcAddBackwardLineFeed(DocumentHandle document, uint8_t lines);
/* 1B 7B 01 when on, 1B 7B 00 when off. */
K72SDK_API int K72Sdk_DcAddUpsideDownPrinting(DocumentHandle document, int32_t on);
/* 1C 39 and the low byte of value. */
K72SDK_API int K72Sdk_DcAddDetectionFunction(DocumentHandle document, uint32_t value);
/* 1D 65 a b. */
K72SDK_API int K72Sdk_DcAddBarCodeWidth(DocumentHandle document, uint8_t a, uint8_t b);
/* 1D 68 height. */
K72SDK_API int K72Sdk_DcAddBarCodeHeight(DocumentHandle document, uint8_t height);
/* 1D 77 magnification. */
K72SDK_API int K72Sdk_DcAddBarCodeWidthMagnification(DocumentHandle document,
                                                     uint8_t magnification);
/* The text and its zero byte; 0 for a null text. */
K72SDK_API int K72Sdk_DcAddText(DocumentHandle document, const char *text);
/* 1B CD 38 08 and (bitCount + 7) / 8 bytes of bits; at least 448 bits. */
K72SDK_API int K72Sdk_DcAddGraphicsLine(DocumentHandle document, const uint8_t *bits,
                                        int32_t bitCount);
/* 1B CD 00 FF: the printer prints its information page. */
K72SDK_API int K72Sdk_DcAddPrintInfo(DocumentHandle document);
/* 1B CD 00 F9. */
K72SDK_API int K72Sdk_DcAddSoftReset(DocumentHandle document);
/* 1B CD 01 82 and the low byte of value. */
K72SDK_API int K72Sdk_DcAddPrintInfoEnabled(DocumentHandle document, uint32_t value);
/* 1B CD 00 F7. */
K72SDK_API int K72Sdk_DcAddReset(DocumentHandle document);
/* 1D 6B type length data; with check, data of types 41..49 must pass its symbology's rules. */
K72SDK_API int K72Sdk_DcAddBarCodePrint(DocumentHandle document, uint32_t type, uint8_t length,
                                        const uint8_t *data, int32_t check);
/* 1D 61 and the low byte of request. */
K72SDK_API int K72Sdk_DcAddStatusRequest(DocumentHandle document, uint32_t request);
/* 1B 25 01 when on, 1B 25 00 when off. */
K72SDK_API int K72Sdk_DcAddExtRegCharSet(DocumentHandle document, int32_t on);
/* Defines registered characters first..last of font from glyphs (16 or 48 bytes each). */
K72SDK_API int K72Sdk_DcAddExtRegCharDef(DocumentHandle document, uint32_t font, uint8_t first,
                                         uint8_t last, const uint8_t *glyphs);
/* Deletes registered characters first..last of font. */
K72SDK_API int K72Sdk_DcAddExtRegCharDel(DocumentHandle document, uint32_t font, uint8_t first,
                                         uint8_t last);
/* Clears the registered characters of font. */
K72SDK_API int K72Sdk_DcAddExtRegCharClr(DocumentHandle document, uint32_t font);
/* Defines registered image number of size1 x size2 bytes. */
K72SDK_API int K72Sdk_DcAddRegImgDef(DocumentHandle document, uint8_t number, uint8_t size1,
                                     uint32_t size2, const uint8_t *image);
/* 1D 26 00 00 00 00 (value has no effect). */
K72SDK_API int K72Sdk_DcAddRegImgClr(DocumentHandle document, uint8_t value);
/* 1D 27 a and the low byte of b. */
K72SDK_API int K72Sdk_DcAddRegImgPrint(DocumentHandle document, uint8_t a, uint32_t b);
/* 1D 4C and the low ten bits of margin, low byte first. */
K72SDK_API int K72Sdk_DcAddLeftMargin(DocumentHandle document, uint32_t margin);
/* 1D 3C. */
K72SDK_API int K72Sdk_DcAddMarkDetectionExecution(DocumentHandle document);
/* 1B CD 02 88 and the two sizes in printer units. */
K72SDK_API int K72Sdk_DcAddBlackMarkSize(DocumentHandle document, uint32_t a, uint32_t b);
/* The bytes of a command text ([hex], "text", \ escapes); 0 for a null or empty text. */
K72SDK_API int K72Sdk_DcAddEscapeCmd(DocumentHandle document, const char *text);
/* 1B CD 02 E1 00 and the low four bits of selection. */
K72SDK_API int K72Sdk_DcAddWideCharset(DocumentHandle document, uint32_t selection);
/* 1B CD 02 E0 00 factor (at most 100). */
K72SDK_API int K72Sdk_DcAddDHisPreBurnFac(DocumentHandle document, uint8_t factor);
/* 1B CD 11 E2 00 and the eleven corrections limited to -125..125. */
K72SDK_API int K72Sdk_DcAddBurnTimeCorr(DocumentHandle document, int8_t v1, int8_t v2, int8_t v3,
                                        int8_t v4, int8_t v5, int8_t v6, int8_t v7, int8_t v8,
                                        int8_t v9, int8_t v10, int8_t v11);
/* 1B CD 02 E6 00 factor (at most 2). */
K72SDK_API int K72Sdk_DcAddMultiStrobeFac(DocumentHandle document, uint8_t factor);
/* 1B CD 01 E7 ((position & 3) << 1 | on). */
K72SDK_API int K72Sdk_DcAddBarCodeSubTitle(DocumentHandle document, int32_t on, uint8_t position);
/* 1B CD 01 EA 'E' when protect, 'D' otherwise. */
K72SDK_API int K72Sdk_DcAddFlashWriteProtect(DocumentHandle document, int32_t protect);
/* 1B CD 04 E8: a full cut when fullCut, else a partial cut. */
K72SDK_API int K72Sdk_DcAddCutterCommand(DocumentHandle document, int32_t fullCut,
                                         int32_t secondFlag, uint16_t value);
/* 1B CD 05 E9 command and value, highest byte first. */
K72SDK_API int K72Sdk_DcAddHostControlCommand(DocumentHandle document, uint8_t command,
                                              uint32_t value);

/* ---------------------------------------------------------------- printouts (Ps)
 * Ready-made self-test pages, each printed as one RAW spooler job (no job number). Each returns
 * 1 once the whole job is with the spooler; 0 when the printer is not a K-72 printer (last error
 * 1011 when it cannot be opened or read), an argument is out of range, or the spooler did not
 * take the job (nothing is left queued then). */

/* The firmware version page (job "K72-FIRMWARE-VERSION"): titles and the printer's own
 * information block. */
K72SDK_API int K72Sdk_PsPrintoutFirmwareVersion(const char *printerName);
/* The printer information page (job "K72-PRINTER-INFO"). */
K72SDK_API int K72Sdk_PsPrintoutPrinterInfo(const char *printerName);
/* Feeds the paper by amount feed units (job "K72-PAPER-FEED"): forward when positive, backward
 * when negative; 0 prints nothing and returns 0. */
K72SDK_API int K72Sdk_PsPrintoutPaperfeed(const char *printerName, int32_t amount);
/* Every code 0..255 of the primary (secondary 0) or secondary (secondary 1) 8-bit character set
 * in the eight font sizes, one line per code (job "K72-CHARACTER-SET"); other values of secondary
 * return 0. */
K72SDK_API int K72Sdk_PsPrintoutCharset(const char *printerName, int secondary);
/* The wide character set charset 1..4 (standard 24x24, GB2312 24x24, standard 20x20, KS5601
 * 20x20; job "K72-WIDE-CHARACTER-SET"): as a table of characters enlarged scale times (limited
 * to 1..4), or, when index is non-zero, one code per line in four sizes (scale is ignored).
 * Another charset returns 0. */
K72SDK_API int K72Sdk_PsPrintoutWideCharset(const char *printerName, int charset, int index,
                                            int scale);

#ifdef __cplusplus
}
#endif

#endif /* K72SDK_H */
