#include "convert/conversion_steps.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

#include "convert/IdaImg.h"
#include "convert/bil_format.h"
#include "image/image_reasons.h"
#include "platform/errors.h"
#include "platform/fp.h"
#include "platform/output_files.h"
#include "platform/thread.h"

namespace quorvel {

namespace {

// Pixels are written in blocks of this many bytes (a quarter as many pixels when they become floats): memory
// stays flat whatever the image size. Larger writes into the page cache were slower on a virtual machine
// whose process had been idle for a moment; smaller ones cost more calls.
constexpr std::size_t kCopyBlock = std::size_t{256} << 10;

// The two buffers of a copy, passed between the thread that reads and the thread that writes: the reader
// fills one while the writer writes the other, and each waits for the other's buffer when it is ahead. The
// blocks are handed over, and written, in the order they were read.
template <typename Sample>
class Handover {
 public:
  struct Block {
    std::unique_ptr<Sample[]> samples;
    std::size_t count = 0;     // samples that hold pixels
    std::uint64_t offset = 0;  // where the first of them goes in the raster, in bytes
  };

  // Both buffers are taken here, so that a lack of memory is raised before any thread starts.
  explicit Handover(std::size_t capacity) {
    for (Block& block : blocks_) block.samples = std::make_unique_for_overwrite<Sample[]>(capacity);
  }

  // The reader: the next block to fill, once the writer is done with it; null when the writer has stopped.
  Block* TakeEmpty() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || !full_[fill_]; });
    return stopped_ ? nullptr : &blocks_[fill_];
  }
  // The reader: hands over the block TakeEmpty gave, filled.
  void Give() {
    {
      const std::lock_guard lock(mutex_);
      full_[fill_] = true;
      fill_ ^= 1;
    }
    changed_.notify_one();
  }
  // The reader: nothing more comes; the writer writes what it was given and ends.
  void Close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_one();
  }

  // The writer: the next block to write, once the reader has filled it; null when the reader has closed the
  // handover and every block is written.
  Block* TakeFull() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || full_[write_]; });
    return full_[write_] ? &blocks_[write_] : nullptr;
  }
  // The writer: the block TakeFull gave is written.
  void Return() {
    {
      const std::lock_guard lock(mutex_);
      full_[write_] = false;
      write_ ^= 1;
    }
    changed_.notify_one();
  }
  // The writer: it has failed and writes no more.
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_one();
  }

  // The block to fill and write in turn when there is no second thread.
  Block& Only() { return blocks_[0]; }

 private:
  Block blocks_[2];
  std::mutex mutex_;
  std::condition_variable changed_;
  bool full_[2] = {false, false};
  int fill_ = 0, write_ = 0;
  bool closed_ = false, stopped_ = false;
};

// Reads `out.size()` pixels from `first` on; returns how many arrived and the error that stopped the read
// short, if one did.
struct BlockRead {
  std::size_t count = 0;
  std::exception_ptr error;
};
BlockRead ReadBlock(const TIdaImg& image, std::int64_t first, std::span<std::uint8_t> out) {
  BlockRead read;
  try {
    while (read.count < out.size()) {
      read.count += image.ReadPixels(first + static_cast<std::int64_t>(read.count), out.subspan(read.count));
    }
  } catch (...) {
    read.error = std::current_exception();
  }
  return read;
}

// The copy of CopyPixels and CopyPhysicalValues, `Sample` the type each pixel is written as. `fill(first,
// count, samples)` reads `count` pixels from `first` on into `samples`.
template <typename Sample, typename Fill>
void CopySamples(const TIdaImg& image, File& raster, const std::function<void()>& between_blocks,
                 std::size_t block_pixels, Fill fill) {
  if (image.Rows() < 1 || image.Cols() < 1) return;
  const std::int64_t total = std::int64_t{image.Rows()} * image.Cols();
  const auto per_block = static_cast<std::int64_t>(block_pixels);
  using Block = typename Handover<Sample>::Block;

  Handover<Sample> handover(static_cast<std::size_t>(std::min(total, per_block)));
  // Room for what the file can supply: a header that claims more pixels than the file holds sets aside no
  // more than the file's pixels.
  raster.Reserve(static_cast<std::uint64_t>(std::min(total, image.PixelsInFile())) * sizeof(Sample));

  const auto write = [&raster](const Block& block) {
    raster.WriteAllAt(block.offset, block.samples.get(), block.count * sizeof(Sample));
  };
  std::exception_ptr write_error;  // set by the writer before it stops, read after it is joined
  std::exception_ptr read_error;
  std::int64_t read_error_at = total;  // the pixel that read_error belongs to
  {
    std::jthread writer;
    try {
      writer = StartThread([&] {
        while (const Block* block = handover.TakeFull()) {
          try {
            write(*block);
          } catch (...) {
            write_error = std::current_exception();
            handover.Stop();
            return;
          }
          handover.Return();
        }
      });
    } catch (const std::system_error&) {  // no second thread to be had: the reader writes too
    }
    // The handover is closed on every way out of the loop, before the writer is joined.
    const struct Closing {
      Handover<Sample>& handover;
      ~Closing() { handover.Close(); }
    } closing{handover};
    const bool alone = !writer.joinable();
    for (std::int64_t start = 0; start < total; start += per_block) {
      Block* const block = alone ? &handover.Only() : handover.TakeEmpty();
      if (!block) break;  // the writer has failed
      if (between_blocks) {
        try {
          between_blocks();
        } catch (...) {
          read_error = std::current_exception();
          read_error_at = start;
          break;
        }
      }
      const auto wanted = static_cast<std::size_t>(std::min(total - start, per_block));
      const BlockRead read = fill(start, wanted, block->samples.get());
      // The pixels before a failing one are still written.
      block->count = read.count;
      block->offset = static_cast<std::uint64_t>(start) * sizeof(Sample);
      if (!alone) {
        handover.Give();
      } else {
        try {
          write(*block);
        } catch (...) {
          write_error = std::current_exception();
          break;
        }
      }
      if (read.error) {
        read_error = read.error;
        read_error_at = start + static_cast<std::int64_t>(read.count);
        break;
      }
    }
  }  // the writer has written everything it was given, or failed
  if (!read_error && !write_error) return;

  std::exception_ptr failure = read_error;
  std::uint64_t keep = static_cast<std::uint64_t>(read_error_at) * sizeof(Sample);
  if (write_error) {
    // Every block before the failing write is whole, so the raster's size tells how far the writes came;
    // a pixel written only in part is cut off.
    std::uint64_t written;
    try {
      written = raster.Size();
    } catch (...) {
      std::rethrow_exception(write_error);
    }
    const std::uint64_t written_pixels = written / sizeof(Sample);
    if (!read_error || written_pixels < static_cast<std::uint64_t>(read_error_at)) {
      failure = write_error;
      keep = written_pixels * sizeof(Sample);
    }
  }
  try {
    raster.Truncate(keep);
  } catch (...) {  // the copy's own error is the one to report
  }
  std::rethrow_exception(failure);
}

}  // namespace

