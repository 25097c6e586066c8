// The texts each printer operation of the upload tool shows: title, phase-2 name, running text,
// status text, done text, completed and cancelled texts; and whether it waits after closing.
#pragma once

#include "operation_skeleton.h"

namespace k72::uploadtool {

// Fields in OperationTexts order: title, phase-2 name, running text, status text, done text,
// completed and cancelled status, then waitAfterClose; true here makes Close sleep 1000 ms after
// the connection is closed.
inline constexpr OperationTexts kFirmwareUploadTexts{"K-72 UPLOAD TOOL - UPLOADING FIRMWARE ...",
                                                     "Upload firmware to printer",
                                                     "Uploading firmware to printer ....",
                                                     "\nUPLOADING FIRMWARE TO PRINTER\n",
                                                     "Firmware uploaded to printer",
                                                     "\nUPLOAD OF FIRMWARE TO PRINTER COMPLETED",
                                                     "\nUPLOAD OF FIRMWARE TO PRINTER CANCELLED",
                                                     true};

// Same layout as the firmware texts; the status text starts and ends with a line break, while the
// completed and cancelled texts start with one.
inline constexpr OperationTexts kCharsetUploadTexts{
    "K-72 UPLOAD TOOL - UPLOADING CHARACTER SET ...",
    "Upload character set to printer",
    "Uploading character set to printer ....",
    "\nUPLOADING CHARSET TO PRINTER\n",
    "Character set uploaded to printer",
    "\nUPLOAD OF CHARACTER SET TO PRINTER COMPLETED",
    "\nUPLOAD OF CHARACTER SET TO PRINTER CANCELLED",
    true};

// Wide character set upload texts; waitAfterClose is true, so success shows only after the extra
// 1000 ms pause in Close.
inline constexpr OperationTexts kWideCharsetUploadTexts{
    "K-72 UPLOAD TOOL - UPLOADING WIDE CHARACTER SET ...",
    "Upload wide character set to printer",
    "Uploading wide character set to printer ....",
    "\nUPLOADING WIDE CHARACTER SET TO PRINTER\n",
    "Wide character set uploaded to printer",
    "\nUPLOAD OF WIDE CHARACTER SET TO PRINTER COMPLETED",
    "\nUPLOAD OF WIDE CHARACTER SET TO PRINTER CANCELLED",
    true};

// Binary file upload texts, also pausing 1000 ms after the close.
inline constexpr OperationTexts kBinaryUploadTexts{"K-72 UPLOAD TOOL - UPLOADING BINARY FILE ...",
                                                   "Upload binary file to printer",
                                                   "Uploading binary file to printer ....",
                                                   "\nUPLOADING BINARY FILE TO PRINTER\n",
                                                   "Binary file uploaded to printer",
                                                   "\nUPLOAD OF BINARY FILE TO PRINTER COMPLETED",
                                                   "\nUPLOAD OF BINARY FILE TO PRINTER CANCELLED",
                                                   true};

// Reset texts; like the upload texts it keeps the 1000 ms pause after closing the connection.
inline constexpr OperationTexts kResetTexts{"K-72 UPLOAD TOOL - RESET PRINTER ...",
                                            "Reset printer",
                                            "Resetting printer ....",
                                            "\nRESETTING PRINTER\n",
                                            "Printer resetted",
                                            "\nRESET PRINTER COMPLETED",
                                            "\nRESET PRINTER CANCELLED",
                                            true};

// First of the printout texts; waitAfterClose is false, so Close goes straight on to the closed
// text without sleeping.
inline constexpr OperationTexts kPrintInfoTexts{"K-72 UPLOAD TOOL - PRINT INFO ...",
                                                "Print information on printer",
                                                "Printing information on printer ....",
                                                "\nPRINTING INFORMATION ON PRINTER\n",
                                                "Information printed on printer",
                                                "\nPRINT INFO COMPLETED",
                                                "\nPRINT INFO CANCELLED",
                                                false};

// Firmware version printout texts, with no pause after closing.
inline constexpr OperationTexts kPrintFirmwareVersionTexts{
    "K-72 UPLOAD TOOL - PRINT FIRMWARE VERSION ...",
    "Print firmware version on printer",
    "Printing firmware version on printer ....",
    "\nPRINTING FIRMWARE VERSION ON PRINTER\n",
    "Firmware version printed on printer",
    "\nPRINT FIRMWARE VERSION COMPLETED",
    "\nPRINT FIRMWARE VERSION CANCELLED",
    false};

// Character set printout texts, with no pause after closing.
inline constexpr OperationTexts kPrintCharsetTexts{"K-72 UPLOAD TOOL - PRINT CHARACTER SET ...",
                                                   "Print character set on printer",
                                                   "Printing character set on printer ....",
                                                   "\nPRINTING CHARACTER SET ON PRINTER\n",
                                                   "Character set printed on printer",
                                                   "\nPRINT CHARACTER SET COMPLETED",
                                                   "\nPRINT CHARACTER SET CANCELLED",
                                                   false};

// Wide character set printout texts; its done text is the same string as the character set
// printout's, and there is no pause after closing.
inline constexpr OperationTexts kPrintWideCharsetTexts{
    "K-72 UPLOAD TOOL - PRINT WIDE CHARACTER SET ...",
    "Print wide character set on printer",
    "Printing wide character set on printer ....",
    "\nPRINTING WIDE CHARACTER SET ON PRINTER\n",
    "Character set printed on printer",
    "\nPRINT WIDE CHARACTER SET COMPLETED",
    "\nPRINT WIDE CHARACTER SET CANCELLED",
    false};

}  // namespace k72::uploadtool
