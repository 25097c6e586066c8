// A first-in first-out queue of bytes: appended at the back, taken from the front, without
// moving the bytes on every take. The port monitor keeps what goes to the printer and what the
// printer sent in these.
//
//   k72::monitor::ByteQueue queue;
//   queue.Append(bytes);
//   std::span<const uint8_t> front = queue.Front();   // all bytes waiting, oldest first
//   queue.Consume(n);
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace k72::monitor {

class ByteQueue {
 public:
  size_t size() const { return bytes_.size() - head_; }
  bool empty() const { return size() == 0; }
  std::span<const uint8_t> Front() const {
    return std::span<const uint8_t>(bytes_).subspan(head_);
  }

  void Append(std::span<const uint8_t> bytes) {
    Compact(bytes.size());
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  // Room for n more bytes at the back, to be filled by a read(); Commit() keeps what was read.
  uint8_t *Reserve(size_t n) {
    Compact(n);
    reserved_from_ = bytes_.size();
    bytes_.resize(bytes_.size() + n);
    return bytes_.data() + reserved_from_;
  }
  void Commit(size_t used) { bytes_.resize(reserved_from_ + used); }

  void Consume(size_t n) {
    head_ += std::min(n, size());
    if (head_ == bytes_.size()) Clear();
  }
  void Clear() {
    bytes_.clear();
    head_ = 0;
  }

 private:
  // Drops the consumed front before the buffer grows.
  void Compact(size_t adding) {
    if (head_ > 0 && bytes_.size() + adding > bytes_.capacity()) {
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }

  std::vector<uint8_t> bytes_;
  size_t head_ = 0;
  size_t reserved_from_ = 0;
};

}  // namespace k72::monitor