File& CreateOutputFile(OutputFiles& files, const std::string& path) {
  try {
    return files.Create(path);
  } catch (const InOutError& error) {
    throw CreateFileError(path, error);
  }
}

void RefuseInputAsOutput(const File::Identity& input, const std::string& path) {
  if (File::IdentityOf(path) == input) throw CreateFileError(path, "it is the input image");
}

void RefuseNegativeSize(const TIdaImg& image) {
  if (auto reason = NegativeSizeReason(image.Rows(), image.Cols())) throw Error(*reason);
}

MapValues LegacyMapValues(const TIdaImg& image) {
  fp::Clear();
  MapValues v{};
  v.ulx = fp::ToSingle(image.West());
  v.uly = fp::ToSingle(image.North());
  v.xdim = fp::ToSingle((static_cast<Extended>(image.East()) - image.West()) / image.Cols());
  v.ydim = fp::ToSingle((static_cast<Extended>(image.North()) - image.South()) / image.Rows());
  return v;
}

void CopyPixels(const TIdaImg& image, File& raster, const std::function<void()>& between_blocks) {
  CopySamples<std::uint8_t>(image, raster, between_blocks, kCopyBlock,
                            [&image](std::int64_t first, std::size_t count, std::uint8_t* samples) {
                              return ReadBlock(image, first, std::span(samples, count));
                            });
}

void CopyPhysicalValues(const TIdaImg& image, File& raster, const std::array<float, 256>& values,
                        const std::function<void()>& between_blocks) {
  static_assert(std::endian::native == std::endian::little, "floats are written in the machine's order");
  const std::size_t block_pixels = kCopyBlock / sizeof(float);
  const std::int64_t total = std::max(0, image.Rows() * image.Cols());
  // The stored bytes of one block, read on the calling thread before they become floats.
  const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(
      static_cast<std::size_t>(std::min<std::int64_t>(total, static_cast<std::int64_t>(block_pixels))));
  CopySamples<float>(image, raster, between_blocks, block_pixels,
                     [&](std::int64_t first, std::size_t count, float* samples) {
                       const BlockRead read = ReadBlock(image, first, std::span(bytes.get(), count));
                       for (std::size_t i = 0; i < read.count; ++i) samples[i] = values[bytes[i]];
                       return read;
                     });
}

bool OpenWithoutCorners(const std::string& input_path, TIdaImg& image) {
  image.Load(input_path, TIdaImg::CornerSteps::kSkip);
  image.Open();
  if (!image.IsOpen()) return false;
  RefuseNegativeSize(image);
  if (image.Rows() == 0 || image.Cols() == 0) {
    // An image without pixels fails as the legacy form fails on it: in the corner steps, or in the cell size.
    image.SetFileName(input_path);
    LegacyMapValues(image);
  }
  return true;
}

bool PresentSince(const std::string& path, const FileStatus& input) {
  const auto st = StatusOf(path);
  return st && st->kind == FileKind::kRegular && st->modified >= input.modified;
}

std::optional<std::string> SmallFileText(const std::string& path) {
  const auto size = RegularFileSize(path);
  if (!size || *size > (std::uint64_t{1} << 20)) return std::nullopt;
  try {
    const File file = File::OpenRead(path);
    std::string text(static_cast<std::size_t>(*size), '\0');
    if (file.ReadAt(0, text.data(), text.size()) != text.size()) return std::nullopt;
    return text;
  } catch (const Error&) {
    return std::nullopt;
  }
}

bool BilFilesComplete(const std::string& output, const FileStatus& input, const std::string& header_text,
                      std::uint64_t raster_bytes) {
  const std::string header_path = ReplaceExtension(output, ".hdr");
  const std::string raster_path = ReplaceExtension(output, ".bil");
  if (!PresentSince(header_path, input) || !PresentSince(raster_path, input)) return false;
  return SmallFileText(header_path) == header_text && RegularFileSize(raster_path) == raster_bytes;
}

}  // namespace quorvel
