#include "platform/block_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace quorvel {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t value, std::size_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

}  // namespace

BlockBuffer::BlockBuffer(std::size_t bytes) {
  // A large page must start on a 2 MiB boundary: the mapping takes one page more, and its start is rounded
  // up.
  const std::size_t size = RoundUp(bytes == 0 ? 1 : bytes, kLargePage);
  if (size < bytes || size > SIZE_MAX - kLargePage) throw std::bad_alloc();
  mapping_size_ = size + kLargePage;
  void* const mapping =
      mmap(nullptr, mapping_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  mapping_ = static_cast<std::byte*>(mapping);
  const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
  data_ = mapping_ + (RoundUp(start, kLargePage) - start);
  // Only advice: without large pages the memory is the same, in small pages.
  (void)madvise(data_, size, MADV_HUGEPAGE);
}

BlockBuffer::~BlockBuffer() {
  munmap(mapping_, mapping_size_);
}

}  // namespace quorvel
