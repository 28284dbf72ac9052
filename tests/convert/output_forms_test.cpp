// The list of output forms: each form writes exactly the files it names, its additions come after a
// conversion that succeeded and only then.
#include "convert/output_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/IdaImg.h"
#include "convert/compression.h"
#include "convert/georeference.h"
#include "image/image_header.h"
#include "platform/decimal_symbol.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "tests/support/hostile_images.h"
#include "tests/support/image_writer.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;
namespace fs = std::filesystem;

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> NamesOf(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  for (const std::string& path : paths) names.push_back(std::filesystem::path(path).filename().string());
  return names;
}

// An addition that records where it was asked to write, and writes a file there.
FormAddition RecordingAddition(std::vector<std::string>& written) {
  return FormAddition{"note", ".txt", [&written](const std::string&, const std::string& path, TIdaImg&) {
                        written.push_back(path);
                        testing::WriteFileText(path, "note");
                      }};
}

TEST(OutputFormsTest, EachFormWritesExactlyTheFilesItNames) {
  const TempDir dir;
  testing::SmallGeographic().WriteTo(dir / "in.img");
  CrsCache cache;
  std::vector<std::string> names;
  for (const OutputForm& form : OutputForms()) {
    SCOPED_TRACE(form.Name());
    names.push_back(form.Name());
    const TempDir out;
    TIdaImg image(nullptr);
    ASSERT_TRUE(form.Convert(dir / "in.img", out / "out.bil", image, {}, &cache).has_value());
    EXPECT_EQ(out.Entries(), Sorted(NamesOf(form.Files(out / "out.bil"))));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"legacy BIL", "standard BIL", "BIL of physical values",
                                             "GeoTIFF (deflate)", "GeoTIFF of physical values (deflate)",
                                             "GeoTIFF (zstd)", "GeoTIFF of physical values (zstd)",
                                             "GeoTIFF (lzw)", "GeoTIFF of physical values (lzw)",
                                             "GeoTIFF (none)", "GeoTIFF of physical values (none)"}));
}

// What a form says of a conversion before or after it (the files of an image, which the report lists, and
// the formula in any decimal symbol, which the report writes with a full stop) is what the conversion did:
// for an image with a coordinate system and one without, whose standard BIL has no .prj.
TEST(OutputFormsTest, EachFormSaysTheFilesAndTheFormulaOfAConversion) {
  const TempDir dir;
  testing::SmallGeographic().WriteTo(dir / "in.img");
  testing::TestImage flat = testing::SmallGeographic();
  flat.Real(5, 0);  // no pixel size: no coordinate system
  flat.WriteTo(dir / "flat.img");
  const std::string symbol_before = DecimalSymbol();
  CrsCache cache;
  for (const OutputForm& form : OutputForms()) {
    for (const std::string image_name : {"in.img", "flat.img"}) {
      for (const std::string symbol : {".", ","}) {
        SCOPED_TRACE(form.Name() + " of " + image_name + ", decimal symbol " + symbol);
        SetDecimalSymbol(symbol);
        const TempDir out;
        TIdaImg image(nullptr);
        const std::optional<std::string> formula =
            form.Convert(dir / image_name, out / "out.bil", image, {}, &cache);
        ASSERT_TRUE(formula.has_value());
        const HeaderLoad load = LoadImageHeader(dir / image_name);
        EXPECT_EQ(out.Entries(), Sorted(NamesOf(form.FilesFor(out / "out.bil", load.header, &cache))));
        const bool without_prj = form.kind == FormKind::kStandardBil && image_name == "flat.img";
        EXPECT_EQ(form.FilesFor(out / "out.bil", load.header).size() + (without_prj ? 1 : 0),
                  form.Files(out / "out.bil").size());
        EXPECT_EQ(*formula, form.Formula(out / "out.bil", image.Slope(), image.Intercept(), symbol));
      }
    }
  }
  SetDecimalSymbol(symbol_before);
}

TEST(OutputFormsTest, FilesOfEachFormForAnOutputPath) {
  const struct {
    OutputForm form;
    std::string output;
    std::vector<std::string> files;
  } rows[] = {
      {LegacyBilForm(), "d/out.bil", {"d/out.hdr", "d/out.bil"}},
      {StandardBilForm(PixelValues::kPhysical), "d/out", {"d/out.hdr", "d/out.bil", "d/out.prj"}},
      {GeoTiffForm(), "d/out.bil", {"d/out.tif"}},
      {GeoTiffForm({PixelValues::kStored, Compression::kZstd}), "d/out.TIFF", {"d/out.TIFF"}},
      {WithAddition(GeoTiffForm(), {"picture", ".png", {}}), "d/out.tif", {"d/out.tif", "d/out.png"}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.form.Files(row.output), row.files) << row.form.Name() << " of " << row.output;
  }
  EXPECT_EQ(WithAddition(StandardBilForm(), {"picture", ".png", {}}).Name(), "standard BIL and picture");
}

