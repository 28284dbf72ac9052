#include "convert/convert_to_bil.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "convert/IdaImg.h"
#include "convert/bil_format.h"
#include "convert/conversion_steps.h"
#include "platform/block_buffer.h"
#include "platform/decimal_symbol.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/fp.h"
#include "platform/output_files.h"
#include "platform/spin_lock.h"

namespace quorvel {

namespace {

// Pixels are written in blocks of this many bytes (a quarter as many pixels when they become floats): memory
// stays flat whatever the image size. On a virtual machine, writes of 512 KiB or more from a process that
// has been idle for a second or two ran two to five times slower into the page cache (measured: 1 GiB in
// 330-350 ms against 136 ms), writes of 256 KiB did not; below that, the calls' own cost grows.
constexpr std::size_t kCopyBlock = std::size_t{256} << 10;

// From this size of raster on, the copy's buffer is taken in large pages (see BlockBuffer).
constexpr std::uint64_t kLargeImageBytes = std::uint64_t{64} << 20;

// The header's text is single-byte: a decimal symbol of more bytes becomes a full stop there.
std::string HeaderDecimalSymbol(const std::string& symbol) {
  return symbol.size() == 1 ? symbol : ".";
}

struct MapValues {
  float ulx, uly, xdim, ydim;
};

// Each value in extended precision from the component's doubles, rounded once to single precision, in this
// order; XDIM comes before YDIM, so zero columns are met before zero rows.
MapValues ComputeMapValues(const TIdaImg& image) {
  fp::Clear();
  MapValues v{};
  v.ulx = fp::ToSingle(image.West());
  v.uly = fp::ToSingle(image.North());
  v.xdim = fp::ToSingle((static_cast<Extended>(image.East()) - image.West()) / image.Cols());
  v.ydim = fp::ToSingle((static_cast<Extended>(image.North()) - image.South()) / image.Rows());
  return v;
}

void WriteHeader(const std::string& path, const std::string& text) {
  File header;
  try {
    header = File::Create(path);
  } catch (const InOutError& error) {
    throw CreateFileError(path, error);
  }
  header.Write(text.data(), text.size());
  header.Close();
}

// Ends the conversion on every path: the component closed if it was opened, the raster closed if it was
// created. A failure while cleaning up after another error is not reported over it.
class Cleanup {
 public:
  Cleanup(TIdaImg& image, File& raster) : image_(image), raster_(raster) {}
  Cleanup(const Cleanup&) = delete;
  Cleanup& operator=(const Cleanup&) = delete;

  // The normal end: errors of the closes are reported.
  void Finish() {
    finished_ = true;
    image_.Finish();
    raster_.Close();
  }

  ~Cleanup() {
    if (finished_) return;
    try {
      raster_.Close();
    } catch (...) {
    }
  }

