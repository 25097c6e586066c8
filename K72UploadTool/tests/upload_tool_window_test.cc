// The upload tool's window behaviour with a fake view: lists, labels, enabling, settings record,
// status timer, and what the buttons hand to the workers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "fake_upload_tool_view.h"
#include "upload_tool_window.h"

namespace k72::uploadtool {
namespace {

using testing::FakeView;
using testing::MemoryStore;

// A window on a fake view, with printers, a status and files that exist as the test says.
class WindowTest : public ::testing::Test {
 protected:
  // The services are closures over the fixture's fields, so a test can change printers, status,
  // status_age or existing between calls and the window sees the new values.
  UploadToolServices Services() {
    UploadToolServices services;
    services.listPrinters = [this] { return printers; };
    services.printerStatus = [this](const std::string &, uint32_t *age) {
      *age = status_age;
      return status;
    };
    // The raw status passes through unchanged and always succeeds, so the value in status is
    // exactly the word the window judges.
    services.expandStatus = [](uint32_t raw, uint32_t *word) {
      *word = raw;
      return true;
    };
    services.fileExists = [this](const std::string &path) { return existing.count(path) > 0; };
    return services;
  }
  // emplace destroys any earlier window before building a new one on the same view and store, so a
  // test can reopen after changing printers.
  UploadToolWindow &Open() {
    window.emplace(view, store, Services());
    window->Open();
    return *window;
  }
  // Status 0x80 with age 50 counts as connected, per the status test below. One timer tick makes
  // the window poll once.
  void Connect(bool on) {
    status = on ? 0x80 : 0;
    status_age = 50;
    window->OnTimer();
  }
  // Stores a record whose paths name files that exist.
  void StoreRecord(const UploadToolSettings &settings) {
    SaveSettings(store, settings);
    // Every group's path is marked as existing. Groups left unset give an empty path, and the
    // erase keeps that from counting as a file.
    for (int g = 0; g < kFileGroupCount; ++g)
      existing.insert(settings.path(static_cast<FileGroup>(g)));
    existing.erase("");
  }
  // Each group g gets its own path, /data/file0 up to /data/file6. The printer name is lower case
  // so that the case-blind match gets tested.
  UploadToolSettings AllFiles(uint16_t code) {
    UploadToolSettings settings;
    settings.setFirmwareVersion(code);
    settings.setPrinterName("k-72 receipt");
    for (int g = 0; g < kFileGroupCount; ++g)
      settings.setPath(static_cast<FileGroup>(g), "/data/file" + std::to_string(g));
    return settings;
  }

