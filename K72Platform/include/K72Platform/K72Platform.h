/* K72Platform.h - the platform layer's flat C exports.
 *
 * Applications read the thread's last-error value here after an SDK call fails:
 *
 *   if (!K72Sdk_DmPrintDocument(doc)) printf("error %u\n", K72Pf_GetLastError());
 *
 * Everything else of the platform layer is a C++ API (namespace k72::platform) used by the
 * suite's own libraries and programs.
 */
#ifndef K72PLATFORM_K72PLATFORM_H
#define K72PLATFORM_K72PLATFORM_H

#include <stdint.h>

#if defined(K72PLATFORM_BUILDING)
#define K72PF_API __attribute__((visibility("default")))
#else
#define K72PF_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The calling thread's last-error value (0 when nothing failed since it was last set). */
K72PF_API uint32_t K72Pf_GetLastError(void);
/* Sets the calling thread's last-error value. */
K72PF_API void K72Pf_SetLastError(uint32_t code);

/* An open printer of the machine's spooler (K72_MACHINE), for the K72Tb_Prt and K72Tb_Rd calls. */
#ifndef K72_PRINTER_HANDLE_DEFINED
#define K72_PRINTER_HANDLE_DEFINED
typedef struct K72PrinterHandle K72PrinterHandle;
#endif
/* Access rights: 0x8 print and read, 0x4 administer (printer data), 0xF000C everything. */
#define K72PF_PRINTER_ALL_ACCESS 0x000F000Cu
/* Opens the printer called name; null (and the last error, 1801 for an unknown name) on failure. */
K72PF_API K72PrinterHandle *K72Pf_OpenPrinter(const char *name, uint32_t access);
/* Closes a printer; 0 (last error 6) for a null, closed or unknown handle, else 1. */
K72PF_API int32_t K72Pf_ClosePrinter(K72PrinterHandle *printer);

#ifdef __cplusplus
}
#endif

#endif
