/* K72TB2.h - the progress-dialog library of the K-72 tools (libK72TB2.so).
 *
 * Runs a printer operation (a worker procedure) on a thread of its own while the caller's window
 * shows a modal progress dialog, converts between coded command text and bytes, and shows a file
 * dialog. Without a window (no QApplication, or a null owner) the same worker runs under a
 * terminal front end that draws the phases and a progress bar on standard error.
 *
 * A worker reports through the context it is given and ends by setting workerFinished:
 *
 *   static void MyWorker(DialogIoContext *io) {
 *     K72Tb2_DioSetDlgTitle(io, "K-72 - DOING IT ...");
 *     K72Tb2_DioSetDlgPhaseTxt(io, 0, "Do it");
 *     K72Tb2_DioSetDlgReturnVal(io, 2);
 *     K72Tb2_DioSetDlgPhaseActive(io, 0);
 *     ...                                         (work, K72Tb2_DioSetDlgPhaseProgress)
 *     K72Tb2_DioSetDlgPhaseDone(io, 0);
 *     K72Tb2_DioThreadIsCompleted(io);
 *     K72Tb2_DioSetDlgReturnVal(io, 1);
 *     while (!K72Tb2_DioIsStopRequested(io)) K72Tb2_DioSleep(50);
 *     K72Tb2_DioSetWorkerFinished(io);
 *   }
 *   int32_t result = K72Tb2_DioDoDialogIo(window, 0, MyWorker, "K-72 Receipt", &params, 0);
 *
 * Coded command text: hex bytes in square brackets ("[1B 40]"), text in double quotes, \n after
 * a text for a line feed, a bare printable character, and the other escape-command forms of the
 * toolbox (K72Tb_LcSetEscapeCmd in K72TB.h):
 *
 *   CommandHandle c = K72Tb2_CmdInitCoded("[1b 40] \"Hello\"\\n", 0);
 *   if (c == NULL) { K72Tb2_CmdGetLastError(&position, &why); ... }
 *   K72Tb2_CmdGetRaw(c, &bytes, &length);         (1B 40 48 65 6C 6C 6F 0A)
 *   K72Tb2_CmdExit(c);
 *
 * The header compiles as C and as C++. No function throws; failures are reported by results.
 */
#ifndef K72TB2_H
#define K72TB2_H

#include <stdint.h>

#if defined(K72TB2_BUILDING)
#define K72TB2_API __attribute__((visibility("default")))
#else
#define K72TB2_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- progress dialog (Dio) */

/* The number of phases a dialog shows (0 to 3). */
#define K72TB2_PHASE_COUNT 4

/* The library's own part of a context; opaque to callers. */
typedef struct K72Tb2DialogState K72Tb2DialogState;

/* The worker's context, made by K72Tb2_DioDoDialogIo and valid until the worker has set
 * workerFinished. Callers use only the first four fields, in this order. The two flags are
 * shared between threads: read and set them through K72Tb2_DioIsStopRequested and
 * K72Tb2_DioSetWorkerFinished. */
typedef struct DialogIoContext {
  const char *printerName;        /* the printer name given to K72Tb2_DioDoDialogIo ("" for null) */
  void *parameters;               /* the parameters pointer given there; may be null */
  volatile uint8_t stopRequested; /* non-zero once the dialog is cancelled or closing */
  volatile uint8_t workerFinished; /* set to 1 by the worker just before it returns */
  K72Tb2DialogState *state;        /* the library's own */
} DialogIoContext;

/* A worker procedure: runs on its own thread, takes the context as its only argument. */
typedef void (*K72Tb2Worker)(DialogIoContext *context);

/* Shows the progress dialog owned by owner (a QWidget *, or null for the terminal front end),
 * runs worker on a new thread, and returns when the dialog has closed and the worker's thread has
 * ended, with the last value given to K72Tb2_DioSetDlgReturnVal (0 when none was given): 1 means
 * success, anything else failure or cancel. reserved1 and reserved2 are 0. -1 when worker is null
 * or the thread cannot start.
 *
 * The window front end (a QApplication exists and owner is not null): a modal dialog with the
 * title, the four phases (text and state: waiting, active, done, failed), a progress bar or busy
 * indicator for the running phase, the status text and one button, "Cancel" while the worker runs
 * and "Close" once it has failed; the button and closing the window set stopRequested, and so
 * does completion (the worker shows its completed text before it reports completion); the dialog
 * closes once the worker has finished.
 * The terminal front end: one line per phase on standard error, with a live progress bar when
 * standard error is a terminal, the status texts and errors in full; Ctrl-C sets stopRequested
 * (a second Ctrl-C ends the program), and completion or failure set it too, so a command never
 * waits for a person. */
K72TB2_API int32_t K72Tb2_DioDoDialogIo(void *owner, uint32_t reserved1, K72Tb2Worker worker,
                                        const char *printerName, void *parameters,
                                        uint32_t reserved2);

/* Worker side. Every function may be called from the worker's thread; the window front end
 * applies the change on the window's thread. A null context or a phase outside 0..3 is ignored.
 * Texts are copied. */

/* The dialog's title. */
K72TB2_API void K72Tb2_DioSetDlgTitle(DialogIoContext *context, const char *text);
/* The text shown for a phase (its name, then its running and done texts). */
K72TB2_API void K72Tb2_DioSetDlgPhaseTxt(DialogIoContext *context, int32_t phase, const char *text);
/* Marks the phase as running; its progress starts at 0 and the busy indicator is off. */
K72TB2_API void K72Tb2_DioSetDlgPhaseActive(DialogIoContext *context, int32_t phase);
/* Marks the phase as done (its progress shows 100). */
K72TB2_API void K72Tb2_DioSetDlgPhaseDone(DialogIoContext *context, int32_t phase);
/* The phase's progress in per cent; values outside 0..100 are clamped. */
K72TB2_API void K72Tb2_DioSetDlgPhaseProgress(DialogIoContext *context, int32_t phase,
                                              int32_t percent);