  FakeView view;
  MemoryStore store;
  std::optional<UploadToolWindow> window;
  std::vector<std::string> printers = {"Office K-72", "K-72 Receipt", "another"};
  std::set<std::string> existing;
  uint32_t status = 0;
  // An age of 0xFFFFFFFF is stale, so the window starts disconnected until Connect runs or a test
  // sets a fresh age.
  uint32_t status_age = 0xFFFFFFFFu;
};

// The six rows map codes 1300..3000 both ways. Any row outside 0..5 gives 3000, and any unlisted
// code, such as 1301 or 3010, falls back to row 5.
TEST(UploadToolLists, VersionRowsAndCodes) {
  const uint16_t codes[] = {1300, 1310, 1320, 2000, 2010, 3000};
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(VersionCodeOfRow(row), codes[row]);
    EXPECT_EQ(VersionRowOfCode(codes[row]), row);
  }
  for (int row : {-1, 6, 100}) EXPECT_EQ(VersionCodeOfRow(row), 3000);
  for (uint16_t code : {0, 1301, 2999, 3010, 65535}) EXPECT_EQ(VersionRowOfCode(code), 5);
  EXPECT_EQ(VersionListTexts().back(), "3.00 or higher");
}

// A path shorter than 80 characters is shown whole between the bytes AB and BB. From 80 characters
// on, "..." is followed by the last 80 characters, so p81 shows the same text as p80.
TEST(UploadToolLabels, PathsAreCutFrom80Characters) {
  const std::string p79(79, 'a'), p80 = "/" + std::string(79, 'b'), p81 = "x" + p80;
  EXPECT_EQ(FileButtonLabel("FIRMWARE", ""), "SELECT FIRMWARE");
  EXPECT_EQ(FileButtonLabel("FIRMWARE", p79), "SELECTED FIRMWARE\n\xAB" + p79 + "\xBB");
  EXPECT_EQ(FileButtonLabel("FIRMWARE", p80), "SELECTED FIRMWARE\n\xAB..." + p80 + "\xBB");
  EXPECT_EQ(FileButtonLabel("FIRMWARE", p81), "SELECTED FIRMWARE\n\xAB..." + p80 + "\xBB");
}

// The list is sorted without regard to case (a < K < O), and the window takes the list's own
// spelling of the stored name. Code 2010 selects row 4. Upload stays off while disconnected, but
// save is on because the files exist.
TEST_F(WindowTest, OpensWithSortedPrintersTheStoredOneSelectedAndNothingEnabled) {
  StoreRecord(AllFiles(2010));
  Open();
  EXPECT_EQ(view.lists[kIdPrinterList],
            (std::vector<std::string>{"another", "K-72 Receipt", "Office K-72"}));
  EXPECT_EQ(view.selected[kIdPrinterList], 1) << "matched without regard to case";
  EXPECT_EQ(window->settings().printerName(), "K-72 Receipt");
  EXPECT_EQ(view.selected[kIdVersionList], 4);
  EXPECT_EQ(view.texts[kIdStatus], "DISCONNECTED");
  EXPECT_EQ(view.texts[kIdChooseBinary], "SELECTED BINARY FILE\n\xAB/data/file6\xBB");
  EXPECT_FALSE(view.enabled[kIdUploadFirmware]);
  EXPECT_TRUE(view.enabled[kIdSaveFirmware]);
}

// The second Open rebuilds the window with {"B","A"}. With no stored name, the first sorted entry,
// "A", is taken.
TEST_F(WindowTest, NoPrintersLeavesTheNameEmptyAndTheFirstEntryIsTakenOtherwise) {
  printers.clear();
  Open();
  EXPECT_EQ(window->settings().printerName(), "");
  EXPECT_EQ(view.selected[kIdPrinterList], -1);
  printers = {"B", "A"};
  Open();
  EXPECT_EQ(window->settings().printerName(), "A");
}

// The enabling table: which controls are on for connected / code / files.
TEST_F(WindowTest, EnablingFollowsConnectionFilesAndTheWideCode) {
  struct Case {
    uint16_t code;
    bool connected;
    bool files;
  };
  // Raw control ids. Uploads need files and a connection, saves need only files, and printer_only
  // needs only a connection.
  const int uploads[] = {1033, 1044, 1049, 1046, 1051, 1065};
  const int saves[] = {1043, 1038, 1048, 1039, 1052, 1060};
  const int printer_only[] = {1045, 1035, 1040, 1041, 1042};
  for (const Case c : {Case{3000, true, true}, Case{3000, false, true}, Case{3000, true, false},
                       Case{2010, true, true}, Case{1300, false, false}}) {
    SCOPED_TRACE(std::to_string(c.code) + (c.connected ? " connected" : " disconnected") +
                 (c.files ? " with files" : " without files"));
    // Each case starts from an empty store and no files, so nothing carries over from the case
    // before.
    existing.clear();
    store.entries.clear();
    if (c.files)
      StoreRecord(AllFiles(c.code));
    else {
      UploadToolSettings settings;
      settings.setFirmwareVersion(c.code);
      SaveSettings(store, settings);
    }
    Open();
    Connect(c.connected);
    // Wide controls need a code of 3000 or more. Control 1061 also needs files, while 1062 and
    // 1059 need only the connection.
    const bool wide = c.code >= 3000;
    for (int id : uploads) EXPECT_EQ(view.enabled[id], c.files && c.connected) << id;
    for (int id : saves) EXPECT_EQ(view.enabled[id], c.files) << id;
    for (int id : printer_only) EXPECT_EQ(view.enabled[id], c.connected) << id;
    EXPECT_EQ(view.enabled[1061], wide && c.files && c.connected);
    EXPECT_EQ(view.enabled[1062], wide && c.connected);
    EXPECT_EQ(view.enabled[1059], wide && c.connected);
    EXPECT_EQ(view.texts[kIdStatus], c.connected ? "CONNECTED" : "DISCONNECTED");
  }
}

TEST_F(WindowTest, StatusCountsOnlyWhenFreshAndPoweredOn) {
  Open();
  struct Case {
    uint32_t age;
    uint32_t status;
    bool connected;
  };
  // Age 10000 is still fresh and 10001 is not. Only bit 0x80 decides: 0x7F is off, and 0xFF80 is
  // on despite its other bits.
  constexpr Case cases[] = {
      {10000, 0x80, true}, {10001, 0x80, false}, {0xFFFFFFFFu, 0x80, false},
      {0, 0x7F, false},    {0, 0xFF80, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.age);
    status_age = c.age;
    status = c.status;
    window->OnTimer();
    EXPECT_EQ(window->printerConnected(), c.connected);
  }
}

// The 2124-byte record is stored as slices Block-00, Block-01 and Block-02 of 1000, 1000 and 124
// bytes. A slice of any other length is skipped whole while the others still load.
TEST_F(WindowTest, StoredEntriesOfTheWrongLengthAreIgnoredSliceBySlice) {
  UploadToolSettings settings = AllFiles(1310);
  // The binary path starts at byte 1864, so 259 bytes run to byte 2122, across Block-01 and
  // Block-02.
  settings.setPath(FileGroup::kBinary, std::string(259, 'z'));  // 1864-2122, across two slices
  SaveSettings(store, settings);
  EXPECT_EQ(store.entries["Block-00"].size(), 1000u);
  EXPECT_EQ(store.entries["Block-01"].size(), 1000u);
  EXPECT_EQ(store.entries["Block-02"].size(), 124u);
  store.entries["Block-01"].pop_back();  // 999 bytes: bytes 1000-1999 keep their start values
  UploadToolSettings loaded;
  LoadSettings(store, loaded);
  EXPECT_EQ(loaded.printerName(), "k-72 receipt");
  EXPECT_EQ(loaded.firmwareVersion(), 1310);
  EXPECT_EQ(loaded.path(FileGroup::kFirmware), "/data/file0");
  EXPECT_EQ(loaded.path(FileGroup::kSecondary08x16), "") << "starts at 1084, inside Block-01";
  EXPECT_EQ(loaded.bytes()[1999], 0) << "1864-1999 from Block-01: ignored";
  EXPECT_EQ(loaded.bytes()[2000], 'z') << "2000-2123 from Block-02";
  EXPECT_EQ(loaded.bytes()[2122], 'z');
}

// The name starts at 0 and the version is stored low byte first at 302-303 (0x0BB8 becomes B8 0B).
// The firmware path starts at 304 and the binary path at 1864. A fresh record reads back version
// 3000.
TEST_F(WindowTest, TheRecordLayoutIsByteExact) {
  UploadToolSettings settings;
  settings.setPrinterName("P");
  settings.setFirmwareVersion(0x0BB8);
  settings.setPath(FileGroup::kFirmware, "F");
  settings.setPath(FileGroup::kBinary, "B");
  const auto &bytes = settings.bytes();
  ASSERT_EQ(bytes.size(), 2124u);
  EXPECT_EQ(bytes[0], 'P');
  EXPECT_EQ(bytes[302], 0xB8);
  EXPECT_EQ(bytes[303], 0x0B);
  EXPECT_EQ(bytes[304], 'F');
  EXPECT_EQ(bytes[1864], 'B');
  UploadToolSettings fresh;
  EXPECT_EQ(fresh.firmwareVersion(), 3000);
}

// 2500 is not a listed code, so the window selects row 5 and then reads back that row's code,
// 3000.
TEST_F(WindowTest, AnUnknownStoredCodeSelectsTheLastRowAndIsReadBackAs3000) {
  UploadToolSettings settings;
  settings.setFirmwareVersion(2500);
  SaveSettings(store, settings);
  Open();
  EXPECT_EQ(view.selected[kIdVersionList], 5);
  EXPECT_EQ(window->settings().firmwareVersion(), 3000);
}

// Once the firmware file vanishes, Refresh turns off its upload and save but keeps the label.
// SaveAll stores the record with the path still in it, and only the next Refresh shows the bare
// caption.
TEST_F(WindowTest, AVanishedFileKeepsItsLabelUntilASaveClearsIt) {
  StoreRecord(AllFiles(3000));
  Open();
  Connect(true);
  existing.erase("/data/file0");
  window->Refresh();
  EXPECT_FALSE(view.enabled[kIdUploadFirmware]);
  EXPECT_FALSE(view.enabled[kIdSaveFirmware]);
  EXPECT_EQ(view.texts[kIdChooseFirmware], "SELECTED FIRMWARE\n\xAB/data/file0\xBB");
  window->SaveAll();
  UploadToolSettings stored;
  LoadSettings(store, stored);
  EXPECT_EQ(stored.path(FileGroup::kFirmware), "/data/file0") << "kept in the stored copy";
  window->Refresh();
  EXPECT_EQ(view.texts[kIdChooseFirmware], "SELECT FIRMWARE");
}

// The version is read from the view's selection at the click, so row 1 gives 1310 even though 3000
// was stored. The secondary 12x24 upload gets /data/file4 with slot 1 and font 1. The wide 20x20
// printout gets set 3 and scale 1, and reset gets no parameters.
TEST_F(WindowTest, ButtonsHandTheWorkerTheListsAtTheMomentOfTheClick) {
  StoreRecord(AllFiles(3000));
  Open();
  Connect(true);
  view.selected[kIdVersionList] = 1;  // the person picks 1.31 and clicks at once
  window->OnButton(kIdUploadSecondary12x24);
  ASSERT_EQ(view.operations.size(), 1u);
  EXPECT_EQ(view.operations[0].worker, &CharsetUploadWorker);
  EXPECT_EQ(view.operations[0].printer, "K-72 Receipt");
  const auto *params = static_cast<CharsetUploadParams *>(view.operations[0].parameters);
  EXPECT_EQ(params->firmwareVersion, 1310);
  EXPECT_STREQ(params->path, "/data/file4");
  EXPECT_EQ(params->slot, 1);
  EXPECT_EQ(params->font, 1);

  window->OnButton(kIdPrintWide20x20);
  const auto *wide = static_cast<WidePrintoutParams *>(view.operations[1].parameters);
  EXPECT_EQ(wide->set, 3);
  EXPECT_EQ(wide->scale, 1);
  window->OnButton(kIdReset);
  EXPECT_EQ(view.operations[2].worker, &ResetWorker);
  EXPECT_EQ(view.operations[2].parameters, nullptr);
}

TEST_F(WindowTest, ChoosingAFileStoresItAndTheBinaryNameGetsItsExtension) {
  Open();
  // The answers are used in order: a cancel, then "/data/out", which gains .K72BIN, then a charset
  // path that is kept as given.
  view.answers = {std::nullopt, std::string("/data/out"), std::string("/data/a.08X16.K72CS")};
  window->OnButton(kIdChooseBinary);
  EXPECT_EQ(window->settings().path(FileGroup::kBinary), "") << "cancel changes nothing";
  window->OnButton(kIdChooseBinary);
  EXPECT_EQ(window->settings().path(FileGroup::kBinary), "/data/out.K72BIN");
  window->OnButton(kIdChooseSecondary08x16);
  EXPECT_EQ(window->settings().path(FileGroup::kSecondary08x16), "/data/a.08X16.K72CS");
  // The cancelled dialog is recorded too, so there are three requests.
  ASSERT_EQ(view.requests.size(), 3u);
  EXPECT_EQ(view.requests[2].title, "SELECT K-72 SECONDARY CHARSET 08X16 FILE ...");
  EXPECT_EQ(view.requests[2].filters[0], std::make_pair(std::string("K72 CHARSET (*.08X16.K72CS)"),
                                                        std::string("*.08X16.K72CS")));
  EXPECT_EQ(view.requests[2].filters.size(), 3u);
  EXPECT_FALSE(view.requests[2].save);
}

}  // namespace
}  // namespace k72::uploadtool
