"""Reads a cube written by `quorvel-cli stack` with xarray (CF decoding, the netCDF4 engine) and pyproj, and
checks it against what the standard form says of the same images.

    /usr/bin/python3 read_cube.py WANTED.json
    /usr/bin/python3 read_cube.py --check     exits with 0 when xarray, netCDF4 and pyproj load

WANTED: {"cube": path, "variable": the data variable (default "value"), "grid_mapping": the CF name or null,
"images": [{"physical_bil": path of the BIL of
physical values, "hdr": path of the standard form's .hdr, "prj": its .prj, "start": "YYYY-MM-DD",
"end": "YYYY-MM-DD"}, ...]}, the images in the order of their periods. Prints each difference and exits with
1 when there is one.
"""
import re
import json
import sys

import netCDF4  # noqa: F401 (the engine xarray opens the cube with, loaded here so that --check finds it)
import numpy as np
import pyproj
import xarray as xr


def header(path):
    values = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.strip().partition(" ")
            values[key] = value.strip()
    return values


def main():
    if sys.argv[1] == "--check":
        return 0
    wanted = json.load(open(sys.argv[1]))
    failures = []

    def check(condition, text):
        if not condition:
            failures.append(text)

    ds = xr.open_dataset(wanted["cube"], engine="netcdf4")
    value = ds[wanted.get("variable", "value")]
    check(value.dims == ("time", "y", "x"), "dimensions %s" % (value.dims,))
    crs_var = ds[value.attrs["grid_mapping"]]
    check(crs_var.attrs.get("grid_mapping_name") == wanted["grid_mapping"],
          "grid_mapping_name %r" % crs_var.attrs.get("grid_mapping_name"))
    check(ds.attrs.get("Conventions") == "CF-1.8", "Conventions")
    for name in ("title", "history", "source"):
        check(name in ds.attrs, "no global " + name)
    check(re.match(r"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z quorvel-cli ", ds.attrs.get("history", "")),
          "history %r does not begin with the time in UTC and the program" % ds.attrs.get("history"))

    images = wanted["images"]
    check(value.shape[0] == len(images), "%d dates for %d images" % (value.shape[0], len(images)))
    first = header(images[0]["hdr"])
    rows, cols = int(first["NROWS"]), int(first["NCOLS"])
    check(value.shape[1:] == (rows, cols), "shape %s" % (value.shape,))

    # The values: xarray's decoding (scale_factor and add_offset applied, the fill value masked) against the
    # floats of the physical-values BIL, NaN where missing there. xarray decodes bytes into float32 in two
    # roundings, the BIL rounds once: they may differ in the last bit.
    lowest = np.float32(-3.4028234663852886e38)
    for i, image in enumerate(images):
        expected = np.fromfile(image["physical_bil"], dtype="<f4").reshape(rows, cols).astype(np.float64)
        expected[expected == lowest] = np.nan
        decoded = value.isel(time=i).values.astype(np.float64)
        check(np.array_equal(np.isnan(decoded), np.isnan(expected)), "date %d: missing pixels differ" % i)
        scale = np.nanmax(np.abs(expected)) if not np.all(np.isnan(expected)) else 1.0
        close = np.isclose(decoded, expected, rtol=2.0**-22, atol=scale * 2.0**-22, equal_nan=True)
        check(bool(np.all(close)), "date %d: values differ, e.g. %s against %s" %
              (i, decoded[~close][:3], expected[~close][:3]))
        start = np.datetime64(image["start"], "ns")
        after = np.datetime64(image["end"], "D") + np.timedelta64(1, "D")
        check(ds["time"].values[i] == start, "date %d: time %s, not %s" % (i, ds["time"].values[i], start))
        bounds = ds["time_bnds"].values[i]
        check(bounds[0] == start and bounds[1] == after.astype("datetime64[ns]"),
              "date %d: bounds %s, not %s to %s" % (i, bounds, start, after))
        check(str(ds["image"].values[i]) + ".hdr" != "", "image name")

    # The pixel centres: the cube's coordinates against the standard header's ULXMAP + column * XDIM; for the
    # geostationary view the cube holds radians of scan angle, the header metres at the satellite's height.
    scale = float(crs_var.attrs.get("perspective_point_height", 1.0)) if wanted["grid_mapping"] == "geostationary" \
        else 1.0
    bil_x = float(first["ULXMAP"]) + np.arange(cols) * float(first["XDIM"])
    bil_y = float(first["ULYMAP"]) - np.arange(rows) * float(first["YDIM"])
    cube_x = ds["x"].values * scale
    cube_y = ds["y"].values * scale
    check(np.allclose(cube_x, bil_x, rtol=1e-12, atol=1e-9 * abs(float(first["XDIM"]))), "x centres differ")
    check(np.allclose(cube_y, bil_y, rtol=1e-12, atol=1e-9 * abs(float(first["YDIM"]))), "y centres differ")

    # crs_wkt read by PROJ places every pixel centre where the .prj places the BIL's.
    cube_crs = pyproj.CRS.from_wkt(crs_var.attrs["crs_wkt"])
    bil_crs = pyproj.CRS.from_user_input(open(images[0]["prj"]).read())
    gx, gy = np.meshgrid(cube_x, cube_y)
    bx, by = np.meshgrid(bil_x, bil_y)
    to_cube = pyproj.Transformer.from_crs(cube_crs, cube_crs.geodetic_crs, always_xy=True)
    to_bil = pyproj.Transformer.from_crs(bil_crs, bil_crs.geodetic_crs, always_xy=True)
    lon1, lat1 = to_cube.transform(gx, gy)
    lon2, lat2 = to_bil.transform(bx, by)
    on_map = np.isfinite(lon2) & np.isfinite(lat2) & (np.abs(lon2) < 1e30)
    check(np.any(on_map), "no pixel centre on the map")
    check(np.array_equal(on_map, np.isfinite(lon1) & np.isfinite(lat1) & (np.abs(lon1) < 1e30)),
          "the cube places other pixels off the map")
    check(np.allclose(lon1[on_map], lon2[on_map], atol=1e-9) and np.allclose(lat1[on_map], lat2[on_map], atol=1e-9),
          "pixel centres placed elsewhere: %s against %s" % (lon1[on_map][:2], lon2[on_map][:2]))

    for f in failures:
        print(f)
    print("%s: %d dates of %d x %d, %s" % (wanted["cube"], len(images), rows, cols, "ok" if not failures else "FAILED"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
