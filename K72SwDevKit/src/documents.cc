// The document object: start, append, read back, end.
#include "K72TB.h"
#include "document.h"
#include "printer_check.h"

namespace k72::sdk {

// Returns true as soon as any chunk holds at least one byte. A document with no chunks, or with
// only empty chunks, counts as having no data, which is how the print functions refuse it.
bool HasData(const K72Document &document) {
  for (const DocumentChunk *chunk = document.chunks; chunk != nullptr; chunk = chunk->next)
    if (chunk->used > 0) return true;
  return false;
}

namespace {

// Frees the chunks first, each one's data block and then its record, and after them the two names
// and the document itself. After this call the document pointer is dangling.
void FreeDocument(K72Document *document) {
  DocumentChunk *chunk = document->chunks;
  while (chunk != nullptr) {
    // Reads the successor before the chunk record is freed two lines below; reading it after the
    // free would touch released memory.
    DocumentChunk *next = chunk->next;
    K72Tb_LmMemFree(chunk->data);
    K72Tb_LmMemFree(chunk);
    chunk = next;
  }
  K72Tb_LmMemFree(document->printerName);
  K72Tb_LmMemFree(document->documentName);
  K72Tb_LmMemFree(document);
}

}  // namespace
}  // namespace k72::sdk

extern "C" DocumentHandle K72Sdk_DmStartDocument(const char *printerName,
                                                 const char *documentName) {
  // Refuses any name that is not a K-72 printer before allocating anything, so a refused call
  // leaves nothing to free.
  if (!k72::sdk::IsK72Printer(printerName)) return nullptr;
  auto *document = static_cast<K72Document *>(K72Tb_LmMemAlloc(sizeof(K72Document)));
  if (document == nullptr) return nullptr;
  // Clears the fields before the string copies, so that FreeDocument below reads defined pointers
  // when only one of the copies succeeded.
  document->printerName = nullptr;
  document->documentName = nullptr;
  document->chunks = nullptr;
  document->jobNumber = K72_JOB_NONE;
  document->printerName = K72Tb_LmMemAllocStrA(printerName);
  // A null document name is replaced by kDefaultDocumentName, so documentName is never null in a
  // started document.
  document->documentName =
      K72Tb_LmMemAllocStrA(documentName != nullptr ? documentName : k72::sdk::kDefaultDocumentName);
  if (document->printerName == nullptr || document->documentName == nullptr) {
    k72::sdk::FreeDocument(document);
    return nullptr;
  }
  return document;
}

extern "C" int K72Sdk_DmAddDocumentData(DocumentHandle document, const uint8_t *data,
                                        uint32_t length) {
  // Null or empty input returns 0 and adds nothing, so this function never links a chunk whose
  // used count is 0.
  if (document == nullptr || data == nullptr || length == 0) return 0;
  // The walk leaves last at the tail chunk and link at that chunk's next field, or at the list
  // head when the list is empty. The new chunk can then be attached without a second walk.
  DocumentChunk **link = &document->chunks;
  DocumentChunk *last = nullptr;
  while (*link != nullptr) {
    last = *link;
    link = &last->next;
  }
  // An append is never split: it goes whole into the last chunk or starts a new one.
  if (last != nullptr && last->capacity - last->used >= length) {
    // For example, a last chunk with capacity 100 and 90 bytes used takes a 10-byte append here.
    // An 11-byte append instead opens a new chunk.
    K72Tb_LsMemCpy(last->data + last->used, static_cast<int32_t>(last->capacity - last->used), data,
                   static_cast<int32_t>(length));
    last->used += length;
    return 1;
  }
  if (length > static_cast<uint32_t>(INT32_MAX)) return 0;  // larger than one block can hold
  // A new chunk is kChunkCapacity bytes, or exactly length bytes when one append is larger than
  // that. Such an oversized chunk is full at once, so the next append starts another chunk.
  const uint32_t capacity = length > k72::sdk::kChunkCapacity ? length : k72::sdk::kChunkCapacity;
  auto *chunk = static_cast<DocumentChunk *>(K72Tb_LmMemAlloc(sizeof(DocumentChunk)));
  if (chunk == nullptr) return 0;
  chunk->data = static_cast<uint8_t *>(K72Tb_LmMemAlloc(capacity));
  if (chunk->data == nullptr) {
    K72Tb_LmMemFree(chunk);
    return 0;
  }
  chunk->capacity = capacity;
  K72Tb_LsMemCpy(chunk->data, static_cast<int32_t>(capacity), data, static_cast<int32_t>(length));
  chunk->used = length;
  chunk->next = nullptr;
  *link = chunk;
  return 1;
}

extern "C" const uint8_t *K72Sdk_DmGetDocumentData(DocumentHandle document, uint32_t *length,
                                                   int32_t index) {
  // On these early refusals *length is not written. Past this check it is set to 0 first, so an
  // index beyond the last chunk answers null with a length of 0.
  if (document == nullptr || document->chunks == nullptr || length == nullptr || index < 0)
    return nullptr;
  *length = 0;
  const DocumentChunk *chunk = document->chunks;
  // Index 0 is the first chunk, in the order of the appends.
  for (int32_t i = 0; i < index && chunk != nullptr; ++i) chunk = chunk->next;
  if (chunk == nullptr) return nullptr;
  *length = chunk->used;
  return chunk->data;
}

extern "C" void K72Sdk_DmEndDocument(DocumentHandle document) {
  if (document != nullptr) k72::sdk::FreeDocument(document);
}
