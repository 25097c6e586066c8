/* K72TB.h - the K-72 toolbox library (libK72TB.so).
 *
 * Encodes every K-72 printer command into bytes, decodes the printer's status, and supplies
 * memory, string, timer, version and message services to the rest of the suite.
 *
 * Every K72Tb_LcSet... encoder takes the caller's buffer and its size first. With a null buffer
 * it returns the bytes the command needs; with too small a buffer or a rejected argument it
 * returns 0 and writes nothing; otherwise it writes the command and returns the bytes written.
 * Commands are usually chained into one buffer:
 *
 *   uint8_t buf[500];
 *   uint32_t used = 0;
 *   used += K72Tb_LcSetPrinterReset(buf + used, sizeof buf - used);
 *   used += K72Tb_LcSetText(buf + used, sizeof buf - used, "Hello");
 *   used += K72Tb_LcSetLineFeed(buf + used, sizeof buf - used, 2);
 *
 * Blocks that the toolbox hands out for the caller to free are released with K72Tb_LmMemFree.
 * The header compiles as C and as C++.
 */
#ifndef K72TB_H
#define K72TB_H

#include <stddef.h>
#include <stdint.h>

#if defined(K72TB_BUILDING)
#define K72TB_API __attribute__((visibility("default")))
#else
#define K72TB_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A 16-bit UTF-16 code unit of the wide texts. */
typedef uint16_t K72WChar;

/* ---------------------------------------------------------------- memory (Lm) */

/* Allocates size zero-filled bytes; null when the heap refuses. Free with K72Tb_LmMemFree. */
K72TB_API void *K72Tb_LmMemAlloc(uint32_t size);
/* Releases a block from any K72Tb_Lm function; null is ignored. */
K72TB_API void K72Tb_LmMemFree(void *block);
/* Copy of an 8-bit text, terminator included; null for a null text. */
K72TB_API char *K72Tb_LmMemAllocStrA(const char *text);
/* Copy of a wide text, 16-bit terminator included; null for a null text. */
K72TB_API K72WChar *K72Tb_LmMemAllocStr(const K72WChar *wideText);
/* Wide text converted to the 8-bit code page (Windows-1252, '?' for what it lacks) in a block of
 * 2 x length + 2 bytes; null for a null text. */
K72TB_API char *K72Tb_LmMemAllocStrWc2Mb(const K72WChar *wideText);
/* first followed by second in a new block; a null text counts as empty. */
K72TB_API char *K72Tb_LmAllocStrCat(const char *first, const char *second);

/* ---------------------------------------------------------------- strings and hex (Ls) */

/* Copies min(sourceSize, destinationSize) bytes; 0 and no copy for null pointers or sizes <= 0. */
K72TB_API int32_t K72Tb_LsMemCpy(uint8_t *destination, int32_t destinationSize,
                                 const uint8_t *source, int32_t sourceSize);
/* Copies at most sourceLength characters (all when negative), always terminated; returns the bytes
 * stored including the terminator, 1 when nothing could be written. */
K72TB_API int32_t K72Tb_LsStrCpy(char *destination, int32_t destinationSize, const char *source,
                                 int32_t sourceLength);
/* Appends like K72Tb_LsStrCpy; returns the combined length plus one, or 0 when nothing fits. */
K72TB_API int32_t K72Tb_LsStrCat(char *destination, int32_t destinationSize, const char *source,
                                 int32_t sourceLength);
/* The upper-case hex digit of the low four bits of value. */
K72TB_API char K72Tb_LsNibble2Hex(uint8_t value);
/* Two hex digits and a terminator; returns 3, or 0 when outputSize is below 3. */
K72TB_API int32_t K72Tb_LsByte2Hex(char *output, int32_t outputSize, uint8_t value);
/* Hex dump: each byte as prefix, two digits, suffix; returns the characters written (without the
 * terminator), 0 when the whole dump does not fit. */
K72TB_API int32_t K72Tb_LsData2Hex(char *output, int32_t outputSize, const uint8_t *data,
                                   int32_t dataLength, const char *prefix, const char *suffix);

/* ---------------------------------------------------------------- simple commands (Lc) */

