#include "convert/georeference.h"

#include <geodesic.h>
#include <proj.h>
#include <proj_experimental.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/errors.h"
#include "platform/extended_math.h"
#include "platform/fp.h"
#include "projection/projection_math.h"

namespace quorvel {

namespace {

// The sphere of the azimuthal, Goode and Hammer maps, metres.
constexpr long double kSphereRadius = 6370997.0L;
// The geostationary view's earth and orbit: the satellite 42164 km from the earth's centre above an ellipsoid
// of radii 6378.155 and 6356.7518 km.
constexpr long double kGeosEquatorialRadius = 6378155.0L;
constexpr long double kGeosPolarRadius = 6356751.8L;
constexpr long double kGeosSatelliteHeight = 42164000.0L - kGeosEquatorialRadius;
constexpr long double kMetresPerKilometre = 1000.0L;

// Whether a context reads PROJ's database. The coordinate systems made here are defined by their parameters
// alone (WGS 84's datum PROJ knows without it), so making them and writing them as WKT needs no database:
// opening it and looking up their names would cost PROJ more than a conversion's own work. Reading
// a definition written elsewhere (the checks of a .prj) uses it, to know the names other programs write.
enum class Database { kUsed, kUnused };

// PROJ objects owned for one scope.
struct Context {
  PJ_CONTEXT* ctx = proj_context_create();
  explicit Context(Database database) {
    // Nothing is fetched over the network, whatever PROJ_NETWORK or proj.ini say: the coordinate systems
    // made here need no grid, and a conversion neither waits for a server nor reaches one unasked.
    proj_context_set_enable_network(ctx, 0);
    proj_log_level(ctx, PJ_LOG_NONE);
    // PROJ reports some failures whatever the level; nothing of it belongs on the user's standard error.
    proj_log_func(ctx, nullptr, [](void*, int, const char*) {});
    if (database == Database::kUnused) {
      // A file, not a folder: no proj.db can be found under it.
      const char* const nowhere[] = {"/dev/null"};
      proj_context_set_search_paths(ctx, 1, nowhere);
    }
  }
  ~Context() { proj_context_destroy(ctx); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
};

struct Object {
  PJ* pj = nullptr;
  Object() = default;
  explicit Object(PJ* p) : pj(p) {}
  ~Object() {
    if (pj) proj_destroy(pj);
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  Object(Object&& other) noexcept : pj(std::exchange(other.pj, nullptr)) {}
  Object& operator=(Object&& other) noexcept {
    std::swap(pj, other.pj);
    return *this;
  }
  explicit operator bool() const { return pj != nullptr; }
};

std::string Number(double value) {
  char buffer[40];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

double Real(const SixByteReal& r) {
  return static_cast<double>(ToExtended(r));
}

std::string Wkt(const Context& c, PJ* crs, PJ_WKT_TYPE type) {
  const char* const options[] = {"MULTILINE=NO", nullptr};
  const char* text = proj_as_wkt(c.ctx, crs, type, options);
  return text ? text : "";
}

// EPSG's definition of its code 4326, WGS 84 in degrees of latitude and longitude, as EPSG publishes it
// (the datum as the ensemble of WGS 84's realisations): what the geographic coordinate system is compared
// with, without PROJ's database.
constexpr char kEpsg4326[] =
    R"wkt(GEOGCRS["WGS 84",ENSEMBLE["World Geodetic System 1984 ensemble",)wkt"
    R"wkt(MEMBER["World Geodetic System 1984 (Transit)"],MEMBER["World Geodetic System 1984 (G730)"],)wkt"
    R"wkt(MEMBER["World Geodetic System 1984 (G873)"],MEMBER["World Geodetic System 1984 (G1150)"],)wkt"
    R"wkt(MEMBER["World Geodetic System 1984 (G1674)"],MEMBER["World Geodetic System 1984 (G1762)"],)wkt"
    R"wkt(MEMBER["World Geodetic System 1984 (G2139)"],)wkt"
    R"wkt(ELLIPSOID["WGS 84",6378137,298.257223563,LENGTHUNIT["metre",1]],ENSEMBLEACCURACY[2.0]],)wkt"
    R"wkt(PRIMEM["Greenwich",0,ANGLEUNIT["degree",0.0174532925199433]],CS[ellipsoidal,2],)wkt"
    R"wkt(AXIS["geodetic latitude (Lat)",north,ORDER[1],ANGLEUNIT["degree",0.0174532925199433]],)wkt"
    R"wkt(AXIS["geodetic longitude (Lon)",east,ORDER[2],ANGLEUNIT["degree",0.0174532925199433]],)wkt"
    R"wkt(ID["EPSG",4326]])wkt";

// The EPSG code of `crs` when PROJ finds it equivalent to EPSG's definition of the code, the order of
// longitude and latitude aside. Only WGS 84 in degrees is compared: the projected systems are made of the
// header's own parameters on figures of the earth that no EPSG datum is.
std::optional<int> EpsgCode(const Context& c, PJ* crs, MethodKind kind) {
  if (kind != MethodKind::kGeographic) return std::nullopt;
  const Object epsg(proj_create(c.ctx, kEpsg4326));
  if (epsg &&
      proj_is_equivalent_to_with_ctx(c.ctx, crs, epsg.pj, PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS) == 1)
    return 4326;
  return std::nullopt;
}

// What makes one CRS: its PROJ string without the figure, the figure, and how the image's plane maps onto
// the CRS's map coordinates (map = scale * plane + offset, per axis).
struct Recipe {
  std::string name;
  std::string projection;  // "+proj=..." parameters, no figure
  ProjectionMethod method;
  long double scale_x = 1, scale_y = 1, offset_x = 0, offset_y = 0;
  bool metres = true;
};

EarthFigure Clarke1866() {
  // The conics' eccentricity as written, not Clarke's 0.0822718542: 1 / f = 1 / (1 - sqrt(1 - e^2)).
  const long double e = CLARKE_E;
  return {"Clarke 1866 (e = 0.08227185)", static_cast<double>(CLARKE_A_M),
          static_cast<double>(1.0L / (1.0L - math::Sqrt(1.0L - e * e)))};
}

EarthFigure Sphere() {
  return {"Sphere of radius 6370997 m", static_cast<double>(kSphereRadius), 0.0};
}

std::optional<Recipe> RecipeFor(const ImageHeader& h, std::string& why_none) {
  const double r1 = Real(h.R1), r2 = Real(h.R2), r7 = Real(h.R7), r8 = Real(h.R8);
  Recipe recipe;
  ProjectionMethod& m = recipe.method;
  switch (h.ProjectionCode) {
    case 3:
      recipe.name = "WGS 84";
      recipe.metres = false;
      m.kind = MethodKind::kGeographic;
      m.figure = {"WGS 84", 6378137.0, 298.257223563};
      recipe.offset_x = ToExtended(h.R2);
      recipe.offset_y = ToExtended(h.R1);
      return recipe;
    case 4:
    case 8:
      // The image's routines cannot invert such a cone: the conformal one fails, the equal-area one gives
      // the origin for every pixel.
      if (r7 == r8 || r7 == -r8) {
        why_none = "the standard parallels are equal or symmetric about the equator";
        return std::nullopt;
      }
      recipe.name = h.ProjectionCode == 4 ? "Lambert conformal conic (Clarke 1866)"
                                          : "Albers equal-area conic (Clarke 1866)";
      recipe.projection = std::string(h.ProjectionCode == 4 ? "+proj=lcc" : "+proj=aea") +
                          " +lat_0=" + Number(r1) + " +lon_0=" + Number(r2) + " +lat_1=" + Number(r7) +
                          " +lat_2=" + Number(r8);
      m.kind = h.ProjectionCode == 4 ? MethodKind::kLambertConformalConic : MethodKind::kAlbersEqualArea;
      m.figure = Clarke1866();
      m.latitude_of_origin = r1;
      m.central_meridian = r2;
      m.standard_parallel_1 = r7;
      m.standard_parallel_2 = r8;
      if (h.ProjectionCode == 4) recipe.scale_x = recipe.scale_y = kMetresPerKilometre;
      return recipe;
    case 6:
      recipe.name = "Lambert azimuthal equal-area (sphere)";
      recipe.projection = "+proj=laea +lat_0=" + Number(r1) + " +lon_0=" + Number(r2);
      m.kind = MethodKind::kLambertAzimuthalEqualArea;
      m.figure = Sphere();
      m.latitude_of_origin = r1;
      m.central_meridian = r2;
      return recipe;
    case 5: {
      // The view's geometry places the satellite above the equator; an offset latitude has no CRS.
      if (r1 != 0) {
        why_none = "the geostationary view has a latitude offset R1 of " + Number(r1);
        return std::nullopt;
      }
      recipe.name = "Geostationary satellite view";
      recipe.projection = "+proj=geos +sweep=y +h=" + Number(static_cast<double>(kGeosSatelliteHeight)) +
                          " +lon_0=" + Number(r2);
      m.kind = MethodKind::kGeostationarySatellite;
      m.figure = {"Geostationary view ellipsoid (6378.155 km, 6356.7518 km)",
                  static_cast<double>(kGeosEquatorialRadius),
                  static_cast<double>(kGeosEquatorialRadius / (kGeosEquatorialRadius - kGeosPolarRadius))};
      m.central_meridian = r2;
      m.satellite_height_m = static_cast<double>(kGeosSatelliteHeight);
      // Scan angles in degrees become the CRS's metres: the angle in radians times the height.
      recipe.scale_x = recipe.scale_y = std::numbers::pi_v<long double> / 180.0L * kGeosSatelliteHeight;
      return recipe;
    }
    case 9:
      recipe.name = "Interrupted Goode homolosine (sphere)";
      recipe.projection = "+proj=igh +lon_0=0";
      m.kind = MethodKind::kInterruptedGoodeHomolosine;
      m.figure = Sphere();
      return recipe;
    case 2: {
      // The routine's plane is Hammer's without the factors 2 sqrt 2 (x) and sqrt 2 (y) and without a
      // radius, and its y is shifted so that (R1, R2) lies at the origin.
      const long double phi0 = ToExtended(h.R1) * RADIANS_PER_DEGREE;
      const long double shift = math::Sin(phi0) / math::Sqrt(math::Cos(phi0) + 1.0L);
      if (!std::isfinite(shift)) {
        why_none = "the Hammer map's latitude R1 of " + Number(r1) + " has no plane";
        return std::nullopt;
      }
      recipe.name = "Hammer equal-area (sphere)";
      recipe.projection = "+proj=hammer +lon_0=" + Number(r2);
      m.kind = MethodKind::kHammer;
      m.figure = Sphere();
      m.central_meridian = r2;
      recipe.scale_x = 2.0L * std::numbers::sqrt2_v<long double> * kSphereRadius;
      recipe.scale_y = std::numbers::sqrt2_v<long double> * kSphereRadius;
      recipe.offset_y = recipe.scale_y * shift;
      return recipe;
    }
    default:
      why_none = "projection code " + std::to_string(h.ProjectionCode) + " has no coordinate system";
      return std::nullopt;
  }
}

// The CRS of a recipe, made by PROJ: the projection from its PROJ string, on a geographic CRS built for the
// figure. The geodetic names are ESRI-style ("GCS_", "D_") so that the ESRI form reads back to the same CRS.
std::optional<CoordinateSystem> MakeCrs(const Recipe& recipe, std::string& why_none) {
  const Context c(Database::kUnused);
  const EarthFigure& figure = recipe.method.figure;
  Object crs;
  if (recipe.method.kind == MethodKind::kGeographic) {
    crs = Object(proj_create(c.ctx, "+proj=longlat +datum=WGS84 +no_defs +type=crs"));
  } else {
    std::string token;
    for (char ch : figure.name) token += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    const Object cs(proj_create_ellipsoidal_2D_cs(c.ctx, PJ_ELLPS2D_LONGITUDE_LATITUDE, nullptr, 0));
    const Object geographic(proj_create_geographic_crs(
        c.ctx, ("GCS_" + token).c_str(), ("D_" + token).c_str(), token.c_str(), figure.semi_major_m,
        figure.inverse_flattening, "Greenwich", 0.0, "Degree", 0.0174532925199433, cs.pj));
    const std::string figure_text =
        figure.inverse_flattening == 0
            ? " +R=" + Number(figure.semi_major_m)
            : " +a=" + Number(figure.semi_major_m) + " +rf=" + Number(figure.inverse_flattening);
    const Object projected(
        proj_create(c.ctx, (recipe.projection + figure_text + " +units=m +no_defs +type=crs").c_str()));
    if (projected && geographic)
      crs = Object(proj_crs_alter_geodetic_crs(c.ctx, projected.pj, geographic.pj));
  }
  if (crs) crs = Object(proj_alter_name(c.ctx, crs.pj, recipe.name.c_str()));
  if (!crs) {
    why_none = "PROJ cannot make its coordinate system (" + recipe.projection + ")";
    return std::nullopt;
  }

  CoordinateSystem out;
  out.name = recipe.name;
  const char* proj_text = proj_as_proj_string(c.ctx, crs.pj, PJ_PROJ_5, nullptr);
  out.proj = proj_text ? proj_text : "";
  out.wkt_esri = Wkt(c, crs.pj, PJ_WKT1_ESRI);
  out.wkt1_gdal = Wkt(c, crs.pj, PJ_WKT1_GDAL);
  out.wkt2 = Wkt(c, crs.pj, PJ_WKT2_2019);
  const char* const json_options[] = {"MULTILINE=NO", nullptr};
  const char* projjson = proj_as_projjson(c.ctx, crs.pj, json_options);
  out.projjson = projjson ? projjson : "";
  out.epsg = EpsgCode(c, crs.pj, recipe.method.kind);
  const Object read_back(out.wkt_esri.empty() ? nullptr : proj_create(c.ctx, out.wkt_esri.c_str()));
  // A method ESRI does not know comes out as "PROJ_<name>", which only PROJ itself reads (Hammer's, in 9.1).
  out.esri_reads_back = read_back && proj_is_equivalent_to(crs.pj, read_back.pj, PJ_COMP_EQUIVALENT) == 1 &&
                        out.wkt_esri.find("PROJECTION[\"PROJ_") == std::string::npos;
  out.metres = recipe.metres;
  out.method = recipe.method;
  if (out.wkt2.empty()) {
    why_none = "PROJ cannot write its coordinate system as WKT";
    return std::nullopt;
  }
  return out;
}

}  // namespace

const std::string& CoordinateSystem::Wkt(WktFlavour flavour) const {
  switch (flavour) {
    case WktFlavour::kEsri: return wkt_esri;
    case WktFlavour::kWkt1Gdal: return wkt1_gdal;
    case WktFlavour::kWkt2_2019: break;
  }
  return wkt2;
}

std::optional<std::string> CrsNameOf(const ImageHeader& header) {
  std::string why_none;
  const std::optional<Recipe> recipe = RecipeFor(header, why_none);
  if (!recipe || ToExtended(header.R5) == 0 || ToExtended(header.R6) == 0) return std::nullopt;
  return recipe->name;
}

Georeference GeoreferenceOf(const ImageHeader& header, CrsCache* cache) {
  // PROJ's arithmetic may leave floating-point flags that the system's own checks would take for theirs.
  const fp::KeptFlags kept;

  Georeference g;
  const std::optional<Recipe> recipe = RecipeFor(header, g.why_none);
  if (!recipe) return g;
  if (ToExtended(header.R5) == 0 || ToExtended(header.R6) == 0) {
    g.why_none = "the pixel size R5 or R6 is zero";
    return g;
  }
  if (cache != nullptr) {
    // The recipe's name, PROJ string and figure decide the coordinate system.
    const EarthFigure& f = recipe->method.figure;
    const std::string key = recipe->name + "|" + recipe->projection + "|" + f.name + "|" +
                            Number(f.semi_major_m) + "|" + Number(f.inverse_flattening);
    CrsCache::Entry entry = cache->Get(key, [&recipe] {
      CrsCache::Entry made;
      made.crs = MakeCrs(*recipe, made.why_none);
      return made;
    });
    g.crs = std::move(entry.crs);
    if (!g.crs) g.why_none = std::move(entry.why_none);
  } else {
    g.crs = MakeCrs(*recipe, g.why_none);
  }
  if (!g.crs) return g;

  // The centre of pixel (0, 0) is the plane point of column 0, row 0: x = R5 * (0 - R3), y = R6 * (R4 - 0).
  const long double r3 = ToExtended(header.R3), r4 = ToExtended(header.R4);
  const long double r5 = ToExtended(header.R5), r6 = ToExtended(header.R6);
  const long double dx = recipe->scale_x * r5, dy = recipe->scale_y * r6;
  const long double centre_x = recipe->scale_x * (r5 * (0.0L - r3)) + recipe->offset_x;
  const long double centre_y = recipe->scale_y * (r6 * (r4 - 0.0L)) + recipe->offset_y;
  AffineTransform t{};
  t.dx = static_cast<double>(dx);
  t.dy = static_cast<double>(dy);
  t.centre_x = static_cast<double>(centre_x);
  t.centre_y = static_cast<double>(centre_y);
  t.x0 = static_cast<double>(centre_x - dx / 2.0L);
  t.y0 = static_cast<double>(centre_y + dy / 2.0L);
  g.transform = t;
  return g;
}

struct GeographicInverse::Impl {
  Context context{Database::kUsed};
  Object operation;
};

GeographicInverse::GeographicInverse(const std::string& definition) : impl_(std::make_unique<Impl>()) {
  const Context& c = impl_->context;
  const Object crs(proj_create(c.ctx, definition.c_str()));
  if (!crs) throw Error("PROJ cannot read the coordinate system " + definition);
  const Object geographic(proj_crs_get_geodetic_crs(c.ctx, crs.pj));
  if (!geographic) throw Error("PROJ finds no geographic system in " + definition);
  const Object raw(proj_create_crs_to_crs_from_pj(c.ctx, crs.pj, geographic.pj, nullptr, nullptr));
  if (!raw) throw Error("PROJ cannot invert " + definition);
  impl_->operation = Object(proj_normalize_for_visualization(c.ctx, raw.pj));
  if (!impl_->operation) throw Error("PROJ cannot invert " + definition);
}

GeographicInverse::~GeographicInverse() = default;

std::optional<std::pair<double, double>> GeographicInverse::operator()(double x, double y) const {
  PJ_COORD in;
  in.xyzt = {x, y, 0, 0};
  const PJ_COORD out = proj_trans(impl_->operation.pj, PJ_FWD, in);
  proj_errno_reset(impl_->operation.pj);
  if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y) || out.xy.x == HUGE_VAL) return std::nullopt;
  return std::make_pair(out.lp.lam, out.lp.phi);
}

struct GeographicForward::Impl {
  Context context{Database::kUnused};
  Object operation;
};

GeographicForward::GeographicForward(const std::string& definition) : impl_(std::make_unique<Impl>()) {
  const Context& c = impl_->context;
  const Object crs(proj_create(c.ctx, definition.c_str()));
  if (!crs) throw Error("PROJ cannot read the coordinate system " + definition);
  const Object geographic(proj_crs_get_geodetic_crs(c.ctx, crs.pj));
  if (!geographic) throw Error("PROJ finds no geographic system in " + definition);
  const Object raw(proj_create_crs_to_crs_from_pj(c.ctx, geographic.pj, crs.pj, nullptr, nullptr));
  if (raw) impl_->operation = Object(proj_normalize_for_visualization(c.ctx, raw.pj));
  if (!impl_->operation) throw Error("PROJ cannot project onto " + definition);
}

GeographicForward::~GeographicForward() = default;

std::optional<std::pair<double, double>> GeographicForward::operator()(double longitude,
                                                                       double latitude) const {
  PJ_COORD in;
  in.xyzt = {longitude, latitude, 0, 0};
  const PJ_COORD out = proj_trans(impl_->operation.pj, PJ_FWD, in);
  proj_errno_reset(impl_->operation.pj);
  if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y) || out.xy.x == HUGE_VAL) return std::nullopt;
  return std::make_pair(out.xy.x, out.xy.y);
}

