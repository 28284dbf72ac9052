"""The statistics by zone of `quorvel-cli zonal`, computed again with numpy, shapely's polygons and pyproj from a
cube read with netCDF4, and zones written and read back with pyshp.

    /usr/bin/python3 zonal_reference.py --check
        exits with 0 when numpy, netCDF4, pyproj, shapely and pyshp load
    /usr/bin/python3 zonal_reference.py zones CUBE.nc FOLDER
        writes FOLDER/zones.geojson (longitude and latitude) and FOLDER/zones.shp with its .shx, .dbf and .prj
        (the same zones in the UTM zone of the cube's middle, WGS 84), placed by fractions of the cube's extent
        on its map: a square with a hole, a multipolygon of a triangle and a pentagon, a star of 24 points, two
        zones that share a slanted border, and a zone far outside the cube
    /usr/bin/python3 zonal_reference.py check CUBE.nc ZONES TABLE.csv
        recomputes the table of ZONES (.geojson or .shp) over the cube and prints every difference; exits with 1
        when there is one. The pixels: their centres inside the zone's polygons (shapely) after the zone's
        corners are taken to the cube's map (pyproj: a shapefile's corners to their longitude and latitude, then
        those, as they are, onto the cube's figure). The areas: a geographic grid's cells exactly (the authalic
        latitude), a projected grid's pixels as the geodesic quadrilateral of their corners (pyproj's Geod).
        Counts, medians, minima and maxima must be equal; the means within 1e-9 of the values' range on a
        geographic grid, 2e-6 on a projected one (whose areas Quorvel rounds to six digits).
"""
import csv
import json
import math
import sys

import netCDF4
import numpy as np
import pyproj
import shapefile  # pyshp
from shapely.geometry import Polygon
from shapely import vectorized


def cube_grid(path):
    ds = netCDF4.Dataset(path)
    value = ds["value"]
    crs_var = ds[value.grid_mapping]
    crs = pyproj.CRS.from_wkt(crs_var.crs_wkt)
    scale = float(getattr(crs_var, "perspective_point_height", 1.0)) \
        if getattr(crs_var, "grid_mapping_name", "") == "geostationary" else 1.0
    return ds, value, crs, scale, ds["x"][:].astype(np.float64), ds["y"][:].astype(np.float64)