/* The text and its terminating zero byte; 0 for a null text, also as a size query. */
K72TB_API uint32_t K72Tb_LcSetText(uint8_t *buffer, uint32_t size, const char *text);
/* 09 count times; the size query answers count unchanged. */
K72TB_API uint32_t K72Tb_LcSetHorizontalTab(uint8_t *buffer, uint32_t size, int32_t count);
/* 0A count times; the size query answers count unchanged. */
K72TB_API uint32_t K72Tb_LcSetLineFeed(uint8_t *buffer, uint32_t size, int32_t count);
/* 0C count times; the size query answers count unchanged. */
K72TB_API uint32_t K72Tb_LcSetFormFeed(uint8_t *buffer, uint32_t size, int32_t count);
/* 1B 40 */
K72TB_API uint32_t K72Tb_LcSetPrinterReset(uint8_t *buffer, uint32_t size);
/* 1B 21 mode (0 08x16, 1 12x24, 2 16x16, 3 24x24) */
K72TB_API uint32_t K72Tb_LcSetPrintMode(uint8_t *buffer, uint32_t size, uint8_t mode);
/* 1B 32 */
K72TB_API uint32_t K72Tb_LcSetLinePitch16Inch(uint8_t *buffer, uint32_t size);
/* 1B 33 pitch */
K72TB_API uint32_t K72Tb_LcSetLinePitch(uint8_t *buffer, uint32_t size, uint8_t pitch);
/* 1B 41 spacing */
K72TB_API uint32_t K72Tb_LcSetLineSpacing(uint8_t *buffer, uint32_t size, uint8_t spacing);
/* 1B 43 length */
K72TB_API uint32_t K72Tb_LcSetPageLength(uint8_t *buffer, uint32_t size, uint8_t length);
/* 1B 4A distance */
K72TB_API uint32_t K72Tb_LcSetForwardPaperFeed(uint8_t *buffer, uint32_t size, uint8_t distance);
/* 1B 4B distance */
K72TB_API uint32_t K72Tb_LcSetBackwardPaperFeed(uint8_t *buffer, uint32_t size, uint8_t distance);
/* 1B 56 a b */
K72TB_API uint32_t K72Tb_LcSetRotation(uint8_t *buffer, uint32_t size, uint8_t a, uint8_t b);
/* 1B 58 w w with w = 2 x excitation mod 256 */
K72TB_API uint32_t K72Tb_LcSetMotorExcitation(uint8_t *buffer, uint32_t size, uint8_t excitation);
/* 1B 64 lines; 0 lines writes nothing */
K72TB_API uint32_t K72Tb_LcSetForwardLineFeed(uint8_t *buffer, uint32_t size, uint8_t lines);
/* 1B 65 lines; 0 lines writes nothing */
K72TB_API uint32_t K72Tb_LcSetBackwardLineFeed(uint8_t *buffer, uint32_t size, uint8_t lines);
/* 1B 73 speed */
K72TB_API uint32_t K72Tb_LcSetPrintSpeed(uint8_t *buffer, uint32_t size, uint8_t speed);
/* 1B 7B 01 when on, 1B 7B 00 when off */
K72TB_API uint32_t K72Tb_LcSetUpsideDownPrinting(uint8_t *buffer, uint32_t size, int32_t on);
/* 1B 1E */
K72TB_API uint32_t K72Tb_LcSetEnableReversePrinting(uint8_t *buffer, uint32_t size);
/* 1B 1F */
K72TB_API uint32_t K72Tb_LcSetDisableReversePrinting(uint8_t *buffer, uint32_t size);
/* 1B 1E when on, 1B 1F when off */
K72TB_API uint32_t K72Tb_LcSetReversePrinting(uint8_t *buffer, uint32_t size, int32_t on);
/* 1C 39 value */
K72TB_API uint32_t K72Tb_LcSetDetectionFunction(uint8_t *buffer, uint32_t size, uint8_t value);
/* 1C 45 correction */
K72TB_API uint32_t K72Tb_LcSetImprEnergyCorrection(uint8_t *buffer, uint32_t size,
                                                   uint8_t correction);
/* 1C 72 value */
K72TB_API uint32_t K72Tb_LcSetParameter(uint8_t *buffer, uint32_t size, uint8_t value);
/* 1D 3C */
K72TB_API uint32_t K72Tb_LcSetMarkDetectionExecution(uint8_t *buffer, uint32_t size);
/* 1D 45 q: quality when below 1, else 1 */
K72TB_API uint32_t K72Tb_LcSetPrintQuality(uint8_t *buffer, uint32_t size, int32_t quality);
/* 1D 4C lo hi from the low ten bits of margin */
K72TB_API uint32_t K72Tb_LcSetLeftMargin(uint8_t *buffer, uint32_t size, uint32_t margin);
/* 1D 61 request (01 firmware version, 02 status, 16 automatic status) */
K72TB_API uint32_t K72Tb_LcSetStatusRequest(uint8_t *buffer, uint32_t size, uint8_t request);
/* 1D 65 a b */
K72TB_API uint32_t K72Tb_LcSetBarCodeWidth(uint8_t *buffer, uint32_t size, uint8_t a, uint8_t b);
/* 1D 68 height */
K72TB_API uint32_t K72Tb_LcSetBarCodeHeight(uint8_t *buffer, uint32_t size, uint8_t height);
/* 1D 77 magnification */
K72TB_API uint32_t K72Tb_LcSetBarCodeWidthMagnification(uint8_t *buffer, uint32_t size,
                                                        uint8_t magnification);
/* 1B CD 00 70 */
K72TB_API uint32_t K72Tb_LcSetEndOfPage(uint8_t *buffer, uint32_t size);
/* 1B CD 00 71 */
K72TB_API uint32_t K72Tb_LcSetEndOfDocument(uint8_t *buffer, uint32_t size);
/* 1B CD 00 FF: the printer prints its information page */
K72TB_API uint32_t K72Tb_LcSetPrintInfo(uint8_t *buffer, uint32_t size);
/* 1B CD 00 F9 */
K72TB_API uint32_t K72Tb_LcSetSoftReset(uint8_t *buffer, uint32_t size);
/* 1B CD 00 F8 */
K72TB_API uint32_t K72Tb_LcSetHardReset(uint8_t *buffer, uint32_t size);
/* 1B CD 00 F7 */
K72TB_API uint32_t K72Tb_LcSetReset(uint8_t *buffer, uint32_t size);
/* 1B CD 02 42 speed 1E */
K72TB_API uint32_t K72Tb_LcSetPrintSpeedExtended(uint8_t *buffer, uint32_t size, uint8_t speed);
/* 1B CD 01 80 reduction */
K72TB_API uint32_t K72Tb_LcSetFeedReduction(uint8_t *buffer, uint32_t size, uint8_t reduction);
/* 1B CD 02 81 a b */
K72TB_API uint32_t K72Tb_LcSetFeedLengths(uint8_t *buffer, uint32_t size, uint8_t a, uint8_t b);
/* 1B CD 01 82 value */
K72TB_API uint32_t K72Tb_LcSetPrintInfoEnabled(uint8_t *buffer, uint32_t size, uint8_t value);

/* ---------------------------------------------------------------- compound commands (Lc) */

/* 1B 44, up to 32 positions as bytes (255 and above as FF), 00. The list ends with a 0. */
K72TB_API uint32_t K72Tb_LcSetHorizontalTabPos(uint8_t *buffer, uint32_t size, ...);
/* 1B CD 38 08 and (bitCount + 7) / 8 bytes of bits; a line needs at least 448 bits. A negative
 * bitCount gives 0, also as a size query. */
