#include "cli/quorvel_cli.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>

#include "convert/IdaImg.h"
#include "convert/bil_format.h"
#include "convert/convert_to_bil.h"
#include "platform/errors.h"
#include "platform/message_box.h"

namespace quorvel {

namespace {

constexpr char kUsage[] =
    "Usage: quorvel-cli info [--json] IMAGE...\n"
    "       quorvel-cli convert IMAGE OUTPUT\n"
    "       quorvel-cli convert --out-dir DIR IMAGE...\n"
    "\n"
    "info     shows each image's header, validity, calibration, corners, bounds and pixel width\n"
    "         (--json: one JSON object per image and line, numbers with 17 significant digits)\n"
    "convert  writes OUTPUT's .hdr and .bil and prints the calibration formula; with --out-dir, converts\n"
    "         each IMAGE to DIR/NAME.bil and .hdr, printing \"IMAGE: formula\" per image\n"
    "\n"
    "\"--\" ends the options: the names after it may start with \"-\".\n"
    "Exit status: 0 success, 1 an image failed, 2 wrong usage.\n";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string Digits17(double value) {
  char buffer[40];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  return std::string(buffer, r.ptr);
}

std::string Shortest(double value) {
  char buffer[40];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

// Routes the component's error boxes to the error stream, prefixed with the image being worked on.
class BoxesToStream {
 public:
  BoxesToStream(std::ostream& err, const std::string& prefix) {
    previous_ = SetErrorBoxHook([&err, prefix](const std::string& text) { err << prefix << text << '\n'; });
  }
  ~BoxesToStream() { SetErrorBoxHook(std::move(previous_)); }
  BoxesToStream(const BoxesToStream&) = delete;
  BoxesToStream& operator=(const BoxesToStream&) = delete;

 private:
  ErrorBoxHook previous_;
};

// What `info` reports of one image.
struct ImageReport {
  struct Corner {
    int row, column;
    double latitude, longitude;
  };
  std::string file;
  const TIdaImg& image;
  Corner corners[4];
};

ImageReport Report(const std::string& file, const TIdaImg& image) {
  ImageReport report{file, image, {}};
  if (image.State() != 1) return report;
  const int rows = image.Rows(), cols = image.Cols();
  const int positions[4][2] = {{0, 0}, {rows - 1, 0}, {0, cols - 1}, {rows - 1, cols - 1}};
  for (int i = 0; i < 4; ++i) {
    ImageReport::Corner& c = report.corners[i];
    c.row = positions[i][0];
    c.column = positions[i][1];
    image.PixelToMap(c.column, c.row, c.longitude, c.latitude);
  }
  return report;
}

void PrintJson(std::ostream& out, const ImageReport& report) {
  const ImageHeader& h = report.image.Header();
  const bool valid = report.image.State() == 1;
  std::ostringstream o;
  o << "{\"file\":" << JsonString(report.file) << ",\"valid\":" << (valid ? "true" : "false")
    << ",\"image_kind\":" << int{h.ImageKind} << ",\"projection_code\":" << int{h.ProjectionCode}
    << ",\"rows\":" << h.Rows << ",\"cols\":" << h.Cols << ",\"r\":[";
  const SixByteReal reals[] = {h.R1, h.R2, h.R3, h.R4, h.R5, h.R6, h.R7, h.R8};
  for (int i = 0; i < 8; ++i) o << (i ? "," : "") << Digits17(static_cast<double>(ToExtended(reals[i])));
  o << "],\"lowest_valid\":" << int{h.LowestValid} << ",\"highest_valid\":" << int{h.HighestValid}
    << ",\"missing_value\":" << int{h.MissingValue}
    << ",\"slope\":" << Digits17(static_cast<double>(ToExtended(h.Slope)))
    << ",\"intercept\":" << Digits17(static_cast<double>(ToExtended(h.Intercept)))
    << ",\"decimals\":" << int{h.Decimals};
  if (valid) {
    o << ",\"corners\":[";
    for (int i = 0; i < 4; ++i) {
      const ImageReport::Corner& c = report.corners[i];
      o << (i ? "," : "") << "{\"row\":" << c.row << ",\"column\":" << c.column
        << ",\"latitude\":" << Digits17(c.latitude) << ",\"longitude\":" << Digits17(c.longitude) << "}";
    }
    o << "],\"west\":" << Digits17(report.image.West()) << ",\"east\":" << Digits17(report.image.East())
      << ",\"south\":" << Digits17(report.image.South()) << ",\"north\":" << Digits17(report.image.North())
      << ",\"pixel_width_km\":" << Digits17(report.image.PixelWidthKm());
  }
  o << "}\n";
  out << o.str();
}

void PrintText(std::ostream& out, const ImageReport& report) {
  const ImageHeader& h = report.image.Header();
  const bool valid = report.image.State() == 1;
  std::ostringstream o;
  o << report.file << "\n";
  o << "  valid:            " << (valid ? "yes" : "no (too short, or unknown kind or projection code)")
    << "\n";
  o << "  image kind:       " << int{h.ImageKind} << "\n";
  o << "  projection code:  " << int{h.ProjectionCode} << "\n";
  o << "  size:             " << h.Rows << " rows x " << h.Cols << " columns\n";
  const SixByteReal reals[] = {h.R1, h.R2, h.R3, h.R4, h.R5, h.R6, h.R7, h.R8};
  o << "  R1 to R8:        ";
  for (const SixByteReal& r : reals) o << " " << Shortest(static_cast<double>(ToExtended(r)));
  o << "\n";
  o << "  valid bytes:      " << int{h.LowestValid} << " to " << int{h.HighestValid} << ", missing value "
    << int{h.MissingValue} << "\n";
  o << "  calibration:      value = " << FormatFormulaNumber(static_cast<double>(ToExtended(h.Slope)), ".")
    << " * byte + " << FormatFormulaNumber(static_cast<double>(ToExtended(h.Intercept)), ".") << ", "
    << int{h.Decimals} << " decimals\n";
  if (valid) {
    for (const ImageReport::Corner& c : report.corners) {
      o << "  corner (row " << c.row << ", column " << c.column << "): latitude " << Shortest(c.latitude)
        << ", longitude " << Shortest(c.longitude) << "\n";
    }
    o << "  bounds:           west " << Shortest(report.image.West()) << ", east "
      << Shortest(report.image.East()) << ", south " << Shortest(report.image.South()) << ", north "
      << Shortest(report.image.North()) << "\n";
    o << "  pixel width:      " << Shortest(report.image.PixelWidthKm()) << " km\n";
  }
  out << o.str();
}

// Whether an argument is an option: it starts with "-" (a lone "-" is a name) and comes before "--".
bool IsOption(const std::string& arg, bool options_ended) {
  return !options_ended && arg.size() > 1 && arg[0] == '-';
}

int Info(const std::vector<std::string>& args, CliStreams& s) {
  bool json = false, options_ended = false;
  std::vector<std::string> images;
  for (const std::string& a : args) {
    if (!options_ended && a == "--") {
      options_ended = true;
    } else if (!IsOption(a, options_ended)) {
      images.push_back(a);
    } else if (a == "--json") {
      json = true;
    } else {
      throw UsageError("unknown option " + a);
    }
  }
  if (images.empty()) throw UsageError("info needs at least one image");

  int status = 0;
  TIdaImg image(nullptr);  // one component for all images, as the window has
  for (const std::string& file : images) {
    const std::string prefix = images.size() > 1 ? file + ": " : "";
    BoxesToStream boxes(s.err, prefix);
    try {
      image.SetFileName(file);
      const ImageReport report = Report(file, image);
      json ? PrintJson(s.out, report) : PrintText(s.out, report);
    } catch (const Error& e) {
      s.err << prefix << WithFullStop(e.what()) << '\n';
      status = 1;
    }
  }
  return status;
}

// The file name of an image path (after its last folder separator).
std::string FileNameOf(const std::string& path) {
  const std::size_t separator = path.find_last_of('/');
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

int Convert(const std::vector<std::string>& args, CliStreams& s) {
  std::string out_dir;
  bool batch = false, options_ended = false;
  std::vector<std::string> operands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!options_ended && args[i] == "--") {
      options_ended = true;
    } else if (!IsOption(args[i], options_ended)) {
      operands.push_back(args[i]);
    } else if (args[i] == "--out-dir") {
      if (i + 1 >= args.size()) throw UsageError("--out-dir needs a folder");
      out_dir = args[++i];
      batch = true;
    } else {
      throw UsageError("unknown option " + args[i]);
    }
  }

  TIdaImg image(nullptr);
  if (!batch) {
    if (operands.size() != 2) throw UsageError("convert needs an image and an output path");
    BoxesToStream boxes(s.err, "");
    try {
      const auto formula = ConvertToBil(operands[0], operands[1], image);
      if (!formula) return 1;
      s.out << *formula << '\n';
      return 0;
    } catch (const Error& e) {
      s.err << WithFullStop(e.what()) << '\n';
      return 1;
    }
  }

  if (operands.empty()) throw UsageError("convert --out-dir needs at least one image");
  int status = 0;
  std::set<std::string> written;
  const std::size_t count = operands.size();
  for (std::size_t n = 0; n < count; ++n) {
    const std::string& file = operands[n];
    if (s.progress) s.err << "\r\x1b[Kimage " << n + 1 << " of " << count << ": " << file << std::flush;
    const std::string output = out_dir + "/" + ReplaceExtension(FileNameOf(file), ".bil");
    BoxesToStream boxes(s.err, (s.progress ? "\r\x1b[K" : "") + file + ": ");
    try {
      // Two images of one name from different folders would write the same files: the second is refused
      // rather than allowed to replace the first one's raster.
      if (!written.insert(output).second) {
        throw CreateFileError(output, "another image of this batch was converted there");
      }
      const auto formula = ConvertToBil(file, output, image);
      if (!formula) {
        status = 1;
        continue;
      }
      if (s.progress) s.err << "\r\x1b[K" << std::flush;
      s.out << file << ": " << *formula << '\n' << std::flush;
    } catch (const Error& e) {
      s.err << (s.progress ? "\r\x1b[K" : "") << file << ": " << WithFullStop(e.what()) << '\n';
      status = 1;
    }
  }
  if (s.progress) s.err << "\r\x1b[K" << std::flush;
  return status;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // A well-formed UTF-8 sequence passes unchanged; anything else becomes U+FFFD.
      const int length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
      bool ok = length > 0 && i + static_cast<std::size_t>(length) <= n;
      for (int k = 1; ok && k < length; ++k) ok = (p[i + static_cast<std::size_t>(k)] & 0xC0) == 0x80;
      if (ok && length == 3) {
        const unsigned char c1 = p[i + 1];
        ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);  // no overlong forms or surrogates
      }
      if (ok && length == 4) {
        const unsigned char c1 = p[i + 1];
        ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
      }
      if (ok) {
        out.append(text, i, static_cast<std::size_t>(length));
        i += static_cast<std::size_t>(length);
      } else {
        out += "\xEF\xBF\xBD";
        ++i;
      }
    }
  }
  return out + "\"";
}

int RunCli(const std::vector<std::string>& args, CliStreams streams) {
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      streams.out << kUsage;
      return 0;
    }
  }
  try {
    if (args.empty()) throw UsageError("no command given");
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "info") return Info(rest, streams);
    if (args[0] == "convert") return Convert(rest, streams);
    throw UsageError("unknown command " + args[0]);
  } catch (const UsageError& e) {
    streams.err << "quorvel-cli: " << e.what() << "\n" << kUsage;
    return 2;
  }
}

}  // namespace quorvel
