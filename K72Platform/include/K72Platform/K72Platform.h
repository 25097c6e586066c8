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

#ifdef __cplusplus
}
#endif

#endif