K72TB_API uint32_t K72Tb_LcSetGraphicsLine(uint8_t *buffer, uint32_t size, const uint8_t *bits,
                                           int32_t bitCount);
/* 1D 6B type length data; needs length + 54 bytes of room, writes length + 4; check validates the
 * data of types 41 to 49. data null with a length above 0 gives 0. */
K72TB_API uint32_t K72Tb_LcSetBarCodePrint(uint8_t *buffer, uint32_t size, uint32_t type,
                                           uint8_t length, const uint8_t *data, int32_t check);
/* 1B 25 01 when on, 1B 25 00 when off */
K72TB_API uint32_t K72Tb_LcSetExtRegCharSet(uint8_t *buffer, uint32_t size, int32_t on);
/* Defines registered characters first..last of font from glyphs (16 or 48 bytes each). */
K72TB_API uint32_t K72Tb_LcSetExtRegCharDef(uint8_t *buffer, uint32_t size, uint32_t font,
                                            uint8_t first, uint8_t last, const uint8_t *glyphs);
/* Deletes registered characters first..last of font. */
K72TB_API uint32_t K72Tb_LcSetExtRegCharDel(uint8_t *buffer, uint32_t size, uint8_t font,
                                            uint8_t first, uint8_t last);
/* 1B 21 font 1B 3F 00: clears the registered characters of font. */
K72TB_API uint32_t K72Tb_LcSetExtRegCharClr(uint8_t *buffer, uint32_t size, uint8_t font);
/* 1D 26 number size1 size2 (low byte first) and size1 x size2 image bytes. size2 above 0xFFFF
 * does not fit the command and gives 0, also as a size query. */
K72TB_API uint32_t K72Tb_LcSetRegImgDef(uint8_t *buffer, uint32_t size, uint8_t number,
                                        uint8_t size1, uint32_t size2, const uint8_t *image);
/* 1D 26 00 00 00 00; unused has no effect. */
K72TB_API uint32_t K72Tb_LcSetRegImgClr(uint8_t *buffer, uint32_t size, uint32_t unused);
/* 1D 27 a b */
K72TB_API uint32_t K72Tb_LcSetRegImgPrint(uint8_t *buffer, uint32_t size, uint8_t a, uint8_t b);
/* 1B CD 02 88 f(a) f(b) with f(x) = min(x x 3.937, 255) truncated. */
K72TB_API uint32_t K72Tb_LcSetBlackMarkSize(uint8_t *buffer, uint32_t size, uint32_t a, uint32_t b);
/* 1B CD 11 E2 00 and eleven values limited to -125..125. */
K72TB_API uint32_t K72Tb_LcSetBurnTimeCorr(uint8_t *buffer, uint32_t size, int8_t v1, int8_t v2,
                                           int8_t v3, int8_t v4, int8_t v5, int8_t v6, int8_t v7,
                                           int8_t v8, int8_t v9, int8_t v10, int8_t v11);
/* 1B CD 02 E0 00 factor (at most 100) */
K72TB_API uint32_t K72Tb_LcSetDHisPreBurnFac(uint8_t *buffer, uint32_t size, uint8_t factor);
/* 1B CD 02 E6 00 factor (at most 2) */
K72TB_API uint32_t K72Tb_LcSetMultiStrobeFac(uint8_t *buffer, uint32_t size, uint8_t factor);
/* 1B CD 02 E1 00 and the low four bits of selection */
K72TB_API uint32_t K72Tb_LcSetWideCharset(uint8_t *buffer, uint32_t size, uint8_t selection);
/* 1B CD 01 E7 ((position & 3) << 1 | on) */
K72TB_API uint32_t K72Tb_LcSetBarCodeSubTitle(uint8_t *buffer, uint32_t size, int32_t on,
                                              uint8_t position);
/* 1B CD 00 EB */
K72TB_API uint32_t K72Tb_LcSetPositionStampSet(uint8_t *buffer, uint32_t size);
/* 1B CD 02 EC and the low 16 bits of distance, high byte first */
K72TB_API uint32_t K72Tb_LcSetPositionStampFeed(uint8_t *buffer, uint32_t size, uint32_t distance);
/* 1B CD 01 EA 45 ('E') when protect, 44 ('D') otherwise */
K72TB_API uint32_t K72Tb_LcSetFlashWriteProtect(uint8_t *buffer, uint32_t size, int32_t protect);
/* 1B CD 04 E8, 00 full / 01 partial cut, 00/01 for secondFlag, value's low 16 bits high first */
K72TB_API uint32_t K72Tb_LcSetCutterCommand(uint8_t *buffer, uint32_t size, int32_t fullCut,
                                            int32_t secondFlag, uint32_t value);
/* 1B CD 05 E9 command and value's four bytes, highest first */
K72TB_API uint32_t K72Tb_LcSetHostControlCommand(uint8_t *buffer, uint32_t size, uint8_t command,
                                                 uint32_t value);
/* Encodes a command text: [hex bytes], "quoted text", \ escapes, // comments, printable text. */
K72TB_API uint32_t K72Tb_LcSetEscapeCmd(uint8_t *buffer, uint32_t size, const char *text);
/* The strict reading of a command text of length characters (no terminator needed), by the rules
 * of K72Tb_LcSetEscapeCmd: writes the bytes into buffer (size >= length always suffices, no
 * character gives two bytes) and returns 1 with their count in *written. A faulty text (an unclosed
 * quote or bracket, half a hex byte, a character in brackets that is not a hex digit, a backslash
 * at the end, a character outside quotes that is not printable) gives 0 with the offending
 * character's offset in *faultPosition and a short static reason ("unclosed quote") in
 * *faultReason; so do a null text, a null buffer with a size, or size below length. Null output
 * pointers are skipped. */
