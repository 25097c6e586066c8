// Configuration and manufacturing uploads: one record of values or texts, sent as a single block
// (a sector start and one record piece). Records begin with their format number and length and
// end with the CRC-16 of everything before it, all little-endian.
#include <cstring>
#include <new>

#include "K72Platform/last_error.h"
#include "upload_session.h"

namespace k72::toolbox {
namespace {

namespace platform = k72::platform;

// Format 1 record: four header bytes, the shared values at offsets 4 to 9, and the CRC at 10 and
// 11.
constexpr size_t kFormat1Size = 12;
// Format 2 record, the longest of the three: values and corrections at 4 to 24, two text fields at
// 25 and 42, value10 at 60 and 61, and the CRC in the last two bytes.
constexpr size_t kFormat2Size = 94;
// Manufacturing record: three text fields at 4, 21 and 38, and the CRC at 88 and 89.
constexpr size_t kManufacturingSize = 90;
constexpr size_t kTextField = 17;  // 16 characters and a terminator

// Holds one finished block, a sector start followed by a record piece, built once in the
// constructor. Every fetch hands out these same bytes.
class PieceSession : public K72UploadSession {
 public:
  static constexpr Kind kKind = Kind::kPiece;
  PieceSession(uint8_t sector, std::span<const uint8_t> record) : K72UploadSession(kKind) {
    BlockWriter out(std::span<uint8_t>(bytes, sizeof bytes));
    out.SectorStart(sector);
    out.RecordPiece(record);
    size = out.size();
  }
  // Sized for the longest record plus the four-byte record piece header. A larger record would
  // make BlockWriter abort.
  uint8_t bytes[kSectorStartSize + 4 + kFormat2Size] = {};
  size_t size = 0;
};

// Little-endian: 0x1234 is stored as 34 12.
void PutU16(uint8_t *at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// Format number and length at the start, the CRC of the rest at the end.
void Frame(std::span<uint8_t> record, uint16_t format) {
  // Frame must run after every field is written, because the CRC covers bytes 0 to size - 3,
  // header included. For format 1 the length bytes are 0C 00, and the CRC of the first ten bytes
  // lands at offsets 10 and 11.
  PutU16(record.data(), format);
  PutU16(record.data() + 2, static_cast<uint16_t>(record.size()));
  PutU16(record.data() + record.size() - 2, Crc16(0, record.first(record.size() - 2)));
}

// Up to 16 characters of text; the rest of the field stays zero, so the text is terminated.
void PutText(uint8_t *field, const char *text) {
  // At most 16 bytes are copied. The terminating 17th byte depends on the record having been
  // zero-initialised.
  const size_t length = strnlen(text, kTextField - 1);
  std::memcpy(field, text, length);
}

bool InRange(int32_t value, int32_t low, int32_t high) {
  return value >= low && value <= high;
}

bool FitsField(const char *text) {
  // True when a terminator lies within the first 17 bytes, that is, when the text has at most 16
  // characters. A 17-character text fails.
  return text != nullptr && strnlen(text, kTextField) < kTextField;
}

// The values both configuration formats share, at record offsets 4 to 9.
void PutCommonValues(uint8_t *record, uint16_t versionCode, int32_t value1, int32_t value2,
                     int32_t value4, int32_t value5) {
  // The callers accept value1 up to 7, but at most 5 is stored, so 6 and 7 both become 5.
  record[4] = static_cast<uint8_t>(value1 > 5 ? 5 : value1);
  // value2 is spread over two flags: 0 gives 0 0, 1 gives 1 0, and 2 gives 1 1.
  record[5] = value2 != 0 ? 1 : 0;
  record[6] = value2 == 2 ? 1 : 0;
  record[7] = 1;
  record[8] = static_cast<uint8_t>(value4);
  // Below version 300 this byte is 1, whatever value5 is.
  record[9] = static_cast<uint8_t>(versionCode >= 300 ? value5 : 1);
}

// Sector 30 before version 3000 and 35 from then on. The manufacturing record sits one sector
// above.
uint8_t ConfigSector(uint16_t versionCode) {
  return versionCode < 3000 ? 30 : 35;
}
uint8_t ManufacturingSector(uint16_t versionCode) {
  return versionCode < 3000 ? 31 : 36;
}

// Sets the thread's last error and returns null, so a start function can fail in a single return.
K72UploadSession *Failed(uint32_t error) {
  platform::SetLastError(error);
  return nullptr;
}

K72UploadSession *MakePiece(uint8_t sector, std::span<const uint8_t> record) {
  // These entry points have no try block. With nothrow new, an exhausted heap becomes a memory
  // error instead of an exception crossing the C boundary.
  auto *piece = new (std::nothrow) PieceSession(sector, record);
  if (piece == nullptr) return Failed(platform::kErrorNotEnoughMemory);
  return piece;
}

// Shared fetch for configuration and manufacturing sessions. It takes no first flag, and each call
// returns the same single block.
int32_t GetPiece(K72UploadSession *handle, uint8_t **data, uint16_t *length) {
  ClearOutputs(data, length);
  auto *piece = SessionOf<PieceSession>(handle);
  if (piece == nullptr) return 0;
  SetOutputs(data, length, piece->bytes, piece->size);
  return 1;
}

}  // namespace
}  // namespace k72::toolbox

namespace tb = k72::toolbox;

extern "C" K72UploadSession *K72Tb_UcfStartConfigUpload(uint16_t versionCode, int32_t value1,
                                                        int32_t value2, int32_t value3,
                                                        int32_t value4, int32_t value5) {
  // value3 is checked for its range but the record has no place for it.
  if (!tb::InRange(value1, 0, 7) || !tb::InRange(value2, 0, 2) || !tb::InRange(value3, 0, 1) ||
      !tb::InRange(value4, 0, 1) || !tb::InRange(value5, 0, 2))
    return tb::Failed(k72::platform::kErrorInvalidParameter);
  uint8_t record[tb::kFormat1Size] = {};
  tb::PutCommonValues(record, versionCode, value1, value2, value4, value5);
  tb::Frame(record, 1);
  return tb::MakePiece(tb::ConfigSector(versionCode), record);
}

extern "C" K72UploadSession *K72Tb_UcfStartConfigUpload2(
    uint16_t versionCode, int32_t value1, int32_t value2, int32_t value3, int32_t value4,
    int32_t value5, int32_t value6, int32_t value7, int32_t value8, int32_t value9,
    const int16_t *corrections, const char *text1, const char *text2, int32_t value10) {
  // Versions 2000 to 2999 get a format 1 record; value6 to value10, the corrections and the texts
  // are then ignored.
  if (versionCode >= 2000 && versionCode < 3000)
    return K72Tb_UcfStartConfigUpload(versionCode, value1, value2, value3, value4, value5);
  if (versionCode < 2000) return tb::Failed(k72::platform::kErrorInvalidParameter);

  // The 16-bit cast turns negative values into large ones, so the upper-bound checks reject them
  // too: -1 becomes 65535 and fails <= 100.
  const auto factor8 = static_cast<uint16_t>(value8);
  const auto factor9 = static_cast<uint16_t>(value9);
  bool valid = tb::FitsField(text1) && tb::FitsField(text2) && corrections != nullptr &&
               tb::InRange(value1, 0, 7) && tb::InRange(value2, 0, 2) &&
               tb::InRange(value3, 0, 1) && tb::InRange(value4, 0, 1) &&
               tb::InRange(value5, 0, 2) && tb::InRange(value7, 0, 4) && factor8 <= 100 &&
               factor9 <= 2;
  // corrections must point to eleven values. Each is stored below as one two's-complement byte, so
  // -1 becomes FF.
  for (int i = 0; valid && i < 11; ++i) valid = tb::InRange(corrections[i], -125, 125);
  if (!valid) return tb::Failed(k72::platform::kErrorInvalidParameter);

  uint8_t record[tb::kFormat2Size] = {};
  tb::PutCommonValues(record, versionCode, value1, value2, value4, value5);
  // Only the low byte of value6 is stored.
  record[10] = static_cast<uint8_t>(value6);
  record[11] = static_cast<uint8_t>(value7);
  record[12] = static_cast<uint8_t>(factor8);
  record[13] = static_cast<uint8_t>(factor9);
  for (int i = 0; i < 11; ++i) record[14 + i] = static_cast<uint8_t>(corrections[i]);
  tb::PutText(record + 25, text1);
  tb::PutText(record + 42, text2);
  // Only the low 16 bits of value10 are stored, little-endian.
  tb::PutU16(record + 60, static_cast<uint16_t>(value10));
  tb::Frame(record, 2);
  return tb::MakePiece(tb::ConfigSector(versionCode), record);
}

extern "C" int32_t K72Tb_UcfGetConfigData(K72UploadSession *piece, uint8_t **data,
                                          uint16_t *length) {
  return tb::GetPiece(piece, data, length);
}

extern "C" void K72Tb_UcfEndConfigUpload(K72UploadSession *piece) {
  delete piece;
}

extern "C" K72UploadSession *K72Tb_UmfStartManufUpload(uint16_t versionCode, const char *text1,
                                                       const char *text2, const char *text3) {
  // The third text is cut to its field; the first two must fit it.
  if (!tb::FitsField(text1) || !tb::FitsField(text2) || text3 == nullptr || versionCode < 2000)
    return tb::Failed(k72::platform::kErrorInvalidParameter);
  uint8_t record[tb::kManufacturingSize] = {};
  tb::PutText(record + 4, text1);
  tb::PutText(record + 21, text2);
  tb::PutText(record + 38, text3);
  // The manufacturing record is also framed with format number 2, although its layout differs from
  // the configuration format 2 record.
  tb::Frame(record, 2);
  return tb::MakePiece(tb::ManufacturingSector(versionCode), record);
}

extern "C" int32_t K72Tb_UmfGetManufData(K72UploadSession *piece, uint8_t **data,
                                         uint16_t *length) {
  return tb::GetPiece(piece, data, length);
}

extern "C" void K72Tb_UmfEndManufUpload(K72UploadSession *piece) {
  // Both kinds are PieceSession objects made by MakePiece, so the configuration end function
  // releases this one too.
  K72Tb_UcfEndConfigUpload(piece);
}
