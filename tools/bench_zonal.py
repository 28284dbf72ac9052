"""The zones of make bench's `zonal` part, and numpy doing what `quorvel-cli zonal` does, with masks built once.

    /usr/bin/python3 tools/bench_zonal.py zones CUBE.nc ACROSS DOWN ZONES.geojson
        writes ACROSS x DOWN zones that tile the cube's grid, their shared borders wavy lines of many corners
        (as administrative borders are), one zone with a hole
    /usr/bin/python3 tools/bench_zonal.py compare QUORVEL.csv NUMPY.csv
        exits with 1, naming the first rows that differ, unless both tables hold the same zones, dates, counts,
        medians, minima and maxima, and means within 10^-9 of each other (the order of the sums differs)
    /usr/bin/python3 tools/bench_zonal.py numpy ZONES.geojson CUBE.nc STATS.csv
        the same table as `quorvel-cli zonal`: each zone's mask made once with shapely (pixel centres inside),
        each pixel's area once (the exact cell area of the geographic grid), then the cube read date by date
        as netCDF4 decodes it (the values as floats, missing ones masked) and each zone's count,
        area-weighted mean, median, minimum and maximum computed with numpy
"""
import json
import math
import sys

import netCDF4
import numpy as np


def wavy(a, b, phase, corners=60):
    """Corners from a to b (excluded), moved across the line by a wave that depends on the line alone."""
    (x0, y0), (x1, y1) = a, b
    length = math.hypot(x1 - x0, y1 - y0)
    nx, ny = -(y1 - y0) / length, (x1 - x0) / length
    points = []
    for k in range(corners):
        t = k / corners
        wave = 0.06 * length * math.sin(math.pi * t) * math.sin(2 * math.pi * (3 * t + 0.37 * phase))
        points.append((x0 + t * (x1 - x0) + wave * nx, y0 + t * (y1 - y0) + wave * ny))
    return points


def edge(a, b, phase):
    """The border from a to b, the same corners whichever zone walks it."""
    if a <= b:
        return wavy(a, b, phase)
    forward = wavy(b, a, phase) + [b]
    return list(reversed(forward))[:-1]


def make_zones(cube_path, across, down, out_path):
    ds = netCDF4.Dataset(cube_path)
    xs, ys = ds["x"][:], ds["y"][:]
    dx, dy = float(xs[1] - xs[0]), float(ys[0] - ys[1])
    west, east = float(xs[0]) - dx / 2 - dx * 3.3, float(xs[-1]) + dx / 2 + dx * 3.3
    north, south = float(ys[0]) + dy / 2 + dy * 3.3, float(ys[-1]) - dy / 2 - dy * 3.3
    gx = [west + (east - west) * i / across for i in range(across + 1)]
    gy = [south + (north - south) * j / down for j in range(down + 1)]
    features = []
    for j in range(down):
        for i in range(across):
            corners = [(gx[i], gy[j]), (gx[i + 1], gy[j]), (gx[i + 1], gy[j + 1]), (gx[i], gy[j + 1])]
            ring = []
            for k in range(4):
                a, b = corners[k], corners[(k + 1) % 4]
                outer = (k == 0 and j == 0) or (k == 1 and i == across - 1) or (k == 2 and j == down - 1) or \
                    (k == 3 and i == 0)
                ring += [a] if outer else edge(a, b, hash((min(a, b), max(a, b))) % 97)
            ring.append(ring[0])
            rings = [ring]
            if i == 1 and j == 1:
                cx, cy = (gx[i] + gx[i + 1]) / 2, (gy[j] + gy[j + 1]) / 2
                r = (gx[i + 1] - gx[i]) / 5
                hole = [(cx + r * math.cos(2 * math.pi * k / 40), cy + r * math.sin(2 * math.pi * k / 40))
                        for k in range(40)]
                rings.append(hole + [hole[0]])
            features.append({"type": "Feature", "properties": {"name": "zone %d-%d" % (i, j)},
                             "geometry": {"type": "Polygon", "coordinates": rings}})
    json.dump({"type": "FeatureCollection", "features": features}, open(out_path, "w"))