K72TB_API int32_t K72Tb_LcParseEscapeCmd(const char *text, uint32_t length, uint8_t *buffer,
                                         uint32_t size, uint32_t *written, uint32_t *faultPosition,
                                         const char **faultReason);

/* ---------------------------------------------------------------- receipt content (Lc) */
/* Texts, pictures and QR codes turned into the printer's own commands, so any K-72 prints them:
 *
 *   static const char utf8[] = "Gr\xC3\xBC\xC3\x9F""e, 5 \xE2\x82\xAC\n";   // "Grüße, 5 €"
 *   uint32_t replaced = 0;
 *   uint32_t n = K72Tb_LcSetPlainText(NULL, 0, utf8, sizeof utf8 - 1, K72_TEXT_UTF8, NULL);
 *   uint8_t *text = (uint8_t *)K72Tb_LmMemAlloc(n);
 *   n = K72Tb_LcSetPlainText(text, n, utf8, sizeof utf8 - 1, K72_TEXT_UTF8, &replaced);
 *   uint32_t lineBytes = 0;                                        // text: cp1252 bytes
 *   uint8_t *logo = K72Tb_LcAllocPngGraphics("logo.png", 0, K72_DITHER_FLOYD, K72_ALIGN_CENTER,
 *                                            &lineBytes);          // graphics lines, or null
 *   printf("%u text bytes (%u replaced), %u bytes a graphics line\n", n, replaced, lineBytes);
 *   K72Tb_LmMemFree(logo);
 *   K72Tb_LmMemFree(text);
 */
#define K72_TEXT_UTF8 0u        /* the text is UTF-8 */
#define K72_TEXT_CP1252 1u      /* the text is already 8-bit Windows-1252 */
#define K72_DITHER_FLOYD 0u     /* error diffusion (Floyd-Steinberg): greys as dot patterns */
#define K72_DITHER_THRESHOLD 1u /* darker than mid-grey is ink: for line art and codes */
#define K72_ALIGN_LEFT 0u
#define K72_ALIGN_CENTER 1u
#define K72_ALIGN_RIGHT 2u

/* length bytes of text as printer text in the printer's code page, Windows-1252: line ends
 * (CR LF, CR, LF) become 0A, tabs stay 09, a UTF-8 byte-order mark is dropped; characters the
 * code page lacks and the other control characters (which would be printer commands) become '?',
 * and *replaced (may be null) receives how many. Encoder convention; NEED is at most length.
 * Text that is not UTF-8 gives 0, also as a size query, with the last error 13 (invalid data);
 * so do a null text and an unknown encoding (without an error value). */
K72TB_API uint32_t K72Tb_LcSetPlainText(uint8_t *buffer, uint32_t size, const char *text,
                                        uint32_t length, uint32_t encoding, uint32_t *replaced);
/* A grey picture (width x height bytes, rows top first, 0 black to 255 white) as graphics lines,
 * one 60-byte line 1B CD 38 08 + 56 bytes per dot row: scaled by area to dots dots across (0: its
 * own width, at most 448), dithered (K72_DITHER_...) and placed on the 448-dot head
 * (K72_ALIGN_...). Encoder convention; NEED is rows x 60. 0 for no pixels, dots above 448, an
 * unknown dither or alignment, more than 50 000 000 pixels, more than 16 000 rows (2 m). */
K72TB_API uint32_t K72Tb_LcSetGraphicsPicture(uint8_t *buffer, uint32_t size, const uint8_t *grey,
                                              uint32_t width, uint32_t height, uint32_t dots,
                                              uint32_t dither, uint32_t align);
/* A PNG file (any colour type and depth, transparency over white paper) as graphics lines, as
 * K72Tb_LcSetGraphicsPicture does it. Returns a block to free with K72Tb_LmMemFree and its length
 * in *length; null with the last error 2 (cannot read: missing, not a regular file), 11 (not a
 * PNG, or damaged), 8 (more than 50 000 000 pixels declared, or out of memory), 13 (too long on
 * paper) or 87 (bad argument). */
K72TB_API uint8_t *K72Tb_LcAllocPngGraphics(const char *fileName, uint32_t dots, uint32_t dither,
                                            uint32_t align, uint32_t *length);
/* A QR code of textLength bytes of text (8-bit mode, the smallest version that holds them) at the
 * error correction level ecc ('L', 'M', 'Q' or 'H'), moduleDots dots a module (1 to 32) with a
 * quiet zone of 4 modules, as graphics lines placed by align. Block and length as
 * K72Tb_LcAllocPngGraphics; null with the last error 87 (bad argument, empty text) or 122 (the
 * text does not fit a QR code, or the symbol is wider than 448 dots at this module size). */
K72TB_API uint8_t *K72Tb_LcAllocQrGraphics(const char *text, uint32_t textLength,
                                           uint32_t moduleDots, char ecc, uint32_t align,
                                           uint32_t *length);

/* ---------------------------------------------------------------- status decoding (Lc) */

/* Splits the four status bytes; 0 when status is null or length is below 4. Null outputs are
 * skipped. byte2Value is byte 2 read as a 7-bit two's-complement number. */
K72TB_API int32_t K72Tb_LcGetStatusInfo(const uint8_t *status, int32_t length,
                                        uint32_t *wholeStatus, int32_t *byte2Value,
                                        uint32_t *byte1Bits, uint8_t *byte3);
/* min(base + 3 x (a - 53), 430 + 1.5 x (25 - b)) with base 350 when extended, else 220. */
K72TB_API int32_t K72Tb_LcGetEstBurnTime(int32_t extended, int32_t a, int32_t b);

/* ---------------------------------------------------------------- timers (Lt) */

