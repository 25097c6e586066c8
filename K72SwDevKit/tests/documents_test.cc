/*
 * Checks how documents work. Start is refused for printers that are not K-72 printers. Appends are
 * stored in chunks of up to 10240 bytes, or in one chunk sized to a larger append. Chunks are read
 * back by index, and printing gives the job a default name. The fixture starts a document named
 * Receipt on Till before each test and ends it afterwards. ChunkLengths and Append work on that
 * document, and DocumentBytes from the test machine returns all of its bytes.
 */
#include <cstring>
#include <vector>

#include "K72Platform/K72Platform.h"
#include "sdk_test_machine.h"

namespace k72::sdk::testing {
namespace {

class Documents : public SdkMachine {
 protected:
  void SetUp() override {
    SdkMachine::SetUp();
    AddPrinter("Till");
    document_ = K72Sdk_DmStartDocument("Till", "Receipt");
    ASSERT_NE(document_, nullptr);
  }
  void TearDown() override {
    K72Sdk_DmEndDocument(document_);
    SdkMachine::TearDown();
  }
  // The used length of every chunk.
  std::vector<uint32_t> ChunkLengths() {
    // Asks for chunk 0, 1 and so on until GetDocumentData returns null, collecting each chunk's
    // used length.
    std::vector<uint32_t> lengths;
    uint32_t length = 0;
    while (K72Sdk_DmGetDocumentData(document_, &length, static_cast<int32_t>(lengths.size())))
      lengths.push_back(length);
    return lengths;
  }
  // Appends count copies of value, 'A' by default, in one call.
  int Append(uint32_t count, uint8_t value = 0x41) {
    std::vector<uint8_t> bytes(count, value);
    return K72Sdk_DmAddDocumentData(document_, bytes.data(), count);
  }
  DocumentHandle document_ = nullptr;
};

TEST_F(Documents, StartRefusesPrintersThatAreNotK72Printers) {
  AddPrinter("Office", "Generic Text Only");
  struct Case {
    const char *name;
  };
  for (const char *name : {"Office", "No such printer", static_cast<const char *>(nullptr)}) {
    SCOPED_TRACE(name ? name : "(null)");
    K72Pf_SetLastError(0);
    EXPECT_EQ(K72Sdk_DmStartDocument(name, nullptr), nullptr);
    // Only the unknown name and null are checked for error 1011. Office's refusal is checked by
    // its null return alone.
    if (name == nullptr || std::strcmp(name, "Office") != 0) {
      EXPECT_EQ(K72Pf_GetLastError(), 1011u);
    }
  }
}

TEST_F(Documents, DefaultNameAndJobNumber) {
  DocumentHandle unnamed = K72Sdk_DmStartDocument("Till", nullptr);
  ASSERT_NE(unnamed, nullptr);
  ASSERT_EQ(K72Sdk_DmAddDocumentData(unnamed, reinterpret_cast<const uint8_t *>("x"), 1), 1);
  EXPECT_EQ(K72Sdk_DmPrintDocument(unnamed), 1);
  std::string job_name;
  TakeJob(&job_name);
  // An unnamed document prints under the default job name followed by the job number [01].
  EXPECT_EQ(job_name, "K72-SDK-DOCUMENT [01]");
  K72Sdk_DmEndDocument(unnamed);
}

TEST_F(Documents, ChunksFillTo10240AndAnAppendIsNeverSplit) {
  // 100 + 10140 fills the first chunk to exactly 10240, so the next single byte opens a second
  // chunk.
  EXPECT_EQ(Append(100), 1);
  EXPECT_EQ(ChunkLengths(), std::vector<uint32_t>{100});
  EXPECT_EQ(Append(10140), 1);
  EXPECT_EQ(ChunkLengths(), std::vector<uint32_t>{10240});
  EXPECT_EQ(Append(1), 1);
  EXPECT_EQ(ChunkLengths(), (std::vector<uint32_t>{10240, 1}));
  EXPECT_EQ(Append(10240), 1);  // does not fit the 10239 bytes left: a new chunk
  EXPECT_EQ(ChunkLengths(), (std::vector<uint32_t>{10240, 1, 10240}));
}

TEST_F(Documents, ALargeAppendGetsAChunkOfItsOwnSize) {
  EXPECT_EQ(Append(3), 1);
  // A 20000-byte append is larger than a chunk, so it gets one chunk of 20000. The 1 byte after it
  // goes into a new chunk though the first still has 10237 bytes free: appends only go to the last
  // chunk.
  EXPECT_EQ(Append(20000, 0x42), 1);
  EXPECT_EQ(Append(1, 0x43), 1);
  EXPECT_EQ(ChunkLengths(), (std::vector<uint32_t>{3, 20000, 1}));
  std::vector<uint8_t> bytes = DocumentBytes(document_);
  // Bytes 0–2 are A, 3–20002 are B and 20003 is C; the checks touch each boundary.
  ASSERT_EQ(bytes.size(), 20004u);
  EXPECT_EQ(bytes[2], 0x41);
  EXPECT_EQ(bytes[3], 0x42);
  EXPECT_EQ(bytes[20002], 0x42);
  EXPECT_EQ(bytes[20003], 0x43);
}

TEST_F(Documents, RefusedAppendsLeaveTheDocumentAlone) {
  const uint8_t byte = 1;
  // A zero count, null data and a null document are each refused with 0, and no chunk is made.
  EXPECT_EQ(K72Sdk_DmAddDocumentData(document_, &byte, 0), 0);
  EXPECT_EQ(K72Sdk_DmAddDocumentData(document_, nullptr, 1), 0);
  EXPECT_EQ(K72Sdk_DmAddDocumentData(nullptr, &byte, 1), 0);
  EXPECT_TRUE(ChunkLengths().empty());
}

TEST_F(Documents, GetDataRules) {
  // length is left as it was by every refused call. Only the index just past the last chunk sets
  // it to 0.
  uint32_t length = 77;
  EXPECT_EQ(K72Sdk_DmGetDocumentData(document_, &length, 0), nullptr);  // empty document
  EXPECT_EQ(length, 77u);
  Append(5);
  EXPECT_EQ(K72Sdk_DmGetDocumentData(document_, &length, -1), nullptr);
  EXPECT_EQ(length, 77u);
  EXPECT_EQ(K72Sdk_DmGetDocumentData(document_, nullptr, 0), nullptr);
  EXPECT_EQ(K72Sdk_DmGetDocumentData(nullptr, &length, 0), nullptr);
  EXPECT_EQ(length, 77u);
  EXPECT_EQ(K72Sdk_DmGetDocumentData(document_, &length, 1), nullptr);  // past the last chunk
  EXPECT_EQ(length, 0u);
  const uint8_t *first = K72Sdk_DmGetDocumentData(document_, &length, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(length, 5u);
  Append(10000);  // a new chunk; the first one's bytes do not move
  // The pointer to a chunk stays the same after later appends add chunks.
  EXPECT_EQ(K72Sdk_DmGetDocumentData(document_, &length, 0), first);
  // EndDocument accepts a null document.
  K72Sdk_DmEndDocument(nullptr);
}

}  // namespace
}  // namespace k72::sdk::testing