 private:
  ImageCloser image_;  // closes the component silently when the conversion did not finish
  File& raster_;
  bool finished_ = false;
};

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

void CheckLegacyMapValues(const TIdaImg& image) {
  ComputeMapValues(image);
}

void CopyPixels(const TIdaImg& image, File& raster, const std::function<void()>& between_blocks,
                const std::array<float, 256>* values, const std::function<void()>& helper_first) {
  static_assert(std::endian::native == std::endian::little, "floats are written in the machine's order");
  const std::uint64_t pixel_bytes = values ? sizeof(float) : 1;
  if (image.Rows() < 1 || image.Cols() < 1) {
    if (helper_first) helper_first();
    return;
  }
  const std::int64_t total = std::int64_t{image.Rows()} * image.Cols();
  const auto block_size = static_cast<std::int64_t>(kCopyBlock / pixel_bytes);

  std::atomic<std::int64_t> next_block{0};
  std::atomic<bool> failed{false};
  std::mutex failure_mutex;
  // The kernel writes to one file one call at a time and a second writer spins in the kernel while it
  // waits, taking the processor the first one needs: the threads take turns here instead, one writing while
  // the other reads and converts its next block.
  SpinLock write_turn;
  std::int64_t failure_position = total;
  std::exception_ptr failure;

  const auto fail_at = [&](std::int64_t position, std::exception_ptr error) {
    const std::lock_guard lock(failure_mutex);
    if (position < failure_position) {
      failure_position = position;
      failure = std::move(error);
    }
    failed = true;
  };

  // Each thread's part of the buffer holds one block, or the whole image when it is smaller: its bytes, then
  // its floats when there are values. Taken before a thread starts, so that a lack of memory is raised here.
  const auto pixels = static_cast<std::size_t>(std::min(total, block_size));
  const std::size_t floats_at = BlockBuffer::RoundUp(pixels, alignof(float));
  const std::size_t part_size =
      BlockBuffer::RoundUp(values ? floats_at + pixels * sizeof(float) : pixels, 64);
  // Large pages for a large image, whose copy is the run's work; the allocator's reused memory for small
  // ones, which come many to a run.
  const bool large = static_cast<std::uint64_t>(total) * pixel_bytes >= kLargeImageBytes;
  const BlockBuffer buffer(2 * part_size,
                           large ? BlockBuffer::Pages::kLarge : BlockBuffer::Pages::kAllocator);
  raster.Reserve(static_cast<std::uint64_t>(total) * pixel_bytes);

  const auto copy_blocks = [&](std::size_t part) {
    const std::span<std::uint8_t> block = buffer.Carve<std::uint8_t>(part * part_size, pixels);
    const std::span<float> floats = buffer.Carve<float>(part * part_size + floats_at, values ? pixels : 0);
    while (!failed.load(std::memory_order_relaxed)) {
      const std::int64_t start = next_block.fetch_add(1) * block_size;
      if (start >= total) return;
      if (between_blocks) {
        try {
          between_blocks();
        } catch (...) {
          fail_at(start, std::current_exception());
          return;
        }
      }
      const auto wanted = static_cast<std::size_t>(std::min(total - start, block_size));
      std::size_t read = 0, written = 0;
      std::exception_ptr read_error;
      try {
        while (read < wanted) {
          read += image.ReadPixels(start + static_cast<std::int64_t>(read),
                                   std::span(block.data() + read, wanted - read));
        }
      } catch (...) {
        read_error = std::current_exception();  // the pixels before the failing one are still written
      }
      const std::uint8_t* out = block.data();
      if (values) {
        for (std::size_t i = 0; i < read; ++i) floats[i] = (*values)[block[i]];
        out = reinterpret_cast<const std::uint8_t*>(floats.data());
      }
      const std::size_t out_size = read * pixel_bytes;
      try {
        const std::lock_guard turn(write_turn);
        while (written < out_size) {
          written += raster.WriteSomeAt(static_cast<std::uint64_t>(start) * pixel_bytes + written,
                                        out + written, out_size - written);
        }
      } catch (...) {
        fail_at(start + static_cast<std::int64_t>(written / pixel_bytes), std::current_exception());
        return;
      }
      if (read_error) {
        fail_at(start + static_cast<std::int64_t>(read), read_error);
        return;
      }
    }
  };
  {
    std::jthread helper;
    try {
      helper = std::jthread([&] {
        if (helper_first) helper_first();
        copy_blocks(1);
      });
    } catch (const std::system_error&) {  // no second thread to be had: one copies alone
    }
    copy_blocks(0);
    if (!helper.joinable() && helper_first) helper_first();
  }
  if (failure) {
    try {
      raster.Truncate(static_cast<std::uint64_t>(failure_position) * pixel_bytes);
    } catch (...) {  // the copy's own error is the one to report
    }
    std::rethrow_exception(failure);
  }
}

std::string BilHeaderText(int rows, int cols, float ulx, float uly, float xdim, float ydim,
                          const std::string& decimal_symbol) {
  const std::string symbol = HeaderDecimalSymbol(decimal_symbol);
  const std::string r = std::to_string(rows), c = std::to_string(cols);
  const char* const eol = "\r\n";
  std::string text;
  for (const std::string& line : {
           std::string("BYTEORDER     I"),
           std::string("LAYOUT        BIL"),
           "NROWS         " + r,
           "NCOLS         " + c,
           std::string("NBANDS        1"),
           std::string("NBITS         8"),
           "BANDROWBYTES         " + c,
           "TOTALROWBYTES        " + c,
           std::string("BANDGAPBYTES         0"),
           std::string("NODATA        -999999999"),
           "ULXMAP        " + FormatMapValue(ulx, symbol),
           "ULYMAP        " + FormatMapValue(uly, symbol),
           "XDIM          " + FormatMapValue(xdim, symbol),
           "YDIM          " + FormatMapValue(ydim, symbol),
       }) {
    text += line;
    text += eol;
  }
  return text;
}

std::optional<std::string> ConvertToBil(const std::string& input_path, const std::string& output_path,
                                        TIdaImg& image, const ConversionHooks& hooks) {
  File raster;
  Cleanup cleanup(image, raster);

  image.SetFileName(input_path);
  image.Open();
  // The component has shown "No valid image attached"; its fields belong to an earlier image, if any.
  if (!image.IsOpen()) return std::nullopt;
  if (image.Rows() < 0 || image.Cols() < 0) {
    throw Error("Invalid image size: " + std::to_string(image.Rows()) + " rows, " +
                std::to_string(image.Cols()) + " columns");
  }

  const MapValues map = ComputeMapValues(image);
  const std::string header_path = ReplaceExtension(output_path, ".hdr");
  const std::string raster_path = ReplaceExtension(output_path, ".bil");
  if (const auto input = File::IdentityOf(input_path)) {
    RefuseInputAsOutput(*input, header_path);
    RefuseInputAsOutput(*input, raster_path);
  }

  const std::string& symbol = DecimalSymbol();
  WriteHeader(header_path,
              BilHeaderText(image.Rows(), image.Cols(), map.ulx, map.uly, map.xdim, map.ydim, symbol));
  raster = File::Create(raster_path);
  CopyPixels(image, raster);

  const std::string formula =
      CalibrationFormula(LayerName(output_path), image.Slope(), image.Intercept(), symbol);
  if (hooks.on_formula) hooks.on_formula(formula);
  cleanup.Finish();
  return formula;
}

}  // namespace quorvel

namespace quorvel {

std::string LegacyHeaderText(const TIdaImg& image) {
  const MapValues map = ComputeMapValues(image);
  return BilHeaderText(image.Rows(), image.Cols(), map.ulx, map.uly, map.xdim, map.ydim, DecimalSymbol());
}

}  // namespace quorvel
