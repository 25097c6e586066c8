// A first-in first-out queue of bytes: appended at the back, taken from the front, without
// moving the bytes on every take and without clearing room it hands out for a read(). The port
// monitor keeps what goes to the printer, what the printer sent and what a client sent in these.
//
//   k72::monitor::ByteQueue queue;
//   queue.Append(bytes);
//   uint8_t *room = queue.Reserve(4096);                 // read() into it, then
//   queue.Commit(n);                                     // keep the n bytes read
//   std::span<const uint8_t> front = queue.Front();      // all bytes waiting, oldest first
//   queue.Consume(front.size());
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace k72::monitor {

class ByteQueue {
 public:
  size_t size() const { return tail_ - head_; }
  bool empty() const { return tail_ == head_; }
  std::span<const uint8_t> Front() const { return {buffer_.get() + head_, tail_ - head_}; }

  void Append(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
    Commit(bytes.size());
  }
  // Room for n more bytes at the back (not cleared), to be filled by a read(); Commit() keeps
  // what was filled. Nothing else may change the queue in between.
  uint8_t *Reserve(size_t n) {
    if (capacity_ - tail_ < n) MakeRoom(n);
    return buffer_.get() + tail_;
  }
  void Commit(size_t used) { tail_ += std::min(used, capacity_ - tail_); }

  void Consume(size_t n) {
    head_ += std::min(n, size());
    if (head_ == tail_) head_ = tail_ = 0;
  }
  void Clear() { head_ = tail_ = 0; }

 private:
  // Moves the bytes waiting to the start, and grows the buffer when that is not enough.
  void MakeRoom(size_t n) {
    const size_t waiting = size();
    if (capacity_ - waiting >= n && head_ > 0) {
      std::memmove(buffer_.get(), buffer_.get() + head_, waiting);
    } else {
      const size_t capacity = std::max({capacity_ * 2, waiting + n, size_t{4096}});
      std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity]);
      if (waiting > 0) std::memcpy(bigger.get(), buffer_.get() + head_, waiting);
      buffer_ = std::move(bigger);
      capacity_ = capacity;
    }
    head_ = 0;
    tail_ = waiting;
  }

  std::unique_ptr<uint8_t[]> buffer_;
  size_t capacity_ = 0;
  size_t head_ = 0;
  size_t tail_ = 0;
};

}  // namespace k72::monitor