bool EquivalentCrs(const std::string& a, const std::string& b) {
  const Context c(Database::kUsed);
  const Object first(proj_create(c.ctx, a.c_str())), second(proj_create(c.ctx, b.c_str()));
  return first && second && proj_is_equivalent_to(first.pj, second.pj, PJ_COMP_EQUIVALENT) == 1;
}

bool OnTheEarth(double longitude, double latitude) {
  return std::isfinite(longitude) && std::isfinite(latitude) && std::fabs(latitude) <= 90.0 &&
         std::fabs(longitude) <= 360.0;
}

std::optional<double> GeodesicKm(const EarthFigure& figure, double longitude1, double latitude1,
                                 double longitude2, double latitude2) {
  if (!OnTheEarth(longitude1, latitude1) || !OnTheEarth(longitude2, latitude2)) return std::nullopt;
  // PROJ's arithmetic may leave floating-point flags that the system's own checks would take for theirs.
  const fp::KeptFlags kept;
  geod_geodesic geodesic;
  geod_init(&geodesic, figure.semi_major_m,
            figure.inverse_flattening == 0 ? 0.0 : 1.0 / figure.inverse_flattening);
  double metres = 0;
  geod_inverse(&geodesic, latitude1, longitude1, latitude2, longitude2, &metres, nullptr, nullptr);
  if (!std::isfinite(metres)) return std::nullopt;
  return metres / 1000.0;
}

