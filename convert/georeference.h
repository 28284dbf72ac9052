// Where an image's pixels lie: its coordinate reference system (CRS) and the affine map from pixel (row,
// column) to that CRS's map coordinates, both from the header alone, on exactly the plane that the image's
// own inverse projection uses (x = R5 * (column - R3), y = R6 * (R4 - row), in the projection's unit). The
// only module that sees PROJ: everything a writer needs (the PROJ string, WKT in several flavours, the method
// and its parameters, the transform) comes out of it as plain values.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "image/image_header.h"

namespace quorvel {

// The figure of the earth a CRS is drawn on.
struct EarthFigure {
  std::string name;           // e.g. "Clarke 1866 (e = 0.08227185)"
  double semi_major_m = 0;    // metres
  double inverse_flattening;  // 0 for a sphere
};

enum class MethodKind {
  kGeographic,                  // code 3: longitude and latitude in degrees
  kLambertConformalConic,       // code 4, two standard parallels
  kAlbersEqualArea,             // code 8
  kLambertAzimuthalEqualArea,   // code 6, on a sphere
  kGeostationarySatellite,      // code 5, sweep angle axis y
  kInterruptedGoodeHomolosine,  // code 9, on a sphere
  kHammer,                      // code 2, on a sphere
};

// The projection method and its parameters; angles in degrees, lengths in metres. Parameters a method does
// not use are 0. No false easting or northing: every plane has its origin at the projection's origin.
struct ProjectionMethod {
  MethodKind kind = MethodKind::kGeographic;
  EarthFigure figure;
  double latitude_of_origin = 0;  // codes 4, 8; the centre's latitude for code 6
  double central_meridian = 0;    // codes 2, 4, 8; the centre's longitude for 6; sub-satellite for 5
  double standard_parallel_1 = 0, standard_parallel_2 = 0;  // codes 4, 8
  double satellite_height_m = 0;                            // code 5: above the ellipsoid's equator
};

enum class WktFlavour { kEsri, kWkt1Gdal, kWkt2_2019 };

struct CoordinateSystem {
  std::string name;      // e.g. "Lambert conformal conic (Clarke 1866)"
  std::string proj;      // the PROJ string, "+proj=... +type=crs"
  std::string wkt_esri;  // one line each
  std::string wkt1_gdal;
  std::string wkt2;      // WKT2:2019
  std::string projjson;  // PROJ's JSON form (PROJJSON), one line
  // The EPSG code of a coordinate system that PROJ finds equivalent to the EPSG definition of that code
  // (longitude and latitude in either order): 4326 for WGS 84 in degrees (code 3); nothing for the others,
  // whose parameters are the header's own and name no EPSG system.
  std::optional<int> epsg;
  // Whether wkt_esri is a true ESRI form (no "PROJ_" method) that PROJ reads back as an equivalent CRS.
  bool esri_reads_back;
  bool metres;  // the map unit: metres, or degrees (code 3)
  ProjectionMethod method;

  const std::string& Wkt(WktFlavour flavour) const;
  // What the .prj holds: the ESRI form where it reads back as an equivalent CRS, otherwise WKT2.
  const std::string& PrjText() const { return esri_reads_back ? wkt_esri : wkt2; }
};

// Pixel (row, column) to map coordinates: x = x0 + column * dx, y = y0 - row * dy, where (x0, y0) is the
// outer upper-left corner of pixel (0, 0) and a column or row counts whole pixels, so the centre of pixel
// (r, c) is at column c + 0.5, row r + 0.5. centre_x and centre_y are the centre of pixel (0, 0), each
// computed from the header once and rounded once (they are not x0 + dx / 2 again rounded).
struct AffineTransform {
  double x0, dx, y0, dy;
  double centre_x, centre_y;
};

struct Georeference {
  std::optional<CoordinateSystem> crs;  // both set, or neither
  std::optional<AffineTransform> transform;
  std::string why_none;  // when there is no CRS: why, in a few words
};

// Coordinate systems made once for a run of many images: an archive's images share a few, and PROJ takes
// a few milliseconds to make and check each. Safe to share between threads; the owner keeps it for
// the run (nothing is kept across runs). It makes one coordinate system at a time: PROJ 9.1 making two at
// once, each in a context of its own, touches state it shares between them (ThreadSanitizer reports it).
class CrsCache {
 public:
  struct Entry {
    std::optional<CoordinateSystem> crs;
    std::string why_none;
  };
  // The entry made for `key`, made by `make` the first time; a thread that asks while another makes one
  // waits for it.
  template <typename Make>
  Entry Get(const std::string& key, Make make) {
    {
      const std::lock_guard lock(mutex_);
      if (const auto found = entries_.find(key); found != entries_.end()) return found->second;
    }
    const std::lock_guard making(making_);
    {
      const std::lock_guard lock(mutex_);
      if (const auto found = entries_.find(key); found != entries_.end()) return found->second;
    }
    Entry made = make();
    const std::lock_guard lock(mutex_);
    return entries_.emplace(key, std::move(made)).first->second;
  }