def cell_areas(ys, dx, dy, a=6378137.0, f=1 / 298.257223563):
    """The area of each row's cells of a geographic grid, on the ellipsoid, from the authalic latitude."""
    e2 = f * (2 - f)
    e = math.sqrt(e2)

    def to_equator(lat):
        s = np.sin(np.radians(np.clip(lat, -90, 90)))
        return a * a * (1 - e2) * (s / (1 - e2 * s * s) + np.arctanh(e * s) / e) / 2

    return np.radians(abs(dx)) * np.abs(to_equator(ys + dy / 2) - to_equator(ys - dy / 2))


def numpy_zonal(zones_path, cube_path, out_path):
    from shapely.geometry import shape
    from shapely import vectorized

    ds = netCDF4.Dataset(cube_path)
    var = ds["value"]  # read as netCDF4 decodes it: scale_factor and add_offset, the missing bytes masked
    xs, ys = ds["x"][:].astype(np.float64), ds["y"][:].astype(np.float64)
    dx, dy = float(xs[1] - xs[0]), float(ys[0] - ys[1])
    gx, gy = np.meshgrid(xs, ys)
    row_area = cell_areas(ys, dx, dy)
    zones = json.load(open(zones_path))["features"]
    masks, weights, names = [], [], []
    for feature in zones:
        geometry = shape(feature["geometry"])
        inside = np.flatnonzero(vectorized.contains(geometry, gx, gy))
        masks.append(inside)
        weights.append(row_area[inside // len(xs)])
        names.append(feature["properties"]["name"])
    bnds = ds["time_bnds"][:]
    start = netCDF4.num2date(bnds[:, 0], ds["time"].units)
    end = netCDF4.num2date(bnds[:, 1] - 1, ds["time"].units)
    rows = [[] for _ in zones]
    for d in range(var.shape[0]):
        values = var[d, :, :].filled(np.nan).astype(np.float32).ravel()
        for z, inside in enumerate(masks):
            v = values[inside]
            ok = ~np.isnan(v)
            valid = v[ok]
            if valid.size == 0:
                rows[z].append((d, len(inside), 0, None, None, None, None))
                continue
            w = weights[z][ok]
            mean = float(np.dot(w, valid.astype(np.float64)) / w.sum())
            rows[z].append((d, len(inside), valid.size, mean, np.median(valid), valid.min(), valid.max()))
    with open(out_path, "w") as out:
        out.write("zone,start,end,pixels,valid,mean,median,min,max\n")
        for z, name in enumerate(names):
            for d, pixels, count, mean, median, low, high in rows[z]:
                cells = ["" if x is None else repr(x) for x in (mean, median, low, high)]
                out.write("%s,%s,%s,%d,%d,%s\n" % (name, start[d].strftime("%Y-%m-%d"), end[d].strftime("%Y-%m-%d"),
                                                   pixels, count, ",".join(cells)))


def compare(quorvel_path, numpy_path):
    import csv
    quorvel = list(csv.reader(open(quorvel_path, newline="")))
    numbers = list(csv.reader(open(numpy_path, newline="")))
    differ = [] if len(quorvel) == len(numbers) else [("rows", len(quorvel), len(numbers))]
    for q, n in zip(quorvel[1:], numbers[1:]):
        same_mean = (q[5] == n[5] == "") or (q[5] != "" and n[5] != "" and
                                              abs(float(q[5]) - float(n[5])) <= 1e-9 * abs(float(n[5])))
        if q[:5] != n[:5] or q[6:] != n[6:] or not same_mean:
            differ.append((q, n))
    for d in differ[:3]:
        print("quorvel-cli zonal and numpy differ:", d, file=sys.stderr)
    return 1 if differ else 0


if __name__ == "__main__":
    if sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    if sys.argv[1] == "zones":
        make_zones(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    else:
        numpy_zonal(sys.argv[2], sys.argv[3], sys.argv[4])
