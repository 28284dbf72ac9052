// Memory for the blocks a copy passes through, in 2 MiB pages where the system offers them.
//
// The first touch of each page of fresh memory costs a page fault, and a virtual machine can make each one
// cost 10-15 microseconds: in 4 KiB pages, a copying thread's buffer of 256 KiB takes 64 faults, of 1 MiB
// 256 (two threads' 1 MiB took several milliseconds of a 70 ms conversion). A 2 MiB page takes one fault.
// Where the system keeps large pages for itself, the memory comes in 4 KiB pages as from any allocation.
#pragma once

#include <cstddef>
#include <span>

namespace quorvel {

class BlockBuffer {
 public:
  // Zeroed memory of at least `bytes` bytes, aligned for any type. Raises std::bad_alloc when there is none.
  explicit BlockBuffer(std::size_t bytes);
  ~BlockBuffer();
  BlockBuffer(const BlockBuffer&) = delete;
  BlockBuffer& operator=(const BlockBuffer&) = delete;

  // `count` objects of type T from byte `offset` on, which must be a multiple of T's alignment and end
  // within the buffer.
  template <typename T>
  std::span<T> Carve(std::size_t offset, std::size_t count) const {
    return std::span<T>(reinterpret_cast<T*>(data_ + offset), count);
  }

 private:
  std::byte* mapping_ = nullptr;
  std::size_t mapping_size_ = 0;
  std::byte* data_ = nullptr;
};

}  // namespace quorvel