/* The current millisecond tick count (wraps after 2^32 - 1). */
K72TB_API uint32_t K72Tb_LtTimGetStampMs(void);
/* Milliseconds since stamp; across a wrap (0xFFFFFFFF - stamp) + now. */
K72TB_API uint32_t K72Tb_LtTimGetAgeMs(uint32_t stamp);
/* 1 when the age of stamp is at least timeout, else 0. */
K72TB_API int32_t K72Tb_LtTimIsTimeOutMs(uint32_t stamp, uint32_t timeout);

/* ---------------------------------------------------------------- version information (Lv) */

/* Release, version and beta texts of a file, read from its FileVersion text. */
typedef struct K72VersionInfo K72VersionInfo;

/* Reads the version of the file fileName; null when it has none or the text is malformed. */
K72TB_API K72VersionInfo *K72Tb_LvInit(const char *fileName);
/* Releases the record; null is ignored. */
K72TB_API void K72Tb_LvExit(K72VersionInfo *info);
/* The version text, such as "1.08"; null for a null record. */
K72TB_API const char *K72Tb_LvGetVersion(const K72VersionInfo *info);
/* The release text, such as "1"; null for a null record. */
K72TB_API const char *K72Tb_LvGetRelease(const K72VersionInfo *info);
/* The beta letter "a".."z", or "0" for a release; null for a null record. */
K72TB_API const char *K72Tb_LvGetBeta(const K72VersionInfo *info);
/* 1 for a beta version, 0 otherwise or for a null record. */
K72TB_API int32_t K72Tb_LvIsBeta(const K72VersionInfo *info);

/* ---------------------------------------------------------------- message box (Ld) */

/* Formats like printf (at most 999 characters, longer texts are cut) and shows the text with the
 * caption "K-72 MESSAGE" and an OK button; returns the box's result. */
