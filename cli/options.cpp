/*
 * Turns a table of commands and options into two things: the usage text and the reading of a
 * command line. Commands() builds the table once, and the usage, the lookup by name and the parser
 * all work from it, so a change to an entry changes them together. The parser walks the arguments
 * from left to right, looks each option up in its command's list and stores name and value pairs.
 * Callers then query those pairs through ParsedLine. A wrong argument ends the reading at once
 * with a UsageError, so a caller gets either a complete ParsedLine or none.
 */
#include "cli/options.h"

#include <algorithm>
#include <span>

#include "convert/compression.h"
#include "series/cube_writer.h"

namespace quorvel {

namespace {

// The names of compressions of the one table, as an option's choices.
std::vector<std::string_view> NamesOf(std::span<const Compression> compressions) {
  // The result holds views, not copies, and ends up in a table that lives as long as the program,
  // so the text behind each compression name must live that long too. A compression added to the
  // span is accepted by the parser and named in its error message without a change here, but the
  // help texts spell the names out by hand.
  std::vector<std::string_view> names;
  for (const Compression compression : compressions) names.push_back(CompressionName(compression));
  return names;
}

// Options that several commands share.
const OptionSpec kDates{"--dates", "PATTERN|FILE.csv",
                        "each image's period, from its file name: PATTERN is literal text, * and the fields\n"
                        "{yyyy} {yy} {mm} {dd} {ddd} {dekad} {dekad36} {pentad} {pentad72}; or listed in a\n"
                        "CSV file of file,start[,end] rows",
                        ArgumentKind::kDatesValue};
// The empty second field is what makes this a switch: the parser then refuses a value for it and
// never takes the next argument.
const OptionSpec kRecursive{"--recursive", "", "walk the subfolders of a folder too"};
const OptionSpec kJson{"--json", "", "one JSON object per line instead of text"};
// The choices are a vector built at program start, and MakeCommands copies this constant when
// Commands() is first called. A first call from another source file's static initialiser could
// therefore come before it is built. The default named in the help is only text: when the option
// is absent the parser stores nothing, and applying "stored" is up to the caller.
const OptionSpec kStoredOrPhysical{"--values",
                                   "V",
                                   "stored (default: the bytes) or physical (32-bit floats, Slope x byte +\n"
                                   "Intercept, missing bytes as no-data)",
                                   ArgumentKind::kChoice,
                                   {"stored", "physical"}};

// The order of the entries is the order of the usage text. An entry that reuses kDates takes its
// name, value and kind but gives its own help, so the spelling stays the same across commands. The
// table says which options exist, not which are required or go together: --out may be missing,
// --jobs may hold any text, and anomaly's --compress accepts lzw whatever --format says, as far as
// the parser is concerned.
std::vector<CommandSpec> MakeCommands() {
  // The braces fill OptionSpec by position: name, value, help, kind, choices, repeats. This is why
  // --at spells out kNone and an empty list, to reach the last field. A member added in the middle
  // of the struct would shift the entries here.
  return {
      {"info",
       {"info [--json] [--dates PATTERN|FILE.csv] IMAGE..."},
       "shows each image's header, validity, calibration, corners, bounds, pixel width, coordinate\n"
       "system and transform (--json: one JSON object per image and line, numbers with 17\n"
       "significant digits)",
       {kJson,
        {kDates.name, kDates.value, "also show the period each image gets (as stack reads it)", kDates.kind}},
       ArgumentKind::kImage},
      {"convert",
       {"convert [FORM] [--skip-existing] [--report FILE] [--preview] IMAGE OUTPUT",
        "convert --out-dir DIR [FORM] [--recursive] [--skip-existing] [--jobs N] [--report FILE]\n"
        "        [--preview] [--stac --dates PATTERN|FILE.csv] PATH..."},
       "writes OUTPUT's .hdr, .bil and .prj, placed in the image's own coordinate system, and prints\n"
       "the calibration formula; an OUTPUT that is a folder or ends in a folder separator gets\n"
       "FOLDER/NAME.bil. With --out-dir, converts each image to DIR/NAME.bil and .hdr, printing\n"
       "\"IMAGE: formula\" per image in the order given; a PATH that is a folder converts the images\n"
       "in it (--recursive: in its subfolders too) into the same places under DIR.\n"
       "FORM:  --legacy | [--values stored|physical] [--format bil|gtiff] [--compress C]",
       {
           {"--out-dir", "DIR", "convert every PATH into DIR, mirroring the folders walked",
            ArgumentKind::kFolder},
           {"--legacy", "",
            "write the window's legacy .hdr and .bil instead (corner bounds, 4 decimals, no\n.prj)"},
           kStoredOrPhysical,
           {"--format",
            "F",
            "gtiff: write a Cloud Optimized GeoTIFF, NAME.tif (also for an OUTPUT ending in .tif\n"
            "or .tiff), instead of the BIL (bil)",
            ArgumentKind::kChoice,
            {"bil", "gtiff"}},
           {"--compress", "C", "the GeoTIFF's compression: deflate (default), zstd, lzw or none",
            ArgumentKind::kChoice, NamesOf(kEveryCompression)},
           kRecursive,
           {"--skip-existing", "",
            "skip an image whose files exist and are complete (resumes a stopped run)"},
           {"--jobs", "N", "convert N images at a time (default: the number of processors)"},
           {"--report", "FILE", "write one record per image to FILE, CSV or JSON by its extension",
            ArgumentKind::kReportFile},
           {"--preview", "", "also draw each output's quick-look picture, its name with .png"},
           {"--stac", "",
            "with --out-dir, --format gtiff and --dates: also write a STAC catalogue of the\n"
            "GeoTIFFs, DIR/catalog.json (an item per image, a collection per grid and kind)"},
           {kDates.name, kDates.value, "each image's period, for the catalogue of --stac (as stack reads it)",
            kDates.kind},
       },
       ArgumentKind::kImageOrFolder},
      {"preview",
       {"preview [--out-dir DIR] [--size N] [--range auto|valid|LOW,HIGH] IMAGE..."},
       "draws a quick-look picture of each IMAGE, NAME.png beside it or in DIR, and prints its path",
       {
           {"--out-dir", "DIR", "write the pictures into DIR (made when missing)", ArgumentKind::kFolder},
           {"--size", "N", "N pixels on the longer side (default 512)"},
           {"--range", "R",
            "the values the colours span: auto, the 2nd to the 98th percentile of the\n"
            "valid values (default for kind 200); valid, the kind's valid range (default\n"
            "for the others); LOW,HIGH, physical values (those beyond: the nearer end)"},
       },
       ArgumentKind::kImage},
      {"stack",
       {"stack --dates PATTERN|FILE.csv --out CUBE.nc|CUBE.zarr [--append] [--values stored|physical]\n"
        "      [--compress deflate|zstd|none] [--name NAME] [--units UNITS] [--long-name TEXT]\n"
        "      [--standard-name NAME] [--skip-damaged] [--recursive] PATH..."},
       "writes the images of one grid as one NetCDF-CF cube, each image's period read from its file\n"
       "name or a CSV file (info --dates shows what an image gets); --append adds their dates to the\n"
       "cube",
       {
           kDates,
           {"--out", "CUBE.nc",
            "the cube to write, whole or not at all: a NetCDF file, or a Zarr store for a name\n"
            "ending in .zarr (deflate or none)",
            ArgumentKind::kCubeFile},
           {"--append", "",
            "add the images' dates to the cube CUBE.nc, which stays as it was when anything fails"},
           kStoredOrPhysical,
           {"--compress", "C", "the cube's compression: deflate (default), zstd or none",
            ArgumentKind::kChoice, NamesOf(kCubeCompressions)},
           {"--name", "NAME", "the data variable's name (default value): a letter, then letters, digits, _"},
           {"--units", "UNITS", "its units attribute (default: the image kind's, where it has one)"},
           {"--long-name", "TEXT", "its long_name (default: what the image kind measures)"},
           {"--standard-name", "NAME", "its CF standard_name (default: none)"},
           {"--skip-damaged", "",
            "leave out images that cannot be read whole, each named with its reason, instead of\n"
            "writing no cube"},
           kRecursive,
       },
       ArgumentKind::kImageOrFolder},
      {"series",
       {"series (--at LON,LAT | --points FILE.csv)... [--json] [--out FILE.csv]\n"
        "       (--dates PATTERN|FILE.csv [--recursive] PATH... | CUBE.nc | CUBE.zarr)"},
       "prints the history of the pixel that holds each point, from a cube or from the images, as CSV\n"
       "(point,start,end,image,byte,value,status) or JSON lines",
       {
           {"--at",
            "LON,LAT",
            "a point in degrees of longitude and latitude, such as 36.8,-1.3",
            ArgumentKind::kNone,
            {},
            true},
           {"--points", "FILE.csv",
            "the points of a CSV file of name,lon,lat rows (stations, markets), each named by\n"
            "its name in the point column",
            ArgumentKind::kCsvFile},
           {kDates.name, kDates.value, "read the images themselves, each image's period as stack reads it",
            kDates.kind},
           {"--out", "FILE.csv", "write the history whole to FILE instead of standard output",
            ArgumentKind::kCsvFile},
           kJson,
           kRecursive,
       },
       ArgumentKind::kImageOrFolder},
      {"zonal",
       {"zonal --zones ZONES.geojson|ZONES.shp [--field NAME] [--variable NAME]\n"
        "      --out STATS.csv|STATS.json CUBE.nc"},
       "for each zone and date of a cube (or a climatology or anomaly cube), the count of pixels whose\n"
       "centre lies inside the zone, the count of valid values, their mean weighted by each pixel's\n"
       "ground area, their median, minimum and maximum, as CSV or JSON",
       {
           {"--zones", "FILE",
            "the zones: GeoJSON (longitude and latitude on WGS 84) or a shapefile with its .prj",
            ArgumentKind::kZonesFile},
           {"--field", "NAME",
            "the property or attribute that names each zone (default: name when a zone has\n"
            "it, else its number in the file)"},
           {"--variable", "NAME",
            "the data variable to summarise, for a cube of several: a climatology's NAME_mean,\n"
            "NAME_median, NAME_min, NAME_max, NAME_std or NAME_count (default: the cube's one)"},
           {"--out", "FILE", "the table to write whole, CSV or JSON by its extension",
            ArgumentKind::kReportFile},
       },
       ArgumentKind::kCubeFile},
      {"climatology",
       {"climatology CUBE.nc --out CLIM.nc [--base FIRST-LAST] [--compress deflate|zstd|none]"},
       "writes the climatology of a cube: for each period of the year its dates have (day, pentad,\n"
       "dekad or month), the mean, median, minimum, maximum, standard deviation and count of each\n"
       "pixel's valid values over the base years, as a CF climatology",
       {
           {"--out", "CLIM.nc",
            "the climatology to write, whole or not at all: a NetCDF file, or a Zarr store for a\n"
            "name ending in .zarr",
            ArgumentKind::kCubeFile},
           {"--base", "FIRST-LAST", "the base years, both included, such as 1991-2020 (default: every year)"},
           {"--compress", "C", "its compression: deflate (default), zstd or none", ArgumentKind::kChoice,
            NamesOf(kCubeCompressions)},
       },
       ArgumentKind::kCubeFile},
      {"anomaly",
       {"anomaly CUBE.nc --climatology CLIM.nc --kind difference|percent|standardized|vci\n"
        "        [--of mean|median] [--min-normal V] [--from DATE] [--to DATE] [--compress C]\n"
        "        (--out ANOM.nc | --format gtiff --out-dir DIR [--preview] [--range R])"},
       "writes each date's anomaly against the climatology's entry for its period of the year, as a\n"
       "cube or as one Cloud Optimized GeoTIFF per date (DIR/NAME_KIND_START.tif, printed)",
       {
           {"--climatology", "CLIM.nc", "the climatology of the cube (climatology writes it)",
            ArgumentKind::kCubeFile},
           {"--kind",
            "K",
            "difference: x - normal; percent: 100 x / normal; standardized: (x - mean) / sd;\n"
            "vci: 100 (x - min) / (max - min)",
            ArgumentKind::kChoice,
            {"difference", "percent", "standardized", "vci"}},
           {"--of",
            "S",
            "the normal of a difference or percent: mean (default) or median",
            ArgumentKind::kChoice,
            {"mean", "median"}},
           {"--min-normal", "V", "percent: missing where the normal is below V (default 0: where it is 0)"},
           {"--from", "DATE", "only the dates whose period starts on DATE (YYYY-MM-DD) or later"},
           {"--to", "DATE", "only the dates whose period starts on DATE or earlier"},
           {"--out", "ANOM.nc",
            "the cube of anomalies to write, whole or not at all (a Zarr store for a name ending\n"
            "in .zarr)",
            ArgumentKind::kCubeFile},
           {"--format",
            "F",
            "netcdf (default) or gtiff: one GeoTIFF of floats per date, in --out-dir",
            ArgumentKind::kChoice,
            {"netcdf", "gtiff"}},
           {"--out-dir", "DIR", "the folder of the GeoTIFFs (made when missing)", ArgumentKind::kFolder},
           {"--compress", "C", "deflate (default), zstd, none, and for GeoTIFFs lzw", ArgumentKind::kChoice,
            NamesOf(kEveryCompression)},
           {"--preview", "",
            "with --format gtiff: also draw each GeoTIFF's picture, its name with .png (printed):\n"
            "brown-white-green about 0 (difference, standardized) or 100 (percent), yellow-green\n"
            "for vci"},
           {"--range", "R",
            "the picture's values: auto (default but for vci, 0,100), the 2nd to the 98th\n"
            "percentile, or LOW,HIGH; made symmetric about the centre but for vci"},
       },
       ArgumentKind::kCubeFile},
  };
}

// "a, b or c".
std::string Alternatives(const std::vector<std::string_view>& choices) {
  std::string text;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // The test for the first item comes before the test for the last, so a single choice gets no "
    // or " in front of it. Three choices give "", ", " and " or " in turn, hence "a, b or c"; two
    // give "stored or physical".
    text += i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ";
    text += choices[i];
  }
  return text;
}

// `text`'s lines, the first after `first`, each further one after `indent` spaces.
std::string Indented(std::string_view text, std::string first, std::size_t indent) {
  std::string out = std::move(first);
  std::size_t start = 0;
  // The loop has no condition because its only exit is the return after the last line. Empty text
  // still yields one line, holding just `first`. With "a\nb", a `first` of "X  " and an indent of
  // 3, the result is "X  a\n   b\n".
  for (bool first_line = true;; first_line = false) {
    const std::size_t end = text.find('\n', start);
    if (!first_line) out += std::string(indent, ' ');
    // The count leaves out the newline itself, which is added back below for the last line as
    // well, so the result ends in a newline and the next block can be appended directly.
    out += text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    out += '\n';
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// `text` in a column of `width`; one too long for it gets a line of its own.
std::string Padded(std::string text, std::size_t width) {
  // The extra 1 keeps at least one space between the columns. At width 19, "  --out-dir DIR" (15
  // characters) is padded with 4 spaces, while "  --dates PATTERN|FILE.csv" (26) goes on its own
  // line followed by 19 spaces. Either way the text ends where the column starts, which is where
  // Indented puts the first line of help.
  if (text.size() + 1 > width) return text + "\n" + std::string(width, ' ');
  // The check above guarantees that the width is larger than the size, so this unsigned
  // subtraction cannot wrap around.
  return text + std::string(width - text.size(), ' ');
}

// Compares whole names, so abbreviations and other capitalisation do not match. The pointer aims
// into `command.options` and is valid only as long as that command is; a null result is what the
// parser reports as an unknown option.
const OptionSpec* FindOption(const CommandSpec& command, std::string_view name) {
  for (const OptionSpec& option : command.options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

}  // namespace

// ParseCommandLine does not look in this list. A caller has to pick out --help and --version
// before handing the arguments over, or they are refused as unknown options of the command.
const std::vector<OptionSpec>& ProgramOptions() {
  static const std::vector<OptionSpec> options = {
      {"--help", "", "show this text and exit"},
      {"--version", "", "show the program's name and version and exit"},
  };
  return options;
}

// The table is built on the first call and never changed afterwards, so pointers and references to
// its entries stay valid while the program runs.
const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = MakeCommands();
  return commands;
}

// The result points into the table of Commands(), so the caller must not delete it. Names must
// match exactly, and an empty or unknown name gives null.
const CommandSpec* CommandNamed(std::string_view name) {
  for (const CommandSpec& command : Commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Walks the table twice, first for every synopsis line and then for the summaries and option help,
// so that the forms of all commands stand together at the top.
std::string UsageText() {
  // "climatology" (11 characters) is too long for the command column, so Padded gives it a line of
  // its own, while "convert" fits with two spaces after it.
  constexpr std::size_t kCommandColumn = 9, kOptionColumn = 19;
  const std::string program = "quorvel-cli ";
  std::string text;
  // Declared outside both loops because only the very first synopsis line of the whole text
  // carries "Usage: "; the others get seven spaces of the same width.
  bool first = true;
  for (const CommandSpec& command : Commands()) {
    for (const std::string_view line : command.synopsis) {
      // "Usage: " is 7 characters and "quorvel-cli " is 12, so continuation lines start at column
      // 19, below the command's name. Further spaces inside the synopsis strings add to that.
      text += Indented(line, std::string(first ? "Usage: " : "       ") + program, 7 + program.size());
      first = false;
    }
  }
  text += "       " + program + "--help | --version\n\n";
  // The column is two wider than for commands because "--version" has 9 characters: at 9 it would
  // be pushed onto its own line, at 11 it fits with two spaces after it.
  for (const OptionSpec& option : ProgramOptions())
    text += Indented(option.help, Padded(std::string(option.name), kCommandColumn + 2), kCommandColumn + 2);
  text += "\n";
  for (const CommandSpec& command : Commands()) {
    text += Indented(command.summary, Padded(std::string(command.name), kCommandColumn), kCommandColumn);
    for (const OptionSpec& option : command.options) {
      if (option.help.empty()) continue;
      // The two leading spaces count towards the column of 19, so a name and value of up to 16
      // characters together still share a line with their help.
      const std::string head =
          "  " + std::string(option.name) + (option.value.empty() ? "" : " " + std::string(option.value));
      text += Indented(option.help, Padded(head, kOptionColumn), kOptionColumn);
    }
  }
  // These sentences are written by hand, not drawn from the table, so they have to be kept in step
  // with ParseCommandLine by whoever changes it.
  text +=
      "\n\"--\" ends the options: the names after it may start with \"-\". An option's value may also "
      "follow\n"
      "an equals sign (--size=256).\n"
      "Exit status: 0 success, 1 an image failed, 2 wrong usage.\n";
  return text;
}

// Asking for a name the command does not declare gives false, not an error, so a misspelt name in
// the calling code goes unnoticed.
bool ParsedLine::Has(std::string_view name) const {
  return std::any_of(given_.begin(), given_.end(), [name](const auto& g) { return g.first == name; });
}

// Searches from the back so that the last value wins: "--size 256 --size=512" gives "512". A
// switch that was given, or an option written "--name=", returns an empty string, which differs
// from the nullopt of an option that was not given.
std::optional<std::string> ParsedLine::Value(std::string_view name) const {
  for (auto it = given_.rbegin(); it != given_.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return std::nullopt;
}

// Keeps the order of the command line within one name and returns an empty vector when the option
// was not given. How two different options were interleaved, such as --at and --points, cannot be
// told from the result.
std::vector<std::string> ParsedLine::Values(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [given, value] : given_) {
    if (given == name) values.push_back(value);
  }
  return values;
}

// Every value given is stored, whether or not the option is marked as repeating; the caller
// decides what counts by calling Value or Values. Because it stops at the first mistake, a line
// with several reports only the leftmost.
ParsedLine ParseCommandLine(const CommandSpec& command, const std::vector<std::string>& args) {
  ParsedLine line;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The size test makes both an empty argument and a lone "-" operands. An operand that starts
    // with "-" and has more characters, such as a negative number, is taken for an option unless
    // "--" came before it.
    if (options_ended || a.size() < 2 || a[0] != '-') {
      line.operands_.push_back(a);
      continue;
    }
    // Reached only while options are still being read, so a second "--" is kept as an operand by
    // the branch above.
    if (a == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t equals = a.find('=');
    // Without an equals sign the count is npos and the whole argument is the name. Only the first
    // sign splits, so "--name=a=b" gives the name "--name" and the value "a=b".
    const std::string name = a.substr(0, equals);
    const OptionSpec* option = FindOption(command, name);
    if (option == nullptr) throw UsageError("unknown option " + name);
    if (option->value.empty()) {
      // Tests for the sign rather than for text after it, so "--json=" is refused as well.
      if (equals != std::string::npos) throw UsageError(name + " takes no value");
      line.given_.emplace_back(name, "");
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      // An empty value after the sign is kept as it is, and the next argument is not used in its
      // place.
      value = a.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Moves the loop's own index, so the value is not read again as an argument. It is taken
      // whatever it starts with, which lets "--at -70.5,-33.4" work and also means that a "--" in
      // this place is a value and does not end the options.
      value = args[++i];
    } else {
      throw UsageError(name + " needs a value");
    }
    // Options without a closed list skip this check, and their text goes to the caller unexamined.
    // The comparison is exact: "--format BIL" for convert fails with "--format takes bil or gtiff,
    // not BIL".
    if (!option->choices.empty() &&
        std::find(option->choices.begin(), option->choices.end(), value) == option->choices.end()) {
      throw UsageError(name + " takes " + Alternatives(option->choices) + ", not " + value);
    }
    line.given_.emplace_back(name, std::move(value));
  }
  return line;
}

}  // namespace quorvel
