/*
 * Turns a coordinate system and its affine transform into the tie point, pixel scale and GeoKeys
 * of a GeoTIFF, as plain values. A geographic system takes a few keys and returns early. A
 * projected one first gets a user-defined geographic base made from its figure, then the keys of
 * its projection method, or a WKT citation where the method has none.
 */
#include "convert/geokeys.h"

namespace quorvel {

GeoTiffPlacement GeoTiffPlacementOf(const CoordinateSystem& crs, const AffineTransform& transform) {
  using namespace geokey;
  // The tie point is the outer corner (x0, y0), not centre_x and centre_y, to agree with
  // kRasterPixelIsArea below; mixing the two conventions would shift the image by half a pixel.
  GeoTiffPlacement p{{0, 0, 0, transform.x0, transform.y0, 0}, {transform.dx, transform.dy, 0}, {}};
  std::vector<GeoKey>& k = p.keys;
  const ProjectionMethod& m = crs.method;
  k.push_back({kModelType, m.kind == MethodKind::kGeographic ? kModelGeographic : kModelProjected});
  k.push_back({kRasterType, kRasterPixelIsArea});
  k.push_back({kCitation, crs.name});
  if (m.kind == MethodKind::kGeographic) {
    // The EPSG code settles datum, ellipsoid and prime meridian, so m.figure is not consulted on
    // this path.
    k.push_back({kGeographicType, kWgs84});
    k.push_back({kGeogCitation, crs.name});
    k.push_back({kGeogAngularUnits, kDegree});
    return p;
  }

  // A projected CRS of our own on a geographic CRS of our own: the figure is no EPSG ellipsoid.
  k.push_back({kGeographicType, kUserDefined});
  k.push_back({kGeogCitation, m.figure.name});
  k.push_back({kGeogGeodeticDatum, kUserDefined});
  k.push_back({kGeogPrimeMeridian, kGreenwich});
  k.push_back({kGeogAngularUnits, kDegree});
  k.push_back({kGeogEllipsoid, kUserDefined});
  k.push_back({kGeogSemiMajorAxis, m.figure.semi_major_m});
  // Zero stands for a sphere, whose true inverse flattening is infinite, so two equal axes are
  // written instead.
  if (m.figure.inverse_flattening == 0) {
    k.push_back({kGeogSemiMinorAxis, m.figure.semi_major_m});  // a sphere
  } else {
    k.push_back({kGeogInvFlattening, m.figure.inverse_flattening});
  }
  // The list is not in id order: 3074 and 3076 go in before 3073. GeoTIFF sorts its key directory
  // by id, so this order cannot serve as the file's.
  k.push_back({kProjectedCsType, kUserDefined});
  k.push_back({kProjection, kUserDefined});
  k.push_back({kProjLinearUnits, kMetre});

  switch (m.kind) {
    case MethodKind::kLambertConformalConic:
      k.push_back({kPcsCitation, crs.name});
      k.push_back({kProjCoordTrans, kLambertConfConic2Sp});
      k.push_back({kProjStdParallel1, m.standard_parallel_1});
      k.push_back({kProjStdParallel2, m.standard_parallel_2});
      k.push_back({kProjFalseOriginLong, m.central_meridian});
      k.push_back({kProjFalseOriginLat, m.latitude_of_origin});
      // The literal must be 0.0: an int 0 would pick the other GeoKey constructor and make a short
      // key instead of a double.
      k.push_back({kProjFalseOriginEasting, 0.0});
      k.push_back({kProjFalseOriginNorthing, 0.0});
      break;
    case MethodKind::kAlbersEqualArea:
      k.push_back({kPcsCitation, crs.name});
      k.push_back({kProjCoordTrans, kAlbersEqualArea});
      k.push_back({kProjStdParallel1, m.standard_parallel_1});
      k.push_back({kProjStdParallel2, m.standard_parallel_2});
      k.push_back({kProjNatOriginLong, m.central_meridian});
      k.push_back({kProjNatOriginLat, m.latitude_of_origin});
      k.push_back({kProjFalseEasting, 0.0});
      k.push_back({kProjFalseNorthing, 0.0});
      break;
    case MethodKind::kLambertAzimuthalEqualArea:
      k.push_back({kPcsCitation, crs.name});
      k.push_back({kProjCoordTrans, kLambertAzimEqualArea});
      k.push_back({kProjCenterLong, m.central_meridian});
      k.push_back({kProjCenterLat, m.latitude_of_origin});
      k.push_back({kProjFalseEasting, 0.0});
      k.push_back({kProjFalseNorthing, 0.0});
      break;
    default:
      // No coordinate transformation code exists for these methods: the citation carries the CRS whole.
      k.push_back({kPcsCitation, kEsriPeStringPrefix + crs.PrjText()});
      break;
  }
  return p;
}

}  // namespace quorvel