/* on 1: the running phase shows a busy indicator instead of its figure; 0: the figure again. */
K72TB2_API void K72Tb2_DioSetDlgPhaseBusy(DialogIoContext *context, int32_t on);
/* The status text below the phases (may hold line breaks). */
K72TB2_API void K72Tb2_DioSetDlgStatusTxt(DialogIoContext *context, const char *text);
/* The value K72Tb2_DioDoDialogIo returns (1 success, else failure or cancel). */
K72TB2_API void K72Tb2_DioSetDlgReturnVal(DialogIoContext *context, int32_t value);
/* The operation failed: text ("ERROR\n" and one line) is shown, the running phase is marked
 * failed and the button reads "Close". The terminal front end sets stopRequested. */
K72TB2_API void K72Tb2_DioThreadHasError(DialogIoContext *context, const char *text);
/* The operation completed: both front ends set stopRequested, and the dialog closes once the
 * worker has finished. */
K72TB2_API void K72Tb2_DioThreadIsCompleted(DialogIoContext *context);

/* Non-zero once stopRequested is set (safe between threads); 1 for a null context. */
K72TB2_API int32_t K72Tb2_DioIsStopRequested(const DialogIoContext *context);
/* Sets workerFinished to 1 (safe between threads). The worker calls it last and then returns. */
K72TB2_API void K72Tb2_DioSetWorkerFinished(DialogIoContext *context);
/* Sleeps milliseconds on the calling thread (a worker's waits). */
K72TB2_API void K72Tb2_DioSleep(uint32_t milliseconds);

/* ---------------------------------------------------------------- coded commands (Cmd) */

/* Bytes and their coded text; released by K72Tb2_CmdExit. */
typedef struct K72Tb2Command *CommandHandle;

/* Parses coded command text with the toolbox's escape-command rules: hex pairs in brackets in
 * either case, "quoted text", \ escapes (\n \r \t \b \f, \x hex mode up to \a, any other character
 * as itself), blanks between pieces, // comments, bare printable characters. length is the text's
 * length, or 0 to take it up to its terminating zero. Null for a null text or a text with a fault
 * (an unclosed quote or bracket, a half hex byte, a character that is neither hex nor blank in
 * brackets, a lone backslash at the end, a character the printer text cannot hold); the fault
 * and its position are then kept for K72Tb2_CmdGetLastError. An empty text gives no bytes. */
K72TB2_API CommandHandle K72Tb2_CmdInitCoded(const char *text, uint32_t length);
/* A command from length raw bytes (bytes may be null when length is 0); null when out of memory. */
K72TB2_API CommandHandle K72Tb2_CmdInitRaw(const uint8_t *bytes, uint32_t length);
/* The command's bytes and their count; non-zero on success, 0 for a null argument. The bytes stay
 * valid until K72Tb2_CmdExit. */
K72TB2_API int32_t K72Tb2_CmdGetRaw(CommandHandle command, const uint8_t **bytes, uint32_t *length);
/* The command's coded text, zero-terminated: runs of printable characters as "quoted text", a line
 * feed right after such a text as \n, every other byte in hex groups ("[1B 40]", upper case,
 * blank-separated; the byte after 1B, 1C or 1D stays in its command's group), pieces separated by
 * one blank. Parsing the text gives the same bytes again,
 * for every byte string. Non-zero on success; valid until K72Tb2_CmdExit. */
K72TB2_API int32_t K72Tb2_CmdGetCodedStr(CommandHandle command, const char **text);
/* Releases the command; null is ignored. */
K72TB2_API void K72Tb2_CmdExit(CommandHandle command);
/* The last fault that K72Tb2_CmdInitCoded found on this thread: position is the offset of the
 * offending character in the text (from 0), why a short English reason ("unclosed quote"); either
 * pointer may be null. Returns 1 when the last K72Tb2_CmdInitCoded of the thread failed on a
 * fault, 0 when it succeeded or none ran (position 0, why ""). */
K72TB2_API int32_t K72Tb2_CmdGetLastError(uint32_t *position, const char **why);

/* ---------------------------------------------------------------- file dialog (Lfs) */

/* Shows the file dialog owned by ownerHandle (a QWidget *, may be null) with title and filter, a
 * list of description and pattern pairs, each zero-terminated, ended by an extra zero
 * ("K72 FIRMWARE (*.K72FW)\0*.K72FW\0All(*.*)\0*.*\0"). path (pathSize bytes, usually 260) holds
 * the initial name and receives the chosen one. save 1 asks for a file to write (an existing one
 * is confirmed first), 0 for an existing file to open. Non-zero when a file was chosen and its
 * name fits into path; 0 when cancelled, when no QApplication exists or for bad arguments. The
 * dialog is the Qt one (not the desktop's), so that it looks the same everywhere and tests can
 * drive it: its file name field is the QLineEdit named "fileNameEdit". */
K72TB2_API int32_t K72Tb2_LfsOpenFileName(void *ownerHandle, char *path, uint32_t pathSize,
                                          const char *title, const char *filter, int32_t save);

#ifdef __cplusplus
}
#endif

#endif /* K72TB2_H */
