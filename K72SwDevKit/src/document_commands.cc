// The document command family. Every K72Sdk_DcAdd<Name> asks its toolbox encoder for the size,
// encodes into a scratch block of exactly that size and appends what the encoder wrote. The
// members are generated from document_commands.def; K72SDK.h declares each one by name, and the
// compiler checks every definition against its declaration.
#include "K72SDK.h"
#include "K72TB.h"

namespace k72::sdk {
namespace {

// The size-query / allocate / encode / append pattern around one encoder call.
template <typename Encode>
int AppendEncoded(DocumentHandle document, Encode encode) {
  if (document == nullptr) return 0;
  const uint32_t need = encode(nullptr, 0u);
  if (need == 0) return 0;
  auto *scratch = static_cast<uint8_t *>(K72Tb_LmMemAlloc(need));
  if (scratch == nullptr) return 0;
  const uint32_t written = encode(scratch, need);
  const int appended = K72Sdk_DmAddDocumentData(document, scratch, written);
  K72Tb_LmMemFree(scratch);
  return appended;
}

}  // namespace
}  // namespace k72::sdk

#define K72_UNPAREN(...) __VA_ARGS__
#define K72_DOCUMENT_COMMAND(Name, parameters, arguments)                             \
  extern "C" int K72Sdk_DcAdd##Name(DocumentHandle document K72_UNPAREN parameters) { \
    return k72::sdk::AppendEncoded(document, [&](uint8_t *buffer, uint32_t size) {    \
      return K72Tb_LcSet##Name(buffer, size K72_UNPAREN arguments);                   \
    });                                                                               \
  }
#include "document_commands.def"
#undef K72_DOCUMENT_COMMAND
#undef K72_UNPAREN
