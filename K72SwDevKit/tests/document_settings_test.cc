/*
 * Checks the bytes that K72Sdk_DmAddDocumentInitialSettings and K72Sdk_DmAddDocumentFinalSettings
 * append to a document, driven by the K72-SETTINGS record stored for printer Till. Each test edits
 * a copy of DefaultSettingsRecord at fixed offsets and stores it with StoreRecord. Sequence then
 * starts a fresh document, calls one member and returns its bytes. Both members append, in order,
 * an optional feed or cut, an escape text, the speed, quality and energy group, and a second
 * escape text. A record of the wrong size or version gives the defaults.
 */
#include <cstring>
#include <vector>

#include "sdk_test_machine.h"

namespace k72::sdk::testing {
namespace {

using Bytes = std::vector<uint8_t>;

class DocumentSettings : public SdkMachine {
 protected:
  void SetUp() override {
    SdkMachine::SetUp();
    AddPrinter("Till");
  }
  // Each returns the bytes a fresh document holds after one call of the named member.
  Bytes Initial() { return Sequence(K72Sdk_DmAddDocumentInitialSettings); }
  Bytes Final() { return Sequence(K72Sdk_DmAddDocumentFinalSettings); }
  // Starts a new document on Till every time, so each call reads the record as it is stored at
  // that moment. The document is ended once its bytes are copied.
  Bytes Sequence(int (*add)(DocumentHandle)) {
    DocumentHandle document = K72Sdk_DmStartDocument("Till", nullptr);
    EXPECT_NE(document, nullptr);
    EXPECT_EQ(add(document), 1);
    Bytes bytes = DocumentBytes(document);
    K72Sdk_DmEndDocument(document);
    return bytes;
  }
  static Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
};

// The group both members append while the record leaves speed, quality and energy at their
// defaults.
const Bytes kDefaultSpeedQualityEnergy = {0x1B, 0x73, 97, 0x1D, 0x45, 0x00, 0x1C, 0x45, 100};

TEST_F(DocumentSettings, DefaultsWhenNothingIsStored) {
  EXPECT_EQ(Initial(), kDefaultSpeedQualityEnergy);  // no feed, no cut
  EXPECT_EQ(Final(), Join({{0x1B, 0x4A, 160}, kDefaultSpeedQualityEnergy}));
  EXPECT_TRUE(StoredRecord("Till", "K72-SETTINGS").empty());  // reading stores nothing
}

TEST_F(DocumentSettings, FeedsFromTheStoredDistance) {
  struct Case {
    int32_t distance;
    Bytes feed;
  };
  // The distance becomes one feed byte, 8 per unit: 31 gives 248 forward (0x4A) and -10 gives 80
  // backward (0x4B). 32 would give 256 and is held at 255, as are -32 and INT32_MIN, and 0 appends
  // no feed.
  const Case cases[] = {
      {-10, {0x1B, 0x4B, 80}},  {31, {0x1B, 0x4A, 248}},        {32, {0x1B, 0x4A, 255}},
      {-32, {0x1B, 0x4B, 255}}, {INT32_MIN, {0x1B, 0x4B, 255}}, {0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.distance);
    // Both feeds are switched on with the same distance, at 28 and 32 for the start and at 36 and
    // 40 for the end, so Initial and Final must match.
    Bytes record = DefaultSettingsRecord();
    record[28] = 1;  // feed at start on
    PutLe32(record, 32, static_cast<uint32_t>(c.distance));
    record[36] = 1;
    PutLe32(record, 40, static_cast<uint32_t>(c.distance));
    StoreRecord("Till", "K72-SETTINGS", record);
    EXPECT_EQ(Initial(), Join({c.feed, kDefaultSpeedQualityEnergy}));
    EXPECT_EQ(Final(), Join({c.feed, kDefaultSpeedQualityEnergy}));
  }
}

TEST_F(DocumentSettings, CutterModesAndSwitchesOff) {
  const Bytes full_cut = {0x1B, 0xCD, 0x04, 0xE8, 0x00, 0x00, 0x00, 0x00};
  const Bytes partial_cut = {0x1B, 0xCD, 0x04, 0xE8, 0x01, 0x00, 0x00, 0x00};
  struct Case {
    uint16_t mode;
    Bytes cut;
  };
  // The mode is a little-endian 16-bit value at offset 870. Mode 0 cuts nothing, 1 and 7 both give
  // the partial cut, and 2 gives the full cut.
  const Case cases[] = {{0, {}}, {1, partial_cut}, {2, full_cut}, {7, partial_cut}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    Bytes record = DefaultSettingsRecord();
    record[36] = 0;  // no feed at the end
    record[870] = static_cast<uint8_t>(c.mode);
    record[871] = static_cast<uint8_t>(c.mode >> 8);
    StoreRecord("Till", "K72-SETTINGS", record);
    EXPECT_EQ(Initial(), Join({c.cut, kDefaultSpeedQualityEnergy}));
    EXPECT_EQ(Final(), kDefaultSpeedQualityEnergy);  // the end never cuts
  }
}

TEST_F(DocumentSettings, EscapeTextsSpeedQualityAndEnergyInTheirOrder) {
  // The four escape texts lie 201 bytes apart, at 60, 261, 462 and 663. Initial puts the group
  // between the first two, and Final between the last two. Bracketed hex gives its bytes, and
  // quoted text gives its characters.
  Bytes record = DefaultSettingsRecord();
  std::strcpy(reinterpret_cast<char *>(&record[60]), "[01]");
  std::strcpy(reinterpret_cast<char *>(&record[261]), "\"B\"");
  std::strcpy(reinterpret_cast<char *>(&record[462]), "[03 04]");
  std::memset(&record[663], 'E', 201);  // a field without its terminator stops at its end
  record[16] = 1;                       // the extended speed
  PutLe32(record, 24, 0x1F5);
  PutLe32(record, 8, 5);
  PutLe32(record, 12, 0x180);
  record[36] = 0;
  StoreRecord("Till", "K72-SETTINGS", record);
  // After the record changes at 16, 24, 8 and 12, both members append this same group.
  const Bytes rest = {0x1B, 0xCD, 0x02, 0x42, 0xF5, 0x1E, 0x1D, 0x45, 0x01, 0x1C, 0x45, 0x80};
  EXPECT_EQ(Initial(), Join({{0x01}, rest, {'B'}}));
  EXPECT_EQ(Final(), Join({{0x03, 0x04}, rest, Bytes(201, 'E')}));
}

TEST_F(DocumentSettings, AStoredRecordOfTheWrongSizeOrVersionGivesTheDefaults) {
  // Offset 4 set to 5 gives a record of another version, and a record one byte longer is refused
  // too. Both switch feed at start on, so an appended feed would show that the record was used.
  Bytes old_version = DefaultSettingsRecord();
  old_version[4] = 5;
  old_version[28] = 1;
  StoreRecord("Till", "K72-SETTINGS", old_version);
  EXPECT_EQ(Initial(), kDefaultSpeedQualityEnergy);
  Bytes too_long = DefaultSettingsRecord();
  too_long.push_back(0);
  too_long[28] = 1;
  StoreRecord("Till", "K72-SETTINGS", too_long);
  EXPECT_EQ(Initial(), kDefaultSpeedQualityEnergy);
}

TEST_F(DocumentSettings, MissingDocumentOrPrinter) {
  EXPECT_EQ(K72Sdk_DmAddDocumentInitialSettings(nullptr), 0);
  EXPECT_EQ(K72Sdk_DmAddDocumentFinalSettings(nullptr), 0);
  DocumentHandle document = K72Sdk_DmStartDocument("Till", nullptr);
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(K72Sdk_DcAddText(document, "x"), 1);
  // The printer is deleted while the document is open. The initial settings then return 0, and
  // printing returns 255 though the document already holds data.
  K72PrinterHandle *printer = platform::OpenPrinter("Till", platform::kPrinterAllAccess);
  ASSERT_TRUE(platform::DeletePrinter(printer));
  platform::ClosePrinter(printer);
  EXPECT_EQ(K72Sdk_DmAddDocumentInitialSettings(document), 0);
  EXPECT_EQ(K72Sdk_DmPrintDocument(document), 255);
  K72Sdk_DmEndDocument(document);
}

}  // namespace
}  // namespace k72::sdk::testing