double SixSignificantDigits(double km) {
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, km, std::chars_format::general, 6);
  double rounded = km;
  std::from_chars(buffer, written.ptr, rounded);
  return rounded;
}

// A degree in radians, to the last bit of a long double (projection_math's RADIANS_PER_DEGREE is the images'
// own shorter constant, for their projections).
constexpr long double kRadiansPerDegree = std::numbers::pi_v<long double> / 180.0L;

struct PixelAreas::Impl {
  double scale = 1;
  bool geographic = false;
  long double a = 0, e2 = 0;  // the figure: semi-major axis in metres, eccentricity squared
  geod_geodesic geodesic{};
  std::unique_ptr<GeographicInverse> inverse;  // a projected system's

  // q(phi) of the authalic latitude, times a^2 / 2: the area per radian of longitude from the equator to phi.
  long double AreaToEquator(long double latitude_degrees) const {
    const long double s = math::Sin(std::clamp(latitude_degrees, -90.0L, 90.0L) * kRadiansPerDegree);
    if (e2 == 0) return a * a * s;
    const long double e = math::Sqrt(e2), es = e * s;
    const long double q =
        (1.0L - e2) * (s / (1.0L - e2 * s * s) + math::Log((1.0L + es) / (1.0L - es)) / (2.0L * e));
    return a * a * q / 2.0L;
  }
};