TEST(OutputFormsTest, AdditionsFollowOnlyAConversionThatSucceededAndWasNotStopped) {
  const TempDir dir;
  testing::SmallGeographic().WriteTo(dir / "in.img");
  testing::Hostile("unknown-kind").WriteTo(dir / "invalid.img");
  testing::Hostile("rows-negative").WriteTo(dir / "negative.img");
  const ErrorBoxHook previous = SetErrorBoxHook([](const std::string&) {});
  std::vector<std::string> written;
  const OutputForm form = WithAddition(StandardBilForm(), RecordingAddition(written));
  TIdaImg image(nullptr);

  ASSERT_TRUE(form.Convert(dir / "in.img", dir / "a.bil", image).has_value());
  EXPECT_EQ(written, std::vector<std::string>{dir / "a.txt"});

  written.clear();
  const auto stopped = [] { return true; };
  EXPECT_TRUE(form.Convert(dir / "in.img", dir / "b.bil", image, {}, nullptr, stopped).has_value());
  EXPECT_TRUE(written.empty());
  EXPECT_TRUE(std::filesystem::exists(dir / "b.bil"));  // the converted files stay

  EXPECT_FALSE(form.Convert(dir / "invalid.img", dir / "c.bil", image).has_value());
  EXPECT_THROW(form.Convert(dir / "negative.img", dir / "d.bil", image), Error);
  EXPECT_TRUE(written.empty());
  SetErrorBoxHook(previous);
}

// Each form says whether an earlier run's files are its complete result: a conversion's files are complete
// for their own form and options and for no other form of the list (another form, other values, another
// compression), and no longer once one of them is missing, cut short by a byte or older than the input.
TEST(OutputFormsTest, AFormsFilesAreCompleteForItAloneAndOnlyWhole) {
  const TempDir dir;
  const std::string input = dir / "in.img";
  testing::SmallGeographic().WriteTo(input);
  const ImageHeader header = LoadImageHeader(input).header;
  const auto input_time = fs::last_write_time(input);
  const std::vector<OutputForm> forms = OutputForms();
  CrsCache cache;
  const struct {
    const char* what;
    std::function<void(const std::string& file, const std::vector<std::uint8_t>& bytes)> damage;
  } damages[] = {
      {"missing", [](const std::string& file, const auto&) { fs::remove(file); }},
      {"cut short by a byte",
       [](const std::string& file, const auto& bytes) {
         WriteFileBytes(file, {bytes.begin(), bytes.end() - 1});
       }},
      {"older than the input",
       [&](const std::string& file, const auto&) {
         fs::last_write_time(file, input_time - std::chrono::seconds(10));
       }},
  };
  for (const OutputForm& form : forms) {
    SCOPED_TRACE(form.Name());
    const TempDir out;
    const std::string output = out / "out.bil";
    TIdaImg image(nullptr);
    ASSERT_TRUE(form.Convert(input, output, image, {}, &cache).has_value());
    for (const OutputForm& other : forms) {
      EXPECT_EQ(other.Complete(input, output, header, &cache), other.Name() == form.Name())
          << "as " << other.Name();
    }
    for (const std::string& file : form.Files(output)) {
      const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
      for (const auto& d : damages) {
        SCOPED_TRACE(NamesOf({file})[0] + " " + d.what);
        d.damage(file, bytes);
        EXPECT_FALSE(form.Complete(input, output, header, &cache));
        WriteFileBytes(file, bytes);                                // written again now, after the input
        EXPECT_TRUE(form.Complete(input, output, header, &cache));  // whole again
      }
    }
  }
}

