#include "platform/block_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace quorvel {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kAlignment = 64;

}  // namespace

BlockBuffer::BlockBuffer(std::size_t bytes, Pages pages) : pages_(pages) {
  if (bytes > SIZE_MAX / 2) throw std::bad_alloc();
  if (pages_ == Pages::kAllocator) {
    memory_size_ = bytes + kAlignment;
    memory_ = static_cast<std::byte*>(::operator new(memory_size_));
    const auto start = reinterpret_cast<std::uintptr_t>(memory_);
    data_ = memory_ + (BlockBuffer::RoundUp(start, kAlignment) - start);
    return;
  }
  // A large page must start on a 2 MiB boundary: the mapping takes one page more, and its start is rounded
  // up.
  const std::size_t size = BlockBuffer::RoundUp(bytes == 0 ? 1 : bytes, kLargePage);
  memory_size_ = size + kLargePage;
  void* const mapping =
      mmap(nullptr, memory_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  memory_ = static_cast<std::byte*>(mapping);
  const auto start = reinterpret_cast<std::uintptr_t>(memory_);
  data_ = memory_ + (BlockBuffer::RoundUp(start, kLargePage) - start);
  // Only advice: without large pages the memory is the same, in small pages.
  (void)madvise(data_, size, MADV_HUGEPAGE);
}

BlockBuffer::~BlockBuffer() {
  if (pages_ == Pages::kAllocator) {
    ::operator delete(memory_);
  } else {
    munmap(memory_, memory_size_);
  }
}

}  // namespace quorvel