PixelAreas::PixelAreas(const std::string& definition, double coordinate_scale)
    : impl_(std::make_unique<Impl>()) {
  const fp::KeptFlags kept;
  impl_->scale = coordinate_scale;
  const Context c(Database::kUnused);
  const Object crs(proj_create(c.ctx, definition.c_str()));
  if (!crs) throw Error("PROJ cannot read the coordinate system " + definition);
  const PJ_TYPE type = proj_get_type(crs.pj);
  impl_->geographic = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
  const Object ellipsoid(proj_get_ellipsoid(c.ctx, crs.pj));
  double a = 0, b = 0, inverse_flattening = 0;
  int computed = 0;
  if (!ellipsoid ||
      !proj_ellipsoid_get_parameters(c.ctx, ellipsoid.pj, &a, &b, &computed, &inverse_flattening))
    throw Error("PROJ finds no figure of the earth in " + definition);
  const long double f = inverse_flattening == 0 ? 0.0L : 1.0L / inverse_flattening;
  impl_->a = a;
  impl_->e2 = f * (2.0L - f);
  geod_init(&impl_->geodesic, a, static_cast<double>(f));
  if (!impl_->geographic) impl_->inverse = std::make_unique<GeographicInverse>(definition);
}

PixelAreas::~PixelAreas() = default;

