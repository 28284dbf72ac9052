// A coordinate system and transform as GeoTIFF georeferencing: the tie point and pixel scale, and the GeoKeys
// with their numbers as the GeoTIFF standard (OGC 19-008r4) defines them, as plain values.
#pragma once

#include <string>
#include <vector>

#include "convert/georeference.h"

namespace quorvel {

namespace geokey {
inline constexpr int kModelType = 1024, kRasterType = 1025, kCitation = 1026;
inline constexpr int kGeographicType = 2048, kGeogCitation = 2049, kGeogGeodeticDatum = 2050,
                     kGeogPrimeMeridian = 2051, kGeogAngularUnits = 2054, kGeogEllipsoid = 2056,
                     kGeogSemiMajorAxis = 2057, kGeogSemiMinorAxis = 2058, kGeogInvFlattening = 2059;
inline constexpr int kProjectedCsType = 3072, kPcsCitation = 3073, kProjection = 3074, kProjCoordTrans = 3075,
                     kProjLinearUnits = 3076, kProjStdParallel1 = 3078, kProjStdParallel2 = 3079,
                     kProjNatOriginLong = 3080, kProjNatOriginLat = 3081, kProjFalseEasting = 3082,
                     kProjFalseNorthing = 3083, kProjFalseOriginLong = 3084, kProjFalseOriginLat = 3085,
                     kProjFalseOriginEasting = 3086, kProjFalseOriginNorthing = 3087, kProjCenterLong = 3088,
                     kProjCenterLat = 3089;

inline constexpr int kModelProjected = 1, kModelGeographic = 2, kRasterPixelIsArea = 1;
inline constexpr int kUserDefined = 32767, kWgs84 = 4326, kGreenwich = 8901, kDegree = 9102, kMetre = 9001;
inline constexpr int kLambertConfConic2Sp = 8, kLambertAzimEqualArea = 10, kAlbersEqualArea = 11;
}  // namespace geokey

struct GeoKey {
  enum class Type { kShort, kDouble, kAscii };
  GeoKey(int key, int value) : id(key), type(Type::kShort), short_value(value) {}
  GeoKey(int key, double value) : id(key), type(Type::kDouble), double_value(value) {}
  GeoKey(int key, std::string value) : id(key), type(Type::kAscii), ascii(std::move(value)) {}
  int id;
  Type type;
  int short_value = 0;
  double double_value = 0;
  std::string ascii;
};

struct GeoTiffPlacement {
  double tie_point[6];    // raster (0, 0, 0) at model (x0, y0, 0): the outer corner of pixel (0, 0)
  double pixel_scale[3];  // dx, dy, 0
  std::vector<GeoKey> keys;
};

// Methods GeoTIFF has keys for (Lambert conformal conic with two standard parallels, Albers, Lambert
// azimuthal, longitude and latitude) are described by their keys; the others (Goode, the geostationary
// view, Hammer) as a user-defined projection whose projected CRS citation is "ESRI PE String = " and the
// ESRI WKT, or the WKT2 where the ESRI form does not read back.
GeoTiffPlacement GeoTiffPlacementOf(const CoordinateSystem& crs, const AffineTransform& transform);

// The prefix of a citation that carries the whole CRS as WKT.
inline constexpr char kEsriPeStringPrefix[] = "ESRI PE String = ";

}  // namespace quorvel