 private:
  std::mutex mutex_, making_;
  std::map<std::string, Entry> entries_;
};

// The CRS and transform of a valid header. Codes without a CRS, and headers whose projection cannot be
// expressed (a zero pixel size, a geostationary latitude offset, a cone whose standard parallels are equal
// or symmetric about the equator, parameters PROJ refuses), give no CRS and the reason.
// With a cache, a coordinate system already made in this run is taken from it.
Georeference GeoreferenceOf(const ImageHeader& header, CrsCache* cache = nullptr);

// The name of the header's coordinate system without making it ("Lambert conformal conic (Clarke 1866)"),
// or nothing for a header that has none.
std::optional<std::string> CrsNameOf(const ImageHeader& header);

// PROJ's inverse of a CRS's projection, for checks: map coordinates to longitude and latitude in degrees on
// the CRS's own figure of the earth.
class GeographicInverse {
 public:
  // `definition`: a PROJ string or WKT of any flavour. Raises Error when PROJ cannot read it.
  explicit GeographicInverse(const std::string& definition);
  ~GeographicInverse();
  GeographicInverse(const GeographicInverse&) = delete;
  GeographicInverse& operator=(const GeographicInverse&) = delete;

  // (longitude, latitude), or nothing for a point off the map.
  std::optional<std::pair<double, double>> operator()(double x, double y) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// PROJ's projection of a CRS, for placing points on its map: longitude and latitude in degrees on the CRS's
// own figure of the earth to map coordinates. Made from the definition alone, without PROJ's database.
class GeographicForward {
 public:
  // `definition`: a PROJ string or WKT. Raises Error when PROJ cannot read it.
  explicit GeographicForward(const std::string& definition);
  ~GeographicForward();
  GeographicForward(const GeographicForward&) = delete;
  GeographicForward& operator=(const GeographicForward&) = delete;

  // (x, y), or nothing for a point the projection cannot place.
  std::optional<std::pair<double, double>> operator()(double longitude, double latitude) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether PROJ reads two CRS definitions (PROJ strings or WKT) as equivalent.
bool EquivalentCrs(const std::string& a, const std::string& b);

// Geometry on a CRS's figure of the earth, from the places PROJ's inverse gives. Distances are PROJ's
// geodesics (geod_inverse, Karney's algorithm): exact to 15 nm on every figure Quorvel uses (flattening
// under 1/50), at any distance. A place that is not finite or not on the earth (a latitude beyond a pole, a
// longitude more than a turn from Greenwich, |longitude| > 360) is no place: what would be computed from it
// is unknown at once, and no loop or arithmetic runs on it.

// Whether (longitude, latitude), in degrees, is a place on the earth in the sense above.
bool OnTheEarth(double longitude, double latitude);

// The geodesic distance, in kilometres, between two places on `figure`, or nothing when either is not on
// the earth.
std::optional<double> GeodesicKm(const EarthFigure& figure, double longitude1, double latitude1,
                                 double longitude2, double latitude2);

// A ground width to six significant digits: the edges come from PROJ's inverse, computed in double precision
// with the system's C library, whose last bits differ between Linux and Windows. Rounded, the same image
// shows the same width on both systems.
double SixSignificantDigits(double km);

// The place (longitude, latitude) of the centre of pixel (row, column) placed by `transform`, through
// `inverse`, or nothing where PROJ finds none (a point of a geostationary view in space, one outside a map).
std::optional<std::pair<double, double>> PlaceOfPixelCentre(const AffineTransform& transform,
                                                            const GeographicInverse& inverse, int row,
                                                            int column);

// The ground areas of the pixels of a grid whose x and y are a coordinate system's map coordinates times
// `coordinate_scale` (a cube's grid, series/cube_layout.h), in square metres on the coordinate system's own
// figure of the earth:
// - on a geographic system (longitude and latitude in degrees) a pixel is the cell between two meridians and
//   two parallels, and its area is the exact one, from the authalic latitude: the longitudes' difference in
//   radians times a^2 / 2 times the difference of q(phi) = (1 - e^2) (sin phi / (1 - e^2 sin^2 phi) +
//   artanh(e sin phi) / e) between its parallels (R^2 times that of sin phi on a sphere), computed in
//   extended precision with math::Sin and math::Log, so the same on both systems and exact to 10^-13 of the
//   area for pixels down to 0.001 degree; it depends on the row alone;
// - on a projected system, the geodesic quadrilateral through the pixel's four corners placed by PROJ's
//   inverse (PROJ's geod_polygonarea, Karney's algorithm, exact to a few square millimetres): its edges are
//   geodesics rather than the map's straight lines, which for pixels of up to 10 km changes the area by less
//   than 10^-5 of it; rounded to six significant digits, since PROJ computes in double precision with the
//   system's C library, whose last bits differ between Linux and Windows.
// A pixel with a corner off the map or not on the earth (beyond a geostationary view's limb) has no area.
class PixelAreas {
 public:
  // `definition`: a PROJ string or WKT. Raises Error when PROJ cannot read it.
  PixelAreas(const std::string& definition, double coordinate_scale);
  ~PixelAreas();
  PixelAreas(const PixelAreas&) = delete;
  PixelAreas& operator=(const PixelAreas&) = delete;

