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
K72TB_API int32_t K72Tb_LsMemCpy(uint8_t *destination, int32_t destinationSize, const uint8_t *source,
                                 int32_t sourceSize);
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
K72TB_API uint32_t K72Tb_LcSetImprEnergyCorrection(uint8_t *buffer, uint32_t size, uint8_t correction);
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
/* 1B CD 38 08 and (bitCount + 7) / 8 bytes of bits; a line needs at least 448 bits. */
K72TB_API uint32_t K72Tb_LcSetGraphicsLine(uint8_t *buffer, uint32_t size, const uint8_t *bits,
                                           int32_t bitCount);
/* 1D 6B type length data; needs length + 54 bytes of room, writes length + 4; check validates the
 * data of types 41 to 49. */
K72TB_API uint32_t K72Tb_LcSetBarCodePrint(uint8_t *buffer, uint32_t size, uint32_t type,
                                           uint8_t length, const uint8_t *data, int32_t check);
/* 1B 25 01 when on, 1B 25 00 when off */
K72TB_API uint32_t K72Tb_LcSetExtRegCharSet(uint8_t *buffer, uint32_t size, int32_t on);
/* Defines registered characters first..last of font from glyphs (16 or 48 bytes each). */
K72TB_API uint32_t K72Tb_LcSetExtRegCharDef(uint8_t *buffer, uint32_t size, uint32_t font,
                                            uint8_t first, uint8_t last, const uint8_t *glyphs);
/* Deletes registered characters first..last of font. */
K72TB_API uint32_t K72Tb_LcSetExtRegCharDel(uint8_t *buffer, uint32_t size, uint8_t font, uint8_t first,
                                            uint8_t last);
/* 1B 21 font 1B 3F 00: clears the registered characters of font. */
K72TB_API uint32_t K72Tb_LcSetExtRegCharClr(uint8_t *buffer, uint32_t size, uint8_t font);
/* 1D 26 number size1 size2 (low byte first) and size1 x size2 image bytes. */
K72TB_API uint32_t K72Tb_LcSetRegImgDef(uint8_t *buffer, uint32_t size, uint8_t number, uint8_t size1,
                                        uint32_t size2, const uint8_t *image);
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

/* ---------------------------------------------------------------- status decoding (Lc) */

/* Splits the four status bytes; 0 when status is null or length is below 4. Null outputs are
 * skipped. byte2Value is byte 2 read as a 7-bit two's-complement number. */
K72TB_API int32_t K72Tb_LcGetStatusInfo(const uint8_t *status, int32_t length, uint32_t *wholeStatus,
                                        int32_t *byte2Value, uint32_t *byte1Bits, uint8_t *byte3);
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

/* ---------------------------------------------------------------- printer information (Prt) and records (Rd) */

/* ---------------------------------------------------------------- uploads (Csm, Uf, Uc, Uwc, Ucf, Umf, Ub) */

#ifdef __cplusplus
}
#endif

#endif /* K72TB_H */
