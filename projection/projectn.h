// Pixel positions to geographic coordinates. pixel_to_latlon maps a pixel to plane coordinates with the
// header's affine parameters and hands them to the inverse projection of the header's projection code.
// Pure functions of their arguments: no state is kept between calls.
#pragma once

#include "image/image_header.h"
#include "image/six_byte_real.h"

namespace quorvel {

// Latitude and longitude, in degrees, of the pixel at (row, column), counted from 0 at the top-left pixel,
// rows downwards. Any position is accepted, negative and fractional ones too. The plane coordinates are
//   x = R5 * (column - R3),   y = R6 * (R4 - row)
// (the difference first), so with a positive R6 the plane's y axis points towards row 0.
// Projection codes without a routine give latitude 0 and longitude 0. Both outputs are written on every
// return without error. Raises the floating-point errors of the projection, and OverflowError for a result
// beyond the six-byte range.
void pixel_to_latlon(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& header,
                     const SixByteReal& row, const SixByteReal& column);

// Every inverse projection takes the plane coordinates unrounded, in the projection's plane unit, and stores
// latitude and longitude in degrees, each rounded to six bytes.
using InverseProjection = void (*)(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& header,
                                   Extended x, Extended y);

// What the Goode homolosine routine stores in both results for a point in an interruption of its map.
constexpr Extended OUTSIDE_MAP = -9999.0L;

// The routine for a projection code, or nullptr for a code without one.
InverseProjection inverse_projection_for(int projection_code) noexcept;

// Code 3, the geographic grid: the plane unit is the degree; longitude = R2 + x, latitude = R1 + y, with no
// conversion, wrapping or range check.
void geographic_inverse(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& header, Extended x,
                        Extended y);

// Code 4, the Lambert conformal conic on the Clarke 1866 ellipsoid: plane in kilometres from the origin at
// latitude R1 on the central meridian R2, standard parallels R7 and R8; the longitude is wrapped by one turn
// at most. Fails for R7 = R8, for R7 = -R8 and on the line through the cone's apex, storing nothing.
void lamcc_inverse(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& header, Extended x,
                   Extended y);

// Code 8, the Albers equal-area conic on the Clarke 1866 ellipsoid: plane in metres, parameters as for
// code 4; the longitude is not wrapped. A degenerate cone (R7 = R8 or R7 = -R8, or nearly) gives (R1, R2)
// unchanged. Fails for a position no latitude maps to and on the line through the apex, storing nothing.
void albers_inverse(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& header, Extended x,
                    Extended y);

// Code 6, Lambert azimuthal equal-area on a sphere of radius 6370997 m: x, y in metres from the centre of
// projection (R1, R2). A point beyond the disc of radius 2R writes "Error in lamaz_inverse" to standard
// output and raises ProjectionDomainError with that message (InOutError when standard output cannot be
// written); the centre's antipode (on the disc's edge) raises DivisionByZeroError.
void lamaz_inverse(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& header, Extended x,
                   Extended y);

// Code 5, the geostationary satellite view: x, y are viewing angles in degrees, east and north of the
// direction to the Earth's centre; R1 is added to every latitude, R2 (the sub-satellite longitude) to every
// longitude, which is not wrapped. A line of sight past the Earth's edge yields meaningless finite values or,
// further out, InvalidOperationError.
void geostationary_inverse(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& header,
                           Extended x, Extended y);

// Code 9, Goode's interrupted homolosine on a sphere of radius 6370997 m: x, y in metres from latitude 0,
// longitude 0; the header is not read. A point off the map or in one of its interruptions gives OUTSIDE_MAP
// in both results, without an error.
void goode_inverse(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& header, Extended x,
                   Extended y);

// Code 2, Hammer equal-area without scale factors (see hammer_forward), inverted by a bounded secant search
// from latitude -30, longitude 36.5. No failure value: the results are the last iterate, meaningless (e.g. a
// latitude beyond 90) for a point outside the projection's disc. OverflowError when an iterate leaves the
// six-byte range.
void hammer_inverse(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& header, Extended x,
                    Extended y);

}  // namespace quorvel