K72TB_API int32_t K72Tb_LdMessage(void *window, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

/* ---------------------------------------------------------------- locks (Mx) */

/* A process-local recursive lock: the thread that holds it may enter it again and leaves it as
 * often as it entered. Threads of other processes do not see it.
 *
 *   K72LocalMutex *m = K72Tb_MxCreateLocMutex();
 *   K72Tb_MxEnterLocMutex(m);
 *   // work that no other thread of the process may do at the same time
 *   K72Tb_MxLeaveLocMutex(m);
 *   K72Tb_MxDestroyLocMutex(m);
 */
typedef struct K72LocalMutex K72LocalMutex;

/* One hold of the system-wide lock "Global\K72GblMutex", which serialises every change to a
 * printer's status record between all processes and threads of the machine:
 *
 *   K72PrinterHandle *printer = NULL;              // from K72Pf_OpenPrinter (K72Platform.h)
 *   K72PrinterStatus record;
 *   K72GlobalLock *lock = K72Tb_MxLockGblMutex();  // null after 10000 ms: go on without it
 *   if (K72Tb_RdPrinterStatus(printer, &record, sizeof record, 1, 0)) {
 *     record.statusRead = 1;                       // the change
 *     K72Tb_RdPrinterStatus(printer, &record, sizeof record, 0, 1);
 *   }
 *   K72Tb_MxUnlockGblMutex(lock);
 *
 * The lock belongs to the thread that took it; that thread may take it again (each handle is one
 * hold) and must give up every hold. A process that dies frees its holds at once. */
typedef struct K72GlobalLock K72GlobalLock;

/* A new, free local lock (memory from K72Tb_LmMemAlloc); null when out of memory. */
K72TB_API K72LocalMutex *K72Tb_MxCreateLocMutex(void);
/* Deletes the lock and frees its memory; null is ignored. The lock must be free: one that a
 * thread still holds or waits for is left in place rather than freed under it. */
K72TB_API void K72Tb_MxDestroyLocMutex(K72LocalMutex *mutex);
/* Waits until the calling thread holds the lock; null is ignored. */
K72TB_API void K72Tb_MxEnterLocMutex(K72LocalMutex *mutex);
/* Gives up one hold of the calling thread; null, and a leave by a thread that holds nothing, are
 * ignored. */
K72TB_API void K72Tb_MxLeaveLocMutex(K72LocalMutex *mutex);
/* Takes "Global\K72GblMutex", waiting at most 10000 ms; the handle, or null when the lock could
 * not be had (time-out, no machine). */
K72TB_API K72GlobalLock *K72Tb_MxLockGblMutex(void);
/* Gives up the hold and frees the handle; null is ignored. */
K72TB_API void K72Tb_MxUnlockGblMutex(K72GlobalLock *handle);

/* ---------------------------------------------------------------- printer information (Prt) and
 * records (Rd) */

/* An open spooler printer (K72Pf_OpenPrinter in K72Platform.h; the SDK opens its own). */
#ifndef K72_PRINTER_HANDLE_DEFINED
#define K72_PRINTER_HANDLE_DEFINED
typedef struct K72PrinterHandle K72PrinterHandle;
#endif

/* Longest printer name the spooler accepts, in bytes without the terminator. */
#define K72TB_MAX_PRINTER_NAME 220

/* A printer's information at level 2: one block holding this structure followed by its texts.
 * Every text pointer points into the block and is never null (an absent text is empty). */
typedef struct K72PrinterInfo2 {
  char *serverName; /* empty for a printer of this machine */
  char *printerName;
  char *shareName;
  char *portName;   /* names the port monitor's pipe */
  char *driverName; /* "VOLKENROD K-72 THERMAL PRINTER" for a K-72 printer */
  char *comment;
  char *location;
  char *separatorFile;
  char *printProcessor;
  char *dataType;
  char *parameters;
  uint32_t attributes;
  uint32_t priority;
  uint32_t defaultPriority;
  uint32_t startTime;
  uint32_t untilTime;
  uint32_t status; /* the spooler's printer status bits */
  uint32_t jobCount;
  uint32_t averagePpm;
} K72PrinterInfo2;

/* The printer's information at level (only 2 is known) as one block, or null when the name is
 * null or no printer's, or the information cannot be read. Free with
 * K72Tb_PrtDestroyPrinterInfo. */
K72TB_API void *K72Tb_PrtCreatePrinterInfo(const char *printerName, uint32_t level);
/* The same for a printer the caller has open; the handle stays open. */
K72TB_API void *K72Tb_PrtCreatePrinterInfo2(K72PrinterHandle *printer, uint32_t level);
/* Frees a block of K72Tb_PrtCreatePrinterInfo...; null is ignored. */
K72TB_API void K72Tb_PrtDestroyPrinterInfo(void *info);
/* Sets the printer's status to the status field of info (level 2); always returns 0. */
K72TB_API int32_t K72Tb_PrtSavePrinterInfo(const char *printerName, void *info, uint32_t level);
/* Copies the printer's name with its terminator into name, which needs room for
 * K72TB_MAX_PRINTER_NAME + 1 bytes, closes printer and returns the name's length plus one. On
 * failure (null name, information not readable) returns 0 with last error 1011 and leaves
 * printer open. */
K72TB_API int32_t K72Tb_PrtGetPrinterNameFromHandle(K72PrinterHandle *printer, char *name);

/* The driver's two records, kept as binary printer data values under the key "K72-DRIVER".
 * All fields are little-endian; offsets are checked below. */
#define K72TB_RECORD_KEY "K72-DRIVER"
#define K72TB_SETTINGS_VALUE "K72-SETTINGS"
#define K72TB_STATUS_VALUE "K72-STATUS"
#define K72TB_SETTINGS_SIZE 872
#define K72TB_SETTINGS_VERSION 6
#define K72TB_STATUS_SIZE 164
#define K72TB_STATUS_VERSION 4
#define K72TB_JOB_NUMBERS 31 /* job numbers 0 to 30 */
#define K72TB_JOB_NONE 255   /* no job / failure */
#define K72TB_ESCAPE_TEXT_SIZE 201

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "K72TB.h: the stored records are little-endian and laid over memory as they are"
#endif

#pragma pack(push, 1)

/* "K72-SETTINGS": how documents open and close (defaults in brackets). */
typedef struct K72PrinterSettings {
  uint32_t recordSize;        /* 0: 872 */
  uint8_t version;            /* 4: 6 */
  uint8_t unused5[3];         /* 5 */
  int32_t printQuality;       /* 8: [0] */
  int32_t energyCorrection;   /* 12: [100] low byte is sent */
  uint8_t extendedSpeed;      /* 16: [0] non-zero selects the extended print speed */
  uint8_t unused17[3];        /* 17 */
  int32_t printSpeed;         /* 20: [97] low byte is sent */
  int32_t printSpeedExtended; /* 24: [100] low byte is sent */
  uint8_t startFeed;          /* 28: [0] feed at document start */
  uint8_t unused29[3];        /* 29 */
  int32_t startFeedDistance;  /* 32: [-10] sign gives the direction */
  uint8_t endFeed;            /* 36: [1] feed at document end */
  uint8_t unused37[3];        /* 37 */
  int32_t endFeedDistance;    /* 40: [20] */
  uint8_t driverSwitch44;     /* 44: [1] kept for the driver, not interpreted */
  uint8_t unused45[3];        /* 45 */
  int32_t driverValue48;      /* 48: [100] kept for the driver */
  int32_t driverValue52;      /* 52: [2] kept for the driver */
  int32_t driverValue56;      /* 56: [8] kept for the driver */
  char startEscapeFirst[K72TB_ESCAPE_TEXT_SIZE]; /* 60: [""] sent first at document start */
  char startEscapeLast[K72TB_ESCAPE_TEXT_SIZE];  /* 261: [""] sent last at document start */
  char endEscapeFirst[K72TB_ESCAPE_TEXT_SIZE];   /* 462: [""] sent first at document end */
  char endEscapeLast[K72TB_ESCAPE_TEXT_SIZE];    /* 663: [""] sent last at document end */
  int32_t driverValue864;                        /* 864: [1] kept for the driver */
  uint16_t driverValue868;                       /* 868: [0] kept for the driver */
  uint16_t cutterMode;                           /* 870: [0] 0 no cut, 1 partial, 2 full */
} K72PrinterSettings;

/* "K72-STATUS": what the port monitor and the applications share; change it only while holding
 * the global lock (K72Tb_MxLockGblMutex). */
typedef struct K72PrinterStatus {
  uint32_t recordSize;                   /* 0: 164 */
  uint8_t version;                       /* 4: 4 */
  uint8_t unused5[3];                    /* 5 */
  uint32_t printerStatus;                /* 8: [0] the four status bytes, first in the low byte */
  uint32_t jobStatus[K72TB_JOB_NUMBERS]; /* 12: [0] job status bits by job number */
  uint8_t lastJobNumber;                 /* 136: [0] last job number handed out */
  uint8_t confirmedJobNumber;            /* 137: [255] last job the printer confirmed */
  char firmwareVersion[14];              /* 138: ["V-.--"] */
  uint32_t statusTimeStamp; /* 152: [0] tick count of the last status update, 0 never */
  uint8_t statusRead;       /* 156: [0] set to 1 when an application reads the status */
  uint8_t unused157[3];     /* 157 */
  uint32_t driverValue160;  /* 160: [0] kept for the driver */
} K72PrinterStatus;

#pragma pack(pop)

#if defined(__cplusplus)
#define K72TB_STATIC_ASSERT(condition, text) static_assert(condition, text)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define K72TB_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#else
/* C99: an array type of negative size when the condition fails. */
#define K72TB_JOIN_(a, b) a##b
#define K72TB_JOIN(a, b) K72TB_JOIN_(a, b)
#define K72TB_STATIC_ASSERT(condition, text) \
  typedef char K72TB_JOIN(k72tb_static_assert_, __LINE__)[(condition) ? 1 : -1]
#endif
#define K72TB_CHECK_OFFSET(type, field, offset) \
  K72TB_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " is at " #offset)
K72TB_CHECK_OFFSET(K72PrinterSettings, recordSize, 0);
K72TB_CHECK_OFFSET(K72PrinterSettings, version, 4);
K72TB_CHECK_OFFSET(K72PrinterSettings, unused5, 5);
K72TB_CHECK_OFFSET(K72PrinterSettings, printQuality, 8);
K72TB_CHECK_OFFSET(K72PrinterSettings, energyCorrection, 12);
K72TB_CHECK_OFFSET(K72PrinterSettings, extendedSpeed, 16);
K72TB_CHECK_OFFSET(K72PrinterSettings, unused17, 17);
K72TB_CHECK_OFFSET(K72PrinterSettings, printSpeed, 20);
K72TB_CHECK_OFFSET(K72PrinterSettings, printSpeedExtended, 24);
K72TB_CHECK_OFFSET(K72PrinterSettings, startFeed, 28);
K72TB_CHECK_OFFSET(K72PrinterSettings, unused29, 29);
K72TB_CHECK_OFFSET(K72PrinterSettings, startFeedDistance, 32);
K72TB_CHECK_OFFSET(K72PrinterSettings, endFeed, 36);
K72TB_CHECK_OFFSET(K72PrinterSettings, unused37, 37);
K72TB_CHECK_OFFSET(K72PrinterSettings, endFeedDistance, 40);
K72TB_CHECK_OFFSET(K72PrinterSettings, driverSwitch44, 44);
K72TB_CHECK_OFFSET(K72PrinterSettings, unused45, 45);
K72TB_CHECK_OFFSET(K72PrinterSettings, driverValue48, 48);
K72TB_CHECK_OFFSET(K72PrinterSettings, driverValue52, 52);
K72TB_CHECK_OFFSET(K72PrinterSettings, driverValue56, 56);
K72TB_CHECK_OFFSET(K72PrinterSettings, startEscapeFirst, 60);
K72TB_CHECK_OFFSET(K72PrinterSettings, startEscapeLast, 261);
K72TB_CHECK_OFFSET(K72PrinterSettings, endEscapeFirst, 462);
K72TB_CHECK_OFFSET(K72PrinterSettings, endEscapeLast, 663);
K72TB_CHECK_OFFSET(K72PrinterSettings, driverValue864, 864);
K72TB_CHECK_OFFSET(K72PrinterSettings, driverValue868, 868);
K72TB_CHECK_OFFSET(K72PrinterSettings, cutterMode, 870);
K72TB_STATIC_ASSERT(sizeof(K72PrinterSettings) == K72TB_SETTINGS_SIZE, "settings record size");
K72TB_CHECK_OFFSET(K72PrinterStatus, recordSize, 0);
K72TB_CHECK_OFFSET(K72PrinterStatus, version, 4);
K72TB_CHECK_OFFSET(K72PrinterStatus, unused5, 5);
K72TB_CHECK_OFFSET(K72PrinterStatus, printerStatus, 8);
K72TB_CHECK_OFFSET(K72PrinterStatus, jobStatus, 12);
K72TB_CHECK_OFFSET(K72PrinterStatus, lastJobNumber, 136);
K72TB_CHECK_OFFSET(K72PrinterStatus, confirmedJobNumber, 137);
K72TB_CHECK_OFFSET(K72PrinterStatus, firmwareVersion, 138);
K72TB_CHECK_OFFSET(K72PrinterStatus, statusTimeStamp, 152);
K72TB_CHECK_OFFSET(K72PrinterStatus, statusRead, 156);
K72TB_CHECK_OFFSET(K72PrinterStatus, unused157, 157);
K72TB_CHECK_OFFSET(K72PrinterStatus, driverValue160, 160);
K72TB_STATIC_ASSERT(sizeof(K72PrinterStatus) == K72TB_STATUS_SIZE, "status record size");

/* Reads and/or writes the settings record of an open printer. record holds size bytes, which
 * must be 872. With read: the stored record is copied in; when none is stored, or the stored
 * value is not a binary value of 872 bytes with version 6, the fields with a default get it
 * (texts: their first byte 0) and every other byte keeps what record held. With write: record
 * is stored as it is. Returns 1, or 0 (record untouched by a failed read) for a null printer or
 * record, a wrong size, a printer that cannot be read (closed handle, deleted printer, damaged
 * machine registry) or a store that failed. */
K72TB_API int32_t K72Tb_RdPrinterSettings(K72PrinterHandle *printer, void *record, uint32_t size,
                                          uint8_t read, uint8_t write);
/* The same for the status record: 164 bytes, version 4, its own defaults. Callers that change
 * it hold K72Tb_MxLockGblMutex from before the read until after the write. */
K72TB_API int32_t K72Tb_RdPrinterStatus(K72PrinterHandle *printer, void *record, uint32_t size,
                                        uint8_t read, uint8_t write);

/* ---------------------------------------------------------------- uploads (Csm, Uf, Uc, Uwc, Ucf,
 * Umf, Ub) */

/* An upload in preparation: made by a K72Tb_U... start function, read piece by piece with the
 * family's get function and released by the family's end function. Pieces handed out point into
 * the session; the next get overwrites them and the end function frees them.
 *
 *   K72UploadSession *s = K72Tb_UfStartFirmwareUpload(3000, "main.K72FW");
 *   uint8_t *piece;
 *   uint16_t length;
 *   if (s != NULL) {
 *     for (int32_t first = 1; K72Tb_UfGetFirmwareData(s, first, &piece, &length); first = 0)
 *       fwrite(piece, 1, length, stdout);         // each piece goes to the printer as it is
 *     K72Tb_UfEndFirmwareUpload(s);
 *   }
 */
typedef struct K72UploadSession K72UploadSession;

/* CRC-16 (polynomial 1021, most significant bit first, no final inversion) of length bytes,
 * continuing from crc; with data null the byte fill is used length times. */
K72TB_API uint16_t K72Tb_CsmCalcCrc16Bit(uint16_t crc, const uint8_t *data, uint8_t fill,
                                         uint32_t length);

/* Reads an Intel HEX firmware file (CR LF lines) for firmware version code versionCode (1300 to
 * 3000); null when it cannot be read, a line is no record or no byte differs from FF. */
K72TB_API K72UploadSession *K72Tb_UfStartFirmwareUpload(uint16_t versionCode, const char *fileName);
/* Next block: one flash sector, with the region check after the protected region, or the upload
 * end. first restarts the stream. 1 with a block, 0 when the stream is done or session is null. */
K72TB_API int32_t K72Tb_UfGetFirmwareData(K72UploadSession *session, int32_t first, uint8_t **piece,
                                          uint16_t *pieceLength);
/* Releases a firmware session; null is ignored. */
K72TB_API void K72Tb_UfEndFirmwareUpload(K72UploadSession *session);

/* Reads a character set picture (Windows bitmap, 1/4/8/24 bits per pixel, 288 x 136 for 8 x 16,
 * 416 x 200 for large = 1). secondary and large are 0 or 1. Null on failure with the thread's
 * error value 87 (argument), 2 (file), 11 (picture), 12 (headers unreadable) or 8 (memory). */
K72TB_API K72UploadSession *K72Tb_UcStartCharsetUpload(uint16_t versionCode, const char *fileName,
                                                       int32_t secondary, int32_t large);
/* Next flash sector of the glyph data (4229 bytes); first restarts. 1 with a block, 0 when done
 * or session is null. */
K72TB_API int32_t K72Tb_UcGetCharsetData(K72UploadSession *session, int32_t first, uint8_t **piece,
                                         uint16_t *pieceLength);
/* Releases a character set session; null is ignored. */
K72TB_API void K72Tb_UcEndCharsetUpload(K72UploadSession *session);

/* Reads a wide character set picture: 400 x 11375 (24 x 24 glyphs) or 336 x 11340 (20 x 20).
 * Null on failure with the thread's error value 87, 2, 11, 12 or 8 as for character sets. */
K72TB_API K72UploadSession *K72Tb_UwcStartWideCharsetUpload(uint16_t versionCode,
                                                            const char *fileName);
/* Next of the 128 flash sectors 80..FF (4229 bytes each); first restarts. 1 with a block, 0 when
 * done or session is null. */
K72TB_API int32_t K72Tb_UwcGetWideCharsetData(K72UploadSession *session, int32_t first,
                                              uint8_t **piece, uint16_t *pieceLength);
/* Releases a wide character set session; null is ignored. */
K72TB_API void K72Tb_UwcEndWideCharsetUpload(K72UploadSession *session);

/* The 21-byte configuration piece (format 1). Ranges: value1 0..7, value2 0..2, value3 0..1,
 * value4 0..1, value5 0..2; null with error value 87 outside them, 8 without memory. */
K72TB_API K72UploadSession *K72Tb_UcfStartConfigUpload(uint16_t versionCode, int32_t value1,
                                                       int32_t value2, int32_t value3,
                                                       int32_t value4, int32_t value5);
/* The 103-byte configuration piece (format 2) for version codes from 3000, the format-1 piece for
 * 2000..2999. corrections points to eleven values in -125..125; texts of at most 16 characters;
 * value7 0..4, value8 <= 100, value9 <= 2 (both as unsigned 16-bit). Errors as above. */
K72TB_API K72UploadSession *K72Tb_UcfStartConfigUpload2(
    uint16_t versionCode, int32_t value1, int32_t value2, int32_t value3, int32_t value4,
    int32_t value5, int32_t value6, int32_t value7, int32_t value8, int32_t value9,
    const int16_t *corrections, const char *text1, const char *text2, int32_t value10);
/* The whole configuration or manufacturing piece; 1, or 0 for a null piece. Outputs may be null. */
K72TB_API int32_t K72Tb_UcfGetConfigData(K72UploadSession *piece, uint8_t **data, uint16_t *length);
/* Releases a configuration or manufacturing piece; null is ignored. */
K72TB_API void K72Tb_UcfEndConfigUpload(K72UploadSession *piece);

/* The 99-byte manufacturing piece: three texts (the first two at most 16 characters, the third
 * cut to 16) for version codes from 2000; null with error value 87 or 8. */
K72TB_API K72UploadSession *K72Tb_UmfStartManufUpload(uint16_t versionCode, const char *text1,
                                                      const char *text2, const char *text3);
/* As K72Tb_UcfGetConfigData. */
K72TB_API int32_t K72Tb_UmfGetManufData(K72UploadSession *piece, uint8_t **data, uint16_t *length);
/* As K72Tb_UcfEndConfigUpload. */
K72TB_API void K72Tb_UmfEndManufUpload(K72UploadSession *piece);

/* Reads a binary upload file (a saved block stream) whole; null for an unreadable or empty file. */
K72TB_API K72UploadSession *K72Tb_UbStartBinaryUpload(const char *fileName);
/* The file's bytes, sent unchanged; 1, or 0 for a null session. Outputs may be null. */
K72TB_API int32_t K72Tb_UbGetBinaryData(K72UploadSession *session, uint8_t **data,
                                        uint32_t *length);
/* Releases a binary session; null is ignored. */
K72TB_API void K72Tb_UbEndBinaryUpload(K72UploadSession *session);

#ifdef __cplusplus
}
#endif

#endif /* K72TB_H */
