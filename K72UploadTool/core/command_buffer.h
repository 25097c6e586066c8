// A fixed-size buffer that toolbox encoders are chained into: each call writes at the current
// end with the room left, and the end advances by what it wrote (0 when it did not fit).
//
//   CommandBuffer buffer(500);
//   buffer.Add(K72Tb_LcSetPrintMode, uint8_t{1});
//   buffer.Add(K72Tb_LcSetText, "Hello\n");
//   buffer.Raw(" 010  [0a]  ");
//   phase.Write(buffer.bytes(), 5000);
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace k72::uploadtool {

class CommandBuffer {
 public:
  explicit CommandBuffer(size_t size) : data_(size) {}

  template <typename Encoder, typename... Args>
  void Add(Encoder encoder, Args... args) {
    used_ += encoder(data_.data() + used_, static_cast<uint32_t>(data_.size() - used_), args...);
  }
  // Bytes put in as they are (no terminating zero); dropped when they do not fit.
  void Raw(std::string_view bytes) {
    if (bytes.size() > data_.size() - used_) return;
    std::memcpy(data_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void Byte(uint8_t byte) { Raw(std::string_view(reinterpret_cast<const char *>(&byte), 1)); }
  void Clear() { used_ = 0; }
  std::span<const uint8_t> bytes() const { return {data_.data(), used_}; }
  size_t size() const { return used_; }

 private:
  std::vector<uint8_t> data_;
  size_t used_ = 0;
};

}  // namespace k72::uploadtool