def make_zones(cube_path, folder):
    ds, value, crs, scale, xs, ys = cube_grid(cube_path)
    west, east, south, north = xs.min(), xs.max(), ys.min(), ys.max()
    to_lonlat = pyproj.Transformer.from_crs(crs, crs.geodetic_crs, always_xy=True)

    def place(u, v):  # a fraction of the extent on the cube's map, to longitude and latitude
        lon, lat = to_lonlat.transform((west + u * (east - west)) / scale, (south + v * (north - south)) / scale)
        return (float(lon), float(lat))

    def ring(points):
        return [place(u, v) for u, v in points]

    star = [(0.3 + (0.17 if k % 2 == 0 else 0.07) * math.cos(2 * math.pi * k / 24),
             0.78 + (0.15 if k % 2 == 0 else 0.06) * math.sin(2 * math.pi * k / 24)) for k in range(24)]
    zones = [
        ("holed", [[ring([(0.1037, 0.1071), (0.6013, 0.1129), (0.5951, 0.6043), (0.1089, 0.5967)]),
                    ring([(0.2531, 0.2549), (0.2513, 0.4467), (0.4473, 0.4511), (0.4489, 0.2537)])]]),
        ("multi", [[ring([(0.6517, 0.1023), (0.9481, 0.1119), (0.8003, 0.4037)])],
                   [ring([(0.7013, 0.6031), (0.8977, 0.6117), (0.9319, 0.7589), (0.8011, 0.8973),
                          (0.6731, 0.7601)])]]),
        ("star", [[ring(star)]]),
        ("west of the border", [[ring([(0.5031, 0.6519), (0.7311, 0.6547), (0.6123, 0.9813), (0.5011, 0.9787)])]]),
        ("east of the border", [[ring([(0.7311, 0.6547), (0.9619, 0.6611), (0.9587, 0.9841), (0.6123, 0.9813)])]]),
        ("outside", [[ring([(3.01, 3.02), (3.21, 3.03), (3.11, 3.23)])]]),
    ]
    features = []
    for name, polygons in zones:
        closed = [[r + [r[0]] for r in polygon] for polygon in polygons]
        geometry = {"type": "Polygon", "coordinates": closed[0]} if len(closed) == 1 else \
            {"type": "MultiPolygon", "coordinates": closed}
        features.append({"type": "Feature", "properties": {"name": name}, "geometry": geometry})
    json.dump({"type": "FeatureCollection", "features": features}, open(folder + "/zones.geojson", "w"))

    # The same corners in the UTM zone of the cube's middle (on WGS 84).
    lon, lat = place(0.5, 0.5)
    utm = pyproj.CRS.from_proj4("+proj=utm +zone=%d +datum=WGS84 +units=m +no_defs%s" %
                                (int((lon + 180) // 6) + 1, " +south" if lat < 0 else ""))
    to_utm = pyproj.Transformer.from_crs(pyproj.CRS.from_epsg(4326), utm, always_xy=True)
    writer = shapefile.Writer(folder + "/zones", shapeType=shapefile.POLYGON)
    writer.field("NAME", "C", size=40)
    for name, polygons in zones:
        parts = []
        for polygon in polygons:
            for k, r in enumerate(polygon):
                corners = [to_utm.transform(x, y) for x, y in r]
                # A shapefile's outer rings run clockwise, its holes the other way.
                clockwise = sum((b[0] - a[0]) * (b[1] + a[1]) for a, b in zip(corners, corners[1:] + corners[:1])) > 0
                if clockwise != (k == 0):
                    corners.reverse()
                parts.append([list(c) for c in corners] + [list(corners[0])])
        writer.poly(parts)
        writer.record(name)
    writer.close()
    open(folder + "/zones.prj", "w").write(utm.to_wkt("WKT1_ESRI"))


def zones_on_map(path, crs, scale):
    """Each zone's name and polygon on the cube's map, its corners taken as Quorvel takes them."""
    to_map = pyproj.Transformer.from_crs(crs.geodetic_crs, crs, always_xy=True)
    if path.endswith(".shp"):
        own = pyproj.CRS.from_wkt(open(path[:-4] + ".prj").read())
        to_lonlat = pyproj.Transformer.from_crs(own, own.geodetic_crs, always_xy=True)
        reader = shapefile.Reader(path)
        out = []
        for record, item in zip(reader.records(), reader.shapes()):
            starts = list(item.parts) + [len(item.points)]
            rings = [item.points[starts[k]:starts[k + 1]] for k in range(len(item.parts))]
            rings = [[to_lonlat.transform(x, y) for x, y in r] for r in rings]
            out.append((record[0], [[r] for r in rings]))
    else:
        out = []
        for feature in json.load(open(path))["features"]:
            g = feature["geometry"]
            polygons = [g["coordinates"]] if g["type"] == "Polygon" else g["coordinates"]
            out.append((feature["properties"]["name"], polygons))
    placed = []
    for name, polygons in out:
        rings = []
        for polygon in polygons:
            for r in polygon:
                x, y = to_map.transform([p[0] for p in r], [p[1] for p in r])
                rings.append(list(zip(np.asarray(x) * scale, np.asarray(y) * scale)))
        placed.append((name, rings))
    return placed


def even_odd(rings, gx, gy):
    inside = np.zeros(gx.shape, dtype=bool)
    for r in rings:
        inside ^= vectorized.contains(Polygon(r), gx, gy)
    return inside


def pixel_areas(crs, scale, xs, ys):
    dx, dy = xs[1] - xs[0], ys[0] - ys[1]
    ellipsoid = crs.ellipsoid
    a, f = ellipsoid.semi_major_metre, 1 / ellipsoid.inverse_flattening if ellipsoid.inverse_flattening else 0
    if crs.is_geographic:
        e2 = f * (2 - f)

        def to_equator(lat):
            s = np.sin(np.radians(np.clip(lat, -90, 90)))
            if e2 == 0:
                return a * a * s
            e = math.sqrt(e2)
            return a * a * (1 - e2) * (s / (1 - e2 * s * s) + np.arctanh(e * s) / e) / 2

        row = np.radians(abs(dx)) * np.abs(to_equator(ys + dy / 2) - to_equator(ys - dy / 2))
        return np.repeat(row[:, None], len(xs), axis=1), 1e-9
    geod = pyproj.Geod(a=a, f=f)
    to_lonlat = pyproj.Transformer.from_crs(crs, crs.geodetic_crs, always_xy=True)
    ex = np.concatenate([xs - dx / 2, [xs[-1] + dx / 2]]) / scale
    ey = np.concatenate([ys + dy / 2, [ys[-1] - dy / 2]]) / scale
    gx, gy = np.meshgrid(ex, ey)
    lon, lat = to_lonlat.transform(gx, gy)
    areas = np.zeros((len(ys), len(xs)))
    for r in range(len(ys)):
        for c in range(len(xs)):
            corners_lon = [lon[r, c], lon[r, c + 1], lon[r + 1, c + 1], lon[r + 1, c]]
            corners_lat = [lat[r, c], lat[r, c + 1], lat[r + 1, c + 1], lat[r + 1, c]]
            areas[r, c] = abs(geod.polygon_area_perimeter(corners_lon, corners_lat)[0])
    return areas, 2e-6


def check(cube_path, zones_path, table_path):
    ds, value, crs, scale, xs, ys = cube_grid(cube_path)
    gx, gy = np.meshgrid(xs, ys)
    areas, tolerance = pixel_areas(crs, scale, xs, ys)
    zones = zones_on_map(zones_path, crs, scale)
    bnds = ds["time_bnds"][:]
    starts = netCDF4.num2date(bnds[:, 0], ds["time"].units)
    ends = netCDF4.num2date(bnds[:, 1] - 1, ds["time"].units)
    data = value[:].filled(np.nan).astype(np.float32)  # decoded: scale_factor, add_offset, missing masked
    expected = []
    for name, rings in zones:
        inside = even_odd(rings, gx, gy)
        for d in range(data.shape[0]):
            v = data[d][inside]
            w = areas[inside]
            ok = ~np.isnan(v)
            row = [name, starts[d].strftime("%Y-%m-%d"), ends[d].strftime("%Y-%m-%d"), int(inside.sum()),
                   int(ok.sum())]
            if ok.any():
                valid = v[ok]
                row += [float(np.dot(w[ok], valid.astype(np.float64)) / w[ok].sum()), np.median(valid),
                        valid.min(), valid.max()]
            else:
                row += [None] * 4
            expected.append(row)

    got = list(csv.reader(open(table_path, newline="", encoding="utf-8")))
    failures = []
    if got[0] != ["zone", "start", "end", "pixels", "valid", "mean", "median", "min", "max"]:
        failures.append("columns %s" % got[0])
    if len(got) - 1 != len(expected):
        failures.append("%d rows, not %d" % (len(got) - 1, len(expected)))
    span = float(np.nanmax(data) - np.nanmin(data)) if np.any(~np.isnan(data)) else 1.0
    for g, e in zip(got[1:], expected):
        same = g[:3] == e[:3] and int(g[3]) == e[3] and int(g[4]) == e[4]
        if e[5] is None:
            same = same and g[5:] == ["", "", "", ""]
        else:
            same = same and abs(float(g[5]) - e[5]) <= tolerance * span
            same = same and all(np.float32(float(x)) == y for x, y in zip(g[6:], e[6:]))
        if not same:
            failures.append("row %s, expected %s" % (g, e))
    for f in failures[:10]:
        print(f)
    print("%s over %s: %d rows, %s" % (zones_path, cube_path, len(expected), "ok" if not failures else "FAILED"))
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1] == "--check":
        sys.exit(0)
    if sys.argv[1] == "zones":
        make_zones(sys.argv[2], sys.argv[3])
        sys.exit(0)
    sys.exit(check(sys.argv[2], sys.argv[3], sys.argv[4]))
