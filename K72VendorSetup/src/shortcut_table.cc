/*
 * Holds the fixed table of 18 entries that the vendor setup walks in order: one for the
 * development kit's header file, eight demo programs, one for the kit's folder itself and eight
 * tools. Each brace list fills the Shortcut fields in declaration order: the folder below Program
 * Files, the target in it, the menu folder, the link name and the description. The table test
 * checks the link names, menu folders and description shapes against this order.
 */
#include "shortcut_table.h"

namespace k72::vendorsetup {

// Used both as the header entry's target and in the last line of its description, so the two
// cannot drift apart.
#define K72_SDK_HEADER "K72SDK.h"
// Pastes the two-digit number nn into the target, the link name and the description, so
// K72_SDK_DEMO(05) targets K72SdkDemo05.exe, is linked as "K-72 SDK Demo 05" and ends its
// description with "File: K72SdkDemo05.exe"; every demo sits in the SDK folder both on disk and in
// the menu.
#define K72_SDK_DEMO(nn)                                                                           \
  {                                                                                                \
    "VOLKENROD\\K-72\\SDK", "K72SdkDemo" #nn ".exe", "VOLKENROD\\K-72\\SDK", "K-72 SDK Demo " #nn, \
        "K-72 Software Development Kit\nDemo Application " #nn "\nFile: K72SdkDemo" #nn ".exe"     \
  }

// More than kShortcutCount entries will not compile, while fewer would leave null fields, which
// CreateShortcut rejects. The SDK Directory entry targets the folder SDK itself, so its link opens
// a folder, and its description has two lines and no File line.
const std::array<Shortcut, kShortcutCount> kShortcuts = {{
    {"VOLKENROD\\K-72\\SDK\\Libraries", K72_SDK_HEADER, "VOLKENROD\\K-72\\SDK",
     "K-72 SDK Header File",
     "K-72 Software Development Kit\nHeader/Interface Definition File\nFile: " K72_SDK_HEADER},
    K72_SDK_DEMO(01),
    K72_SDK_DEMO(02),
    K72_SDK_DEMO(03),
    K72_SDK_DEMO(05),
    K72_SDK_DEMO(06),
    K72_SDK_DEMO(08),
    K72_SDK_DEMO(09),
    K72_SDK_DEMO(10),
    {"VOLKENROD\\K-72", "SDK", "VOLKENROD\\K-72\\SDK", "K-72 SDK Directory",
     "K-72 Software Development Kit\nDevelopment and demo directory"},
    {"VOLKENROD\\K-72\\TOOLS", "K72ConfigTool.exe", "VOLKENROD\\K-72\\TOOLS",
     "K-72 Configuration Tool",
     "K-72 Tools\nConfiguration Tool for the K72 Printer\nFile: K72ConfigTool.exe"},
    {"VOLKENROD\\K-72\\TOOLS", "K72ExhibitionTool.exe", "VOLKENROD\\K-72\\TOOLS",
     "K-72 Exhibition Tool",
     "K-72 Tools\nExhibition tool for the trade fair 2005 in Cologne\nFile: K72ExhibitionTool.exe"},
    {"VOLKENROD\\K-72\\TOOLS", "K72ExhibitionTool2006.exe", "VOLKENROD\\K-72\\TOOLS",
     "K-72 Exhibition Tool 2006",
     "K-72 Tools\nExhibition tool for the trade fair 2006 in Hanover\n"
     "File: K72ExhibitionTool2006.exe"},
    {"VOLKENROD\\K-72\\TOOLS", "K72UnInstaller.exe", "VOLKENROD\\K-72\\TOOLS",
     "K-72 Driver Un-Installer",
     "K-72 Tools\nK72 Driver UnInstaller Tool\nFile: K72UnInstaller.exe"},
    {"VOLKENROD\\K-72\\TOOLS", "K72CutterDemoTool.exe", "VOLKENROD\\K-72\\TOOLS",
     "K-72 Cutter Demo Tool",
     "K-72 Tools\nDemo tool for K72 cutter version\nFile: K72CutterDemoTool.exe"},
    {"VOLKENROD\\K-72\\TOOLS", "K72PrintTerminal.exe", "VOLKENROD\\K-72\\TOOLS",
     "K-72 Print Terminal",
     "K-72 Tools\nK72 Print terminal for emulation commands\nFile: K72PrintTerminal.exe"},
    {"VOLKENROD\\K-72\\TOOLS", "K72SpeedTestTool.exe", "VOLKENROD\\K-72\\TOOLS",
     "K-72 Speed Test Tool", "K-72 Tools\nTool for testing K72 speed\nFile: K72SpeedTestTool.exe"},
    {"VOLKENROD\\K-72\\TOOLS", "K72UploadTool.exe", "VOLKENROD\\K-72\\TOOLS", "K-72 Upload Tool",
     "K-72 Tools\nUpload tool for K72 firmware and fonts\nFile: K72UploadTool.exe"},
}};

}  // namespace k72::vendorsetup
