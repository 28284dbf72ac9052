// Memory for the blocks a copy passes through.
//
// The first touch of each page of fresh memory costs a page fault, and a virtual machine can make each one
// cost 10-15 microseconds: in 4 KiB pages, the two copying threads' buffers of 256 KiB take 128 faults, a
// few percent of a 70 ms conversion. A 2 MiB page takes one fault, but it is fresh memory every time and
// takes up to a few milliseconds to clear on such a machine; memory from the allocator is reused from one
// conversion to the next in a run of many small images. So large pages serve one large copy, the allocator
// many small ones. Where the system keeps large pages for itself, they come in 4 KiB pages.
#pragma once

#include <cstddef>
#include <span>

namespace quorvel {

class BlockBuffer {
 public:
  enum class Pages { kAllocator, kLarge };

  // `value` rounded up to a multiple of `multiple`, to lay out the parts carved from a buffer.
  static constexpr std::size_t RoundUp(std::size_t value, std::size_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
  }

  // Memory of at least `bytes` bytes, aligned to 64 bytes. Raises std::bad_alloc when there is none.
  BlockBuffer(std::size_t bytes, Pages pages);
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
  Pages pages_;
  std::byte* memory_ = nullptr;
  std::size_t memory_size_ = 0;
  std::byte* data_ = nullptr;
};

}  // namespace quorvel