bool PixelAreas::ByRow() const {
  return impl_->geographic;
}

std::optional<double> PixelAreas::operator()(double x, double y, double dx, double dy) const {
  std::optional<double> area;
  Run(x, y, dx, dy, std::span(&area, 1));
  return area;
}

void PixelAreas::Run(double x, double y, double dx, double dy, std::span<std::optional<double>> out) const {
  const fp::KeptFlags kept;
  const Impl& m = *impl_;
  if (m.geographic) {
    const long double half_y = static_cast<long double>(dy) / 2.0L;
    const long double longitudes =
        std::min(std::fabs(static_cast<long double>(dx)), 360.0L) * kRadiansPerDegree;
    const long double area =
        longitudes * std::fabs(m.AreaToEquator(y + half_y) - m.AreaToEquator(y - half_y));
    const std::optional<double> each =
        std::isfinite(area) ? std::optional<double>(static_cast<double>(area)) : std::nullopt;
    std::fill(out.begin(), out.end(), each);
    return;
  }
  // The corners along the row's north and south edges, each placed once: (longitude, latitude), or none.
  const std::size_t n = out.size();
  std::vector<std::optional<std::pair<double, double>>> north(n + 1), south(n + 1);
  for (std::size_t k = 0; k <= n; ++k) {
    const double corner_x = x - dx / 2 + static_cast<double>(k) * dx;
    for (auto [edge, corner_y] : {std::pair{&north, y + dy / 2}, std::pair{&south, y - dy / 2}}) {
      auto place = (*m.inverse)(corner_x / m.scale, corner_y / m.scale);
      if (place && !OnTheEarth(place->first, place->second)) place.reset();
      (*edge)[k] = place;
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    out[k].reset();
    const std::optional<std::pair<double, double>> corners[4] = {north[k], north[k + 1], south[k + 1],
                                                                 south[k]};
    double latitudes[4], longitudes[4];
    bool placed = true;
    for (int c = 0; c < 4; ++c) {
      placed = placed && corners[c].has_value();
      if (!placed) break;
      longitudes[c] = corners[c]->first;
      latitudes[c] = corners[c]->second;
    }
    if (!placed) continue;
    double area = 0, perimeter = 0;
    geod_polygonarea(&m.geodesic, latitudes, longitudes, 4, &area, &perimeter);
    if (std::isfinite(area)) out[k] = SixSignificantDigits(std::fabs(area));
  }
}

std::optional<std::pair<double, double>> PlaceOfPixelCentre(const AffineTransform& transform,
                                                            const GeographicInverse& inverse, int row,
                                                            int column) {
  const fp::KeptFlags kept;
  return inverse(transform.x0 + (column + 0.5) * transform.dx, transform.y0 - (row + 0.5) * transform.dy);
}

PixelWidth MiddlePixelWidth(const ImageHeader& header, const Georeference& place,
                            const GeographicInverse& inverse) {
  if (!place.crs || !place.transform) return {std::nullopt, "no coordinate system"};
  const fp::KeptFlags kept;
  const AffineTransform& t = *place.transform;
  const int mid_row = (header.Rows - 1) / 2, mid_column = (header.Cols - 1) / 2;
  const double y = t.y0 - (mid_row + 0.5) * t.dy;
  const auto west = inverse(t.x0 + mid_column * t.dx, y);
  const auto east = inverse(t.x0 + (mid_column + 1) * t.dx, y);
  const std::optional<double> km = west && east ? GeodesicKm(place.crs->method.figure, west->first,
                                                             west->second, east->first, east->second)
                                                : std::nullopt;
  if (!km) return {std::nullopt, "an edge of the middle row's middle pixel is off the map"};
  return {SixSignificantDigits(*km), ""};
}

struct EdgeBounds::Inverses {
  CrsCache own;
  CrsCache* crs = nullptr;
  std::map<std::string, std::unique_ptr<GeographicInverse>> by_proj;
  std::map<std::string, std::unique_ptr<GeographicForward>> forward_by_proj;

  const GeographicInverse& InverseOf(const CoordinateSystem& system) {
    std::unique_ptr<GeographicInverse>& inverse = by_proj[system.proj];
    if (!inverse) inverse = std::make_unique<GeographicInverse>(system.proj);
    return *inverse;
  }
  const GeographicForward& ForwardOf(const CoordinateSystem& system) {
    std::unique_ptr<GeographicForward>& forward = forward_by_proj[system.proj];
    if (!forward) forward = std::make_unique<GeographicForward>(system.proj);
    return *forward;
  }
};

EdgeBounds::EdgeBounds(CrsCache* crs_cache) : inverses_(std::make_unique<Inverses>()) {
  inverses_->crs = crs_cache != nullptr ? crs_cache : &inverses_->own;
}
EdgeBounds::~EdgeBounds() = default;

std::optional<Bounds> EdgeBounds::operator()(const ImageHeader& header) {
  if (header.Rows <= 0 || header.Cols <= 0) return std::nullopt;
  const Georeference place = GeoreferenceOf(header, inverses_->crs);
  if (!place.crs || !place.transform) return std::nullopt;
  const GeographicInverse& inverse = inverses_->InverseOf(*place.crs);
  const fp::KeptFlags kept;
  const AffineTransform& t = *place.transform;
  std::optional<Bounds> bounds;
  const auto take = [&](double column, double row) {
    const auto point = inverse(t.x0 + column * t.dx, t.y0 - row * t.dy);
    if (!point || !OnTheEarth(point->first, point->second)) return;
    const auto [longitude, latitude] = *point;
    if (!bounds) {
      bounds = Bounds{longitude, longitude, latitude, latitude};
      return;
    }
    bounds->west = std::min(bounds->west, longitude);
    bounds->east = std::max(bounds->east, longitude);
    bounds->south = std::min(bounds->south, latitude);
    bounds->north = std::max(bounds->north, latitude);
  };
  const double rows = header.Rows, cols = header.Cols;
  const int across = std::min(header.Cols, std::int16_t{1024}),
            down = std::min(header.Rows, std::int16_t{1024});
  for (int k = 0; k <= across; ++k) {
    const double column = cols * k / across;
    take(column, 0);
    take(column, rows);
  }
  for (int k = 0; k <= down; ++k) {
    const double row = rows * k / down;
    take(0, row);
    take(cols, row);
  }
  return bounds;
}

std::optional<ImageOutline> EdgeBounds::Outline(const ImageHeader& header) {
  if (header.Rows <= 0 || header.Cols <= 0) return std::nullopt;
  const Georeference place = GeoreferenceOf(header, inverses_->crs);
  if (!place.crs || !place.transform) return std::nullopt;
  const GeographicInverse& inverse = inverses_->InverseOf(*place.crs);
  const GeographicForward& forward = inverses_->ForwardOf(*place.crs);
  const fp::KeptFlags kept;
  const AffineTransform& t = *place.transform;
  const auto place_of = [&](double column, double row) -> std::optional<Place> {
    const auto point = inverse(t.x0 + column * t.dx, t.y0 - row * t.dy);
    if (!point || !OnTheEarth(point->first, point->second)) return std::nullopt;
    return point;
  };

  constexpr int kMostSteps = 64;
  const double rows = header.Rows, cols = header.Cols;
  const int across = std::min<int>(header.Cols, kMostSteps), down = std::min<int>(header.Rows, kMostSteps);
  ImageOutline outline;
  for (int k = 0; k < across; ++k) outline.ring.push_back(place_of(cols * k / across, 0));
  for (int k = 0; k < down; ++k) outline.ring.push_back(place_of(cols, rows * k / down));
  for (int k = across; k > 0; --k) outline.ring.push_back(place_of(cols * k / across, rows));
  for (int k = down; k > 0; --k) outline.ring.push_back(place_of(0, rows * k / down));

  if (std::any_of(outline.ring.begin(), outline.ring.end(), [](const auto& p) { return !p; })) {
    for (int i = 0; i <= across; ++i) {
      for (int j = 0; j <= down; ++j) {
        const auto point = place_of(cols * i / across, rows * j / down);
        if (!point) continue;
        Bounds& b = outline.grid_bounds ? *outline.grid_bounds
                                        : outline.grid_bounds.emplace(Bounds{point->first, point->first,
                                                                             point->second, point->second});
        b.west = std::min(b.west, point->first);
        b.east = std::max(b.east, point->first);
        b.south = std::min(b.south, point->second);
        b.north = std::max(b.north, point->second);
      }
    }
  }
  // A pole is on the image when its place in the plane lies within the image's outer edges.
  const double x_first = t.x0, x_last = t.x0 + cols * t.dx, y_first = t.y0, y_last = t.y0 - rows * t.dy;
  const auto on_image = [&](double latitude) {
    const auto xy = forward(0.0, latitude);
    return xy && xy->first >= std::min(x_first, x_last) && xy->first <= std::max(x_first, x_last) &&
           xy->second >= std::min(y_first, y_last) && xy->second <= std::max(y_first, y_last);
  };
  outline.north_pole_inside = on_image(90.0);
  outline.south_pole_inside = on_image(-90.0);
  return outline;
}

}  // namespace quorvel
