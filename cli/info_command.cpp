/*
 * Carries out the info command: loads the images one after another into a single TIdaImg, gathers
 * what is known of one in an ImageReport, and prints that as text or as one JSON line, with the
 * image's period added on request. The report refers to the loaded image instead of copying it, so
 * it has to be printed before the next load. A refused header still gets its raw fields shown, but
 * no places or bounds. An Error on one image is printed and sets the status to 1, and the loop
 * goes on with the next.
 */
#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <sstream>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/report.h"
#include "cli/text.h"
#include "convert/IdaImg.h"
#include "convert/bil_format.h"
#include "convert/georeference.h"
#include "image/image_reasons.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "projection/projection_names.h"
#include "projection/projectn.h"
#include "series/archive_dates.h"

namespace quorvel {

namespace {

// What `info` reports of one image.
struct ImageReport {
  // The latitude and longitude count only while off_map is empty; otherwise they may hold zeros or
  // meaningless numbers, and both printers leave them out.
  struct Corner {
    int row, column;
    double latitude, longitude;
    std::string off_map;  // why the corner has no place, when it has none
  };
  std::string file;
  // A reference to the component that Info uses for all its images: after the next Load it would
  // describe another image.
  const TIdaImg& image;
  // In the order first row and first column, last row and first column, first row and last column,
  // last row and last column.
  Corner corners[4];
  Georeference place;
  // Whether the bounds and pixel width are this image's: false when its corner steps failed.
  bool bounds = true;
  std::optional<ImageRefusal> invalid;  // why the image cannot be converted
  PixelWidth pixel_width;               // one pixel at the middle row, through the coordinate system
  // How many of its pixel bytes the file holds; nothing when its size cannot be known (no regular file).
  std::optional<std::int64_t> pixel_bytes_in_file;
  // The fields about places and pixel bytes are filled in only when this is true, so the printers
  // ask it before reading them.
  bool valid() const { return !invalid; }
};

// Gathers the facts in order of dependence: header verdict, georeference, inverse projection, then
// corners. It needs an image already loaded from `file`. The initial pixel width carries the
// reason "no coordinate system", which stays when the header gives none.
ImageReport Report(const std::string& file, const TIdaImg& image) {
  ImageReport report{file, image, {}, {}, true, std::nullopt, {std::nullopt, "no coordinate system"}, {}};
  report.invalid = RefusalOf(image.LastHeaderLoad());
  // A refused header has no dependable size or projection, so nothing is worked out from it.
  if (!report.valid()) return report;
  report.pixel_bytes_in_file = PixelBytesInFile(file, image.Rows(), image.Cols());
  report.place = GeoreferenceOf(image.Header());
  report.bounds = image.BoundsAreCurrent();
  std::optional<GeographicInverse> inverse;
  if (report.place.crs) {
    // Built once and shared by the pixel width and the corner checks. It stays empty without a
    // coordinate system, and those checks are then passed over.
    inverse.emplace(report.place.crs->proj);
    report.pixel_width = MiddlePixelWidth(image.Header(), report.place, *inverse);
  }
  // A geostationary view's corners in space give the routine finite but meaningless places: PROJ tells.
  const bool check_space =
      report.bounds && inverse && report.place.crs->method.kind == MethodKind::kGeostationarySatellite;
  const int rows = image.Rows(), cols = image.Cols();
  // Pairs of row and column, counted from 0: an image of 200 rows and 300 columns gives (0, 0),
  // (199, 0), (0, 299) and (199, 299).
  const int positions[4][2] = {{0, 0}, {rows - 1, 0}, {0, cols - 1}, {rows - 1, cols - 1}};
  for (int i = 0; i < 4; ++i) {
    ImageReport::Corner& c = report.corners[i];
    c.row = positions[i][0];
    c.column = positions[i][1];
    const AffineTransform* t = report.place.transform ? &*report.place.transform : nullptr;
    if (report.bounds) {
      // The arguments run column, row, longitude, latitude, the reverse of the order in Corner.
      // All four are plain numbers, so a swapped pair would still compile.
      image.PixelToMap(c.column, c.row, c.longitude, c.latitude);
      // Asked after the image's own routine, whose finite result stays in the corner but is hidden
      // by off_map.
      if (check_space && t && !PlaceOfPixelCentre(*t, *inverse, c.row, c.column))
        c.off_map = "in space, beyond the Earth's edge";
      continue;
    }
    // The load's corner steps failed: each corner on its own, and a corner off the map said to be so.
    // Where PROJ finds no place for the corner, the image's own routine is not asked (the azimuthal one would
    // print its error line again).
    if (inverse && t && !PlaceOfPixelCentre(*t, *inverse, c.row, c.column)) {
      c.off_map = "outside the projection's map";
      continue;
    }
    try {
      image.PixelToMap(c.column, c.row, c.longitude, c.latitude);
      // Both coordinates have to hold the marker: the routine reports an interruption by this
      // value and not by an exception.
      if (c.longitude == OUTSIDE_MAP && c.latitude == OUTSIDE_MAP)
        c.off_map = "in an interruption of the map";
    } catch (const Error& e) {
      // Kept as this corner's reason, so the other corners are still worked out and the image is
      // still reported.
      c.off_map = e.what();
    }
  }
  return report;
}

std::string CornerFailureText(const TIdaImg& image) {
  try {
    // The failure is kept as an exception_ptr, whose message can be read only by throwing it again
    // and catching it. Without a failure the text is empty.
    if (image.CornerFailure()) std::rethrow_exception(image.CornerFailure());
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Builds the whole line in a local stream and hands it over in one piece, so an exception on the
// way leaves nothing half written in `out`. The raw header fields come for refused images too; the
// keys from "pixel_bytes_in_file" on come only for valid ones.
void PrintJson(std::ostream& out, const ImageReport& report) {
  const ImageHeader& h = report.image.Header();
  const bool valid = report.valid();
  std::ostringstream o;
  o << "{\"file\":" << JsonString(report.file) << ",\"valid\":" << (valid ? "true" : "false");
  if (!valid) o << ",\"reason\":" << JsonString(report.invalid->reason);
  // The braces turn byte-sized fields into int; a stream would print a byte type as a character.
  o << ",\"image_kind\":" << int{h.ImageKind} << ",\"projection_code\":" << int{h.ProjectionCode}
    << ",\"rows\":" << h.Rows << ",\"cols\":" << h.Cols << ",\"r\":[";
  const SixByteReal reals[] = {h.R1, h.R2, h.R3, h.R4, h.R5, h.R6, h.R7, h.R8};
  // The header's six-byte reals have no stream output of their own here: they go through the
  // extended type to double. The loop starts "r" with no comma before the first number.
  for (int i = 0; i < 8; ++i) o << (i ? "," : "") << Digits17(static_cast<double>(ToExtended(reals[i])));
  o << "],\"lowest_valid\":" << int{h.LowestValid} << ",\"highest_valid\":" << int{h.HighestValid}
    << ",\"missing_value\":" << int{h.MissingValue}
    << ",\"slope\":" << Digits17(static_cast<double>(ToExtended(h.Slope)))
    << ",\"intercept\":" << Digits17(static_cast<double>(ToExtended(h.Intercept)))
    << ",\"decimals\":" << int{h.Decimals} << ",\"title\":" << JsonString(TitleText(h.Title))
    << ",\"projection\":" << JsonString(ProjectionName(h.ProjectionCode));
  if (valid) {
    o << ",\"pixel_bytes_in_file\":"
      << (report.pixel_bytes_in_file ? std::to_string(*report.pixel_bytes_in_file) : "null");
    o << ",\"corners\":[";
    for (int i = 0; i < 4; ++i) {
      const ImageReport::Corner& c = report.corners[i];
      o << (i ? "," : "") << "{\"row\":" << c.row << ",\"column\":" << c.column;
      if (c.off_map.empty()) {
        o << ",\"latitude\":" << Digits17(c.latitude) << ",\"longitude\":" << Digits17(c.longitude) << "}";
      } else {
        // The keys stay, with null values, so a reader finds the same names for a corner on or off
        // the map.
        o << ",\"latitude\":null,\"longitude\":null,\"off_map\":" << JsonString(c.off_map) << "}";
      }
    }
    o << "]";
    // These figures are the image's own, from its load. When the corner steps failed they would
    // not belong to this image, so nulls and the failure's message take their place.
    if (report.bounds) {
      o << ",\"west\":" << Digits17(report.image.West()) << ",\"east\":" << Digits17(report.image.East())
        << ",\"south\":" << Digits17(report.image.South()) << ",\"north\":" << Digits17(report.image.North())
        << ",\"legacy_pixel_width_km\":" << Digits17(report.image.PixelWidthKm());
    } else {
      o << ",\"west\":null,\"east\":null,\"south\":null,\"north\":null,\"legacy_pixel_width_km\":null"
        << ",\"corner_failure\":" << JsonString(CornerFailureText(report.image));
    }
    // Worked out through the coordinate system, apart from the legacy width above; it can be known
    // when the bounds are not.
    o << ",\"pixel_width_km\":" << (report.pixel_width.km ? Shortest(*report.pixel_width.km) : "null");
    const Georeference& place = report.place;
    if (place.crs) {
      o << ",\"crs\":{\"name\":" << JsonString(place.crs->name) << ",\"proj\":" << JsonString(place.crs->proj)
        << ",\"wkt\":" << JsonString(place.crs->PrjText()) << "}";
      // Read without a test of its own: a place with a coordinate system is taken to have a
      // transform as well, a rule that GeoreferenceOf has to keep.
      const AffineTransform& t = *place.transform;
      // Six numbers in GDAL's geotransform order: x origin, x step, 0, y origin, 0, y step. dy is
      // counted downwards, hence the minus: with y0 = 10 and dy = 0.5 the last number is -0.5, and
      // row 2 starts at y = 9.
      o << ",\"transform\":[" << Digits17(t.x0) << "," << Digits17(t.dx) << ",0," << Digits17(t.y0) << ",0,"
        << Digits17(-t.dy) << "]";
    } else {
      o << ",\"crs\":null,\"transform\":null";
    }
  }
  o << "}\n";
  out << o.str();
}

// How many of its pixel bytes the file holds: "4800 of 4800", "1000 of 4800 in the file; converting it
// fails", or "unknown (not a regular file)".
std::string PixelBytesText(const ImageReport& report) {
  if (!report.pixel_bytes_in_file) return "unknown (not a regular file)";
  // Multiplied in 64 bits: 50000 rows of 50000 columns make 2500000000, more than a 32-bit int
  // holds.
  const std::int64_t all = std::int64_t{report.image.Rows()} * report.image.Cols();
  const std::string text = std::to_string(*report.pixel_bytes_in_file) + " of " + std::to_string(all);
  return *report.pixel_bytes_in_file < all ? text + " in the file; converting it fails" : text;
}

// What the calibration means, in a sentence.
std::string CalibrationSentence(const ImageHeader& h) {
  const std::string slope = FormatFormulaNumber(static_cast<double>(ToExtended(h.Slope)), ".");
  const std::string intercept = FormatFormulaNumber(static_cast<double>(ToExtended(h.Intercept)), ".");
  // With slope 0.5 and intercept 10, byte 20 means 0.5 * 20 + 10 = 20. to_string promotes a byte
  // to int, so the limits come out as numbers without the braces a stream needs.
  std::string sentence = "each byte b from " + std::to_string(h.LowestValid) + " to " +
                         std::to_string(h.HighestValid) + " means the value " + slope + " * b + " +
                         intercept + ", to " + std::to_string(h.Decimals) + " decimals";
  // The range 0 to 255 takes in all the values of a byte, so none is left to stand for missing
  // data.
  if (h.LowestValid == 0 && h.HighestValid == 255) return sentence + "; every byte is valid";
  return sentence + "; other bytes are missing data, written as " + std::to_string(h.MissingValue);
}

// The text counterpart of PrintJson, built in a local stream for the same reason. A refused image
// ends after the calibration line; what follows rests on a valid header.
void PrintText(std::ostream& out, const ImageReport& report) {
  const ImageHeader& h = report.image.Header();
  const bool valid = report.valid();
  std::ostringstream o;
  o << report.file << "\n";
  o << "  valid:            " << (valid ? "yes" : "no: " + report.invalid->reason) << "\n";
  o << "  title:            " << TitleText(h.Title) << "\n";
  o << "  image kind:       " << int{h.ImageKind} << "\n";
  o << "  projection:       " << int{h.ProjectionCode} << ", " << ProjectionName(h.ProjectionCode) << "\n";
  o << "  size:             " << h.Rows << " rows x " << h.Cols << " columns\n";
  if (valid) o << "  pixel bytes:      " << PixelBytesText(report) << "\n";
  const SixByteReal reals[] = {h.R1, h.R2, h.R3, h.R4, h.R5, h.R6, h.R7, h.R8};
  o << "  R1 to R8:        ";
  for (const SixByteReal& r : reals) o << " " << Shortest(static_cast<double>(ToExtended(r)));
  o << "\n";
  o << "  valid bytes:      " << int{h.LowestValid} << " to " << int{h.HighestValid} << ", missing value "
    << int{h.MissingValue} << "\n";
  o << "  calibration:      value = " << FormatFormulaNumber(static_cast<double>(ToExtended(h.Slope)), ".")
    << " * byte + " << FormatFormulaNumber(static_cast<double>(ToExtended(h.Intercept)), ".") << ", "
    << int{h.Decimals} << " decimals\n";
  if (valid) o << "                    (" << CalibrationSentence(h) << ")\n";
  if (valid) {
    for (const ImageReport::Corner& c : report.corners) {
      o << "  corner (row " << c.row << ", column " << c.column << "): ";
      if (c.off_map.empty()) {
        o << "latitude " << Shortest(c.latitude) << ", longitude " << Shortest(c.longitude) << "\n";
      } else {
        o << "off the map (" << c.off_map << ")\n";
      }
    }
    // Failed corner steps cost only the bounds: the corners above were then tried singly, and the
    // lines below do not depend on them.
    if (report.bounds) {
      o << "  bounds:           west " << Shortest(report.image.West()) << ", east "
        << Shortest(report.image.East()) << ", south " << Shortest(report.image.South()) << ", north "
        << Shortest(report.image.North()) << "\n";
    } else {
      o << "  bounds:           none: " << CornerFailureText(report.image)
        << " (the standard form converts it all the same; --legacy fails)\n";
    }
    if (report.pixel_width.km) {
      o << "  pixel width:      " << Shortest(*report.pixel_width.km)
        << " km (the middle row's middle pixel, edge to edge on the ground)\n";
    } else {
      o << "  pixel width:      unknown (" << report.pixel_width.why_unknown << ")\n";
    }
    const Georeference& place = report.place;
    if (place.crs) {
      // The remark goes only with latitude and longitude systems.
      o << "  coordinate system: " << place.crs->name
        << (place.crs->method.kind == MethodKind::kGeographic ? " (assumed: the header names no datum)" : "")
        << "\n";
      o << "  PROJ string:      " << place.crs->proj << "\n";
      // The same numbers as in the JSON, but with dy left positive and the minus written in the
      // formula. The unit follows the coordinate system.
      const AffineTransform& t = *place.transform;
      o << "  transform:        x = " << Shortest(t.x0) << " + column * " << Shortest(t.dx)
        << ", y = " << Shortest(t.y0) << " - row * " << Shortest(t.dy) << " ("
        << (place.crs->metres ? "metres" : "degrees") << "; pixel (0, 0) spans columns and rows 0 to 1)\n";
    } else {
      o << "  coordinate system: none (" << place.why_none << ")\n";
    }
  }
  out << o.str();
}

// What `info` shows of one image (`shown`: its text, or its JSON line), with the image's period added: the
// line "  period:           dekad 2024-02-21 to 2024-02-29" (or "none: " and why), or in JSON the keys
// "period" ({"kind", "start", "end"}, or null) and, without a period, "period_error".
std::string WithPeriod(const std::string& shown, const std::string& image, const ImageDates& dates,
                       bool json) {
  // Exactly one of the two ends up telling the outcome: a period, or the reason there is none. A
  // missing period is shown as part of the report and does not make the image fail.
  std::optional<Period> period;
  std::string why;
  try {
    period = dates.PeriodOf(image);
  } catch (const Error& e) {
    why = e.what();
  }
  if (!json) return shown + "  period:           " + (period ? PeriodText(*period) : "none: " + why) + "\n";
  // PrintJson ends its line with the brace of the outer object, so the last brace is that one,
  // even when a title or path contains braces. The new keys go in just before it, and the line
  // break after it is kept: {"file":"a"} becomes {"file":"a","period":null,"period_error":"..."}.
  const std::size_t close = shown.rfind('}');
  if (close == std::string::npos) return shown;
  const std::string added = period ? ",\"period\":{\"kind\":\"" + PeriodKindName(period->kind) +
                                         "\",\"start\":\"" + IsoText(period->start) + "\",\"end\":\"" +
                                         IsoText(period->end) + "\"}"
                                   : ",\"period\":null,\"period_error\":" + JsonString(why);
  return shown.substr(0, close) + added + shown.substr(close);
}

}  // namespace

int Info(const std::vector<std::string>& args, CliStreams& s) {
  const ParsedLine line = ParseCommandLine(*CommandNamed("info"), args);
  const bool json = line.Has("--json");
  std::optional<ImageDates> dates;
  // Read before the first image, so a bad --dates value stops the command with nothing printed.
  if (const auto value = line.Value("--dates")) dates = DatesOfOption(*value);
  const std::vector<std::string>& images = line.operands();
  if (images.empty()) throw UsageError("info needs at least one image");

  int status = 0;
  TIdaImg image(nullptr);  // one component for all images, as the window has
  for (const std::string& file : images) {
    BoxesToStream boxes(s.err, file);
    try {
      // With kKeep, failed corner steps do not end the load; Report learns of them through
      // BoundsAreCurrent and words the failure from CornerFailure.
      image.Load(file, TIdaImg::CornerSteps::kKeep);
      const ImageReport report = Report(file, image);
      // The two checks below compare the file with the header's rows and columns, so they wait for
      // a valid header. They only warn: the status stays 0 although a conversion would fail. A
      // refused image that loads leaves it at 0 too.
      if (report.valid()) {
        if (auto warning = ExtraBytesWarning(file, image.Rows(), image.Cols())) {
          s.err << MessageLine(file, *warning) << '\n';
        }
        if (auto missing = MissingPixelsReason(file, image.Rows(), image.Cols())) {
          s.err << MessageLine(file, "warning: " + *missing + "; converting it fails") << '\n';
        }
      }
      // Printed into a string first, both to let WithPeriod add its part and to keep s.out
      // untouched if something throws; the error line below is then the only one for this image.
      std::ostringstream shown;
      json ? PrintJson(shown, report) : PrintText(shown, report);
      s.out << (dates ? WithPeriod(shown.str(), file, *dates, json) : shown.str());
    } catch (const Error& e) {
      const std::string text = ErrorText(e, file);
      s.err << MessageLine(file, text) << '\n';
      // A consumer of JSON lines counts one line per image, also for one that cannot be read.
      if (json) s.out << "{\"file\":" << JsonString(file) << ",\"error\":" << JsonString(text) << "}\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace quorvel
