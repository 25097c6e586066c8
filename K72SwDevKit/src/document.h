// The print document behind a DocumentHandle: the printer, the document (job) name and the data
// list. The list grows in chunks that never move once made, so pointers handed out by
// K72Sdk_DmGetDocumentData stay valid until the document ends. All memory comes from the toolbox
// allocator.
#pragma once

#include <cstdint>

#include "K72SDK.h"

struct DocumentChunk {
  uint8_t *data;
  uint32_t capacity;
  uint32_t used;
  DocumentChunk *next;
};

struct K72Document {
  char *printerName;
  char *documentName;
  DocumentChunk *chunks;
  uint8_t jobNumber;  // 255 until printed with a job number
};

namespace k72::sdk {

inline constexpr uint32_t kChunkCapacity = 10240;
inline constexpr char kDefaultDocumentName[] = "K72-SDK-DOCUMENT";

// True when the document holds at least one byte.
bool HasData(const K72Document &document);

}  // namespace k72::sdk