// A form's additions are judged with it: it is complete only when each addition says its file is, and an
// addition without a check never is.
TEST(OutputFormsTest, AFormWithAnAdditionIsCompleteOnlyWithTheAddition) {
  const TempDir dir;
  testing::SmallGeographic().WriteTo(dir / "in.img");
  const ImageHeader header = LoadImageHeader(dir / "in.img").header;
  std::vector<std::string> written, asked;
  bool addition_complete = true;
  FormAddition note = RecordingAddition(written);
  note.complete = [&](const std::string& input, const std::string& path) {
    asked.push_back(input + " " + path);
    return addition_complete;
  };
  const OutputForm form = WithAddition(StandardBilForm(), note);
  TIdaImg image(nullptr);
  ASSERT_TRUE(form.Convert(dir / "in.img", dir / "a.bil", image).has_value());
  EXPECT_TRUE(form.Complete(dir / "in.img", dir / "a.bil", header));
  EXPECT_EQ(asked, std::vector<std::string>{dir / "in.img" + " " + dir / "a.txt"});
  addition_complete = false;
  EXPECT_FALSE(form.Complete(dir / "in.img", dir / "a.bil", header));
  note.complete = {};
  EXPECT_FALSE(WithAddition(StandardBilForm(), note).Complete(dir / "in.img", dir / "a.bil", header));
  EXPECT_TRUE(StandardBilForm().Complete(dir / "in.img", dir / "a.bil", header));
}

// The GeoTIFF's check reads the file through libtiff: a file that is no TIFF, every prefix of a whole
// GeoTIFF and of a BigTIFF, and a GeoTIFF of another size are not complete; nothing raises, and libtiff says
// nothing on standard error.
TEST(OutputFormsTest, NoTiffAndEveryPrefixOfAGeoTiffAreNotComplete) {
  const TempDir dir;
  // Two levels, so that an overview's IFD and tiles come before the full resolution's.
  const testing::TestImage source = testing::TestImage::Geographic(600, 700, 45, 20, 0.01L);
  source.WriteTo(dir / "in.img");
  const ImageHeader header = LoadImageHeader(dir / "in.img").header;
  const OutputForm form = GeoTiffForm({PixelValues::kPhysical, Compression::kZstd});
  TIdaImg image(nullptr);
  ASSERT_TRUE(form.Convert(dir / "in.img", dir / "out.tif", image).has_value());
  ASSERT_TRUE(form.Complete(dir / "in.img", dir / "out.tif", header));
  const std::vector<std::uint8_t> whole = ReadFileBytes(dir / "out.tif");

  ::testing::internal::CaptureStderr();
  const auto complete_as = [&](const std::vector<std::uint8_t>& bytes) {
    WriteFileBytes(dir / "out.tif", bytes);
    return form.Complete(dir / "in.img", dir / "out.tif", header);
  };
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } not_tiffs[] = {
      {"an empty file", {}},
      {"text", {'n', 'o', 't', ' ', 'a', ' ', 'T', 'I', 'F', 'F'}},
      {"a TIFF header whose IFD lies beyond the end", {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x0F}},
      {"a BigTIFF header alone", {'I', 'I', 43, 0, 8, 0, 0, 0}},
      {"a big-endian header alone", {'M', 'M', 0, 42, 0, 0, 0, 8}},
  };
  for (const auto& n : not_tiffs) EXPECT_FALSE(complete_as(n.bytes)) << n.what;
  std::size_t passed = 0;
  for (std::size_t length = 0; length < whole.size(); ++length) {
    if (complete_as({whole.begin(), whole.begin() + static_cast<long>(length)})) ++passed;
  }
  EXPECT_EQ(passed, 0u) << "prefixes of " << whole.size() << " bytes taken for complete";
  EXPECT_TRUE(complete_as(whole));

  testing::TestImage wider = source;
  wider.cols = 701;
  wider.WriteTo(dir / "wider.img");
  const ImageHeader wider_header = LoadImageHeader(dir / "wider.img").header;
  EXPECT_FALSE(form.Complete(dir / "wider.img", dir / "out.tif", wider_header)) << "another size";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The one table of compressions: each name reads back to its compression, a TIFF code to the compression
// that writes it, and a writer that offers some of them takes and lists only those.
TEST(CompressionsTest, NamesAndCodesReadBackAndASubsetOffersOnlyItsOwn) {
  for (const CompressionEntry& entry : kCompressions) {
    EXPECT_EQ(CompressionNamed(entry.name), entry.compression) << entry.name;
    EXPECT_EQ(CompressionOfTiffCode(TiffCompressionCode(entry.compression)), entry.compression) << entry.name;
  }
  EXPECT_EQ(CompressionNames(), "deflate, zstd, lzw or none");
  EXPECT_EQ(CompressionNamed("Deflate"), std::nullopt);
  EXPECT_EQ(CompressionOfTiffCode(7), std::nullopt);  // JPEG: none of ours
  const Compression cube[] = {Compression::kDeflate, Compression::kZstd, Compression::kNone};
  EXPECT_EQ(CompressionNames(cube), "deflate, zstd or none");
  EXPECT_EQ(CompressionNamed("lzw", cube), std::nullopt);
  EXPECT_EQ(CompressionNamed("none", cube), Compression::kNone);
}

}  // namespace
}  // namespace quorvel