  // Whether the area depends on the pixel's row alone (a geographic system).
  bool ByRow() const;
  // The area of the pixel whose centre is (x, y) and whose size is (dx, dy), in the grid's x and y.
  std::optional<double> operator()(double x, double y, double dx, double dy) const;
  // The areas of out.size() pixels of one row side by side, the first centred at (x, y), each (dx, dy) in
  // size: each corner they share placed once.
  void Run(double x, double y, double dx, double dy, std::span<std::optional<double>> out) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The ground width of an image's middle row's middle pixel, or why it is unknown.
struct PixelWidth {
  std::optional<double> km;  // to six significant digits
  std::string
      why_unknown;  // "no coordinate system", "an edge of the middle row's middle pixel is off the map"
};

// The ground width of the middle pixel of the middle row of `header`, placed by `place`: the geodesic from
// its west edge to its east edge through the row's centre, on the CRS's figure, in kilometres to six
// significant digits (so exact to the last digit shown). `inverse`: PROJ's inverse of place.crs. Unknown
// without a coordinate system, and where an edge has no place on the earth.
PixelWidth MiddlePixelWidth(const ImageHeader& header, const Georeference& place,
                            const GeographicInverse& inverse);

// The longitudes and latitudes, in degrees, of a region's extremes.
struct Bounds {
  double west, east, south, north;
};

// A place on the earth: longitude and latitude, in degrees.
using Place = std::pair<double, double>;

// An image's outline through its coordinate system: the outer edges of its pixels walked through PROJ's
// inverse on the image's own figure of the earth.
struct ImageOutline {
  // The edges in the order of the map's corners: from the top-left corner along the top edge to the top-right
  // corner, then down the right edge, back along the bottom edge and up the left one, in at most 64 equal
  // steps an edge (every pixel's edge for a smaller image); each corner once, the first not repeated at the
  // end. Nothing where a point has no place on the earth (OnTheEarth).
  std::vector<std::optional<Place>> ring;
  // Where a point of the ring has no place (a geostationary view of the whole disc, a world map's corners
  // beyond its interruptions): the extremes of the places of a grid of at most 64 x 64 cells over the whole
  // image, corners included; nothing when no point of it is on the earth either.
  std::optional<Bounds> grid_bounds;
  // Whether each pole lies on the image, by PROJ's projection of the pole into its plane.
  bool north_pole_inside = false, south_pole_inside = false;
};

// The bounds of the outer edges of the pixels of an image placed by its coordinate system: the extremes
// along the image's four edges (at most 1024 steps each, every pixel's edge for a smaller image, both ends
// included) through PROJ's inverse on the image's own figure of the earth, points with no place on the
// earth left out; nothing for an image without a coordinate system or with no edge on the earth. Makes
// PROJ's inverse of each coordinate system once and keeps it; one object per thread. `crs_cache`: the run's
// coordinate systems (as GeoreferenceOf takes them), or nullptr for a cache of its own.
class EdgeBounds {
 public:
  explicit EdgeBounds(CrsCache* crs_cache = nullptr);
  ~EdgeBounds();
  EdgeBounds(const EdgeBounds&) = delete;
  EdgeBounds& operator=(const EdgeBounds&) = delete;
  std::optional<Bounds> operator()(const ImageHeader& header);
  // The outline of an image placed by its coordinate system, as ImageOutline says; nothing for an image
  // without one.
  std::optional<ImageOutline> Outline(const ImageHeader& header);

 private:
  struct Inverses;
  std::unique_ptr<Inverses> inverses_;
};

}  // namespace quorvel
