/* K72VS.h - the K-72 vendor-setup library (libK72VS.so).
 *
 * The printer installer calls K72Vs_VendorSetup once after it has installed a K-72 printer. It
 * gives every user a Start-menu folder "VOLKENROD\K-72" with shortcuts to the tools and to the
 * software development kit that the installation put below the Program Files folder:
 *
 *   void *library = dlopen(".../K72VS.dll", RTLD_NOW);
 *   void (*setup)(void *, void *, char *, int32_t) = dlsym(library, "K72Vs_VendorSetup");
 *   char commandLine[] = "";
 *   setup(NULL, NULL, commandLine, 1);
 *
 * On this system the shortcuts are desktop entries in the machine's all-users Programs folder
 * (K72_MACHINE). The header compiles as C and as C++.
 */
#ifndef K72VS_H
#define K72VS_H

#include <stdint.h>

#if defined(K72VS_BUILDING)
#define K72VS_API __attribute__((visibility("default")))
#else
#define K72VS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Creates (or replaces) the 18 Start-menu shortcuts of the K-72 tools and development kit. The
 * four arguments of the installer's call (window, module, command line, show command) are not
 * used and may be null. Reports nothing: a shortcut that cannot be made is skipped and the
 * others are still made; when the component services cannot start, none is made. */
K72VS_API void K72Vs_VendorSetup(void *window, void *instance, char *commandLine,
                                 int32_t showCommand);

#ifdef __cplusplus
}
#endif

#endif
