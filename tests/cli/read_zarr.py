"""Reads the Zarr stores written by `quorvel-cli stack --out CUBE.zarr` as their users read them, and checks
them against the NetCDF cubes of the same images:

- each store and its NetCDF cube decode in xarray (CF decoding: scale_factor, add_offset, _FillValue, times)
  to identical datasets: the same variables, dimensions, values, attributes and encodings (the stored type,
  the scaling, the fill value, the chunks); only `history` differs, which names the command;
- every metadata file is what zarr-python writes for its content (json.dumps with indent 4, sorted keys,
  ASCII), and .zmetadata consolidates exactly those files;
- served over HTTP on the loopback address (http.server, on a free port, for a bounded time), each store is
  opened by URL with xarray on Dask, on a LocalCluster of two worker processes that fetch the chunks through
  fsspec and aiohttp, and the mean of each period of the year (dekad of the year) is computed: it must equal
  numpy's mean of the NetCDF cube's decoded values; the server must have sent every chunk of `value`; where
  the cube names its climatology's store, that store's `value_mean`, read over HTTP, must be those means.

    /usr/bin/python3 read_zarr.py WANTED.json
    /usr/bin/python3 read_zarr.py --check      exits with 0 when everything it needs loads

WANTED: {"folder": the folder served, "cubes": [{"netcdf": path, "zarr": the store's name in the folder}]}.
A cube may name its climatology's store ("climatology": name in the folder). A cube marked "derived": true (a climatology, anomalies) is checked against its NetCDF form but not served.
The periods are dekads, two years of each dekad of the year at most: each mean is one sum of at most two
values and one division, the same in any order of summation, so the two means must be equal to the last bit.
Prints each difference and exits with 1 when there is one.
"""
import functools
import http.server
import json
import os
import signal
import sys
import threading
import warnings

# Loaded before warnings become errors: netCDF4's binary module warns about numpy's size on import.
import netCDF4  # noqa: F401
import numpy as np
import xarray as xr
import zarr
import dask  # noqa: F401
import distributed
import fsspec  # noqa: F401
import aiohttp  # noqa: F401

# The whole run, the cluster's start included, is bounded in time.
TIME_LIMIT_S = 240


def canonical(content):
    """The bytes zarr-python writes for a metadata file's content."""
    return zarr.util.json_dumps(content)


def same_value(x, y):
    """Whether two attribute or encoding values are the same, NaN the same as NaN."""
    if x is None or y is None:
        return x is None and y is None
    if isinstance(x, (str, np.dtype)) or isinstance(y, (str, np.dtype)):
        return x == y
    x, y = np.asarray(x), np.asarray(y)
    return x.shape == y.shape and bool(np.all((x == y) | (np.isnan(x.astype(float)) & np.isnan(y.astype(float)))))


def dekad_of_year(times):
    """The dekad of the year (0 to 35) of each period's first day."""
    t = times.astype("datetime64[D]")
    months = t.astype("datetime64[M]")
    day = (t - months).astype(int) + 1
    month = months.astype(int) % 12
    return month * 3 + np.minimum((day - 1) // 10, 2)


def numpy_means(values, keys):
    """For each key in increasing order, the mean over time of the valid (not NaN) values, NaN where none."""
    means = []
    for key in np.unique(keys):
        picked = values[keys == key]
        valid = ~np.isnan(picked)
        total = np.where(valid, picked, 0).sum(axis=0)
        count = valid.sum(axis=0)
        with np.errstate(invalid="ignore", divide="ignore"):
            means.append(np.where(count > 0, total / count, np.nan))
    return np.stack(means)


class CountingHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the folder and notes every path it sent."""

    sent = set()
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def do_GET(self):
        super().do_GET()
        with self.lock:
            CountingHandler.sent.add(self.path)


def main():
    if sys.argv[1] == "--check":
        return 0
    signal.alarm(TIME_LIMIT_S)
    wanted = json.load(open(sys.argv[1]))
    folder = wanted["folder"]
    failures = []

    def check(condition, text):
        if not condition:
            failures.append(text)

    # The two forms decode alike, and the store's metadata is zarr-python's own.
    for cube in wanted["cubes"]:
        store = os.path.join(folder, cube["zarr"])
        nc = xr.open_dataset(cube["netcdf"], engine="netcdf4")
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            z = xr.open_zarr(store, consolidated=True).load()
        for name in ("history",):
            check(name in nc.attrs and name in z.attrs, "%s: no global %s" % (store, name))
            nc.attrs.pop(name, None)
            z.attrs.pop(name, None)
        try:
            xr.testing.assert_identical(nc, z)
        except AssertionError as e:
            failures.append("%s decodes otherwise than %s: %s" % (store, cube["netcdf"], e))
        for name in nc.variables:
            a, b = nc[name], z[name]
            check(a.dtype == b.dtype or (a.dtype == object and b.dtype.kind == "U"),
                  "%s: %s decodes as %s, not %s" % (store, name, b.dtype, a.dtype))
            for key in ("dtype", "scale_factor", "add_offset", "_FillValue", "units", "calendar"):
                x, y = a.encoding.get(key), b.encoding.get(key)
                check(same_value(x, y) or (name == "image" and key == "dtype"),
                      "%s: %s's encoding %s is %r, not %r" % (store, name, key, y, x))
            # The store keeps the names of the images in one chunk, each padded to the longest.
            if "chunksizes" in a.encoding and a.encoding["chunksizes"] is not None and name != "image":
                check(tuple(a.encoding["chunksizes"]) == tuple(b.encoding.get("chunks", ())),
                      "%s: %s in chunks of %s, not %s" % (store, name, b.encoding.get("chunks"),
                                                           a.encoding["chunksizes"]))
        files = {}
        for root, _, names in os.walk(store):
            for n in names:
                if n.startswith(".z") and n != ".zmetadata":
                    key = os.path.relpath(os.path.join(root, n), store).replace(os.sep, "/")
                    files[key] = open(os.path.join(root, n), "rb").read()
        for key, text in files.items():
            check(text == canonical(json.loads(text)), "%s: %s is not written as zarr-python writes it" %
                  (store, key))
        consolidated = open(os.path.join(store, ".zmetadata"), "rb").read()
        check(consolidated == canonical(json.loads(consolidated)), "%s: .zmetadata's form" % store)
        check(json.loads(consolidated) == {"metadata": {k: json.loads(t) for k, t in files.items()},
                                           "zarr_consolidated_format": 1},
              "%s: .zmetadata does not hold exactly the metadata files" % store)

    # Over HTTP, on Dask's workers.
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(CountingHandler, directory=folder))
    port = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                      dashboard_address=None, silence_logs=50) as cluster, \
                distributed.Client(cluster) as client:
            check(len(client.scheduler_info()["workers"]) == 2, "not two workers")
            for cube in (c for c in wanted["cubes"] if not c.get("derived")):
                url = "http://127.0.0.1:%d/%s" % (port, cube["zarr"])
                with warnings.catch_warnings():
                    warnings.simplefilter("error")
                    remote = xr.open_zarr(url, consolidated=True)
                value = remote["value"]
                check(value.chunks is not None, "%s: not read in chunks by Dask" % url)
                keys = xr.DataArray(dekad_of_year(remote["time"].values), dims="time", name="dekad")
                dask_means = value.groupby(keys).mean("time").compute()
                nc = xr.open_dataset(cube["netcdf"], engine="netcdf4")
                expected = numpy_means(nc["value"].values, keys.values)
                check(dask_means.shape == expected.shape, "%s: means of shape %s, not %s" %
                      (url, dask_means.shape, expected.shape))
                got = dask_means.values
                differ = ~((got == expected) | (np.isnan(got) & np.isnan(expected)))
                check(not differ.any(), "%s: Dask's means differ from numpy's at %d pixels, e.g. %s against %s" %
                      (url, differ.sum(), got[differ][:3], expected[differ][:3]))
                grid = [(s + c - 1) // c for s, c in zip(value.shape, value.encoding["chunks"])]
                chunks = {"/%s/value/%d.%d.%d" % (cube["zarr"], t, y, x)
                          for t in range(grid[0]) for y in range(grid[1]) for x in range(grid[2])}
                missing = chunks - CountingHandler.sent
                check(not missing, "%s: chunks not fetched over HTTP: %s" % (url, sorted(missing)[:3]))
                check("/%s/.zmetadata" % cube["zarr"] in CountingHandler.sent, "%s: no .zmetadata read" % url)
                if cube.get("climatology"):
                    # Quorvel's climatology of the cube, read over HTTP too: its means are Dask's, rounded to
                    # single precision, to the last bit (each is one sum of at most two values).
                    clim_url = "http://127.0.0.1:%d/%s" % (port, cube["climatology"])
                    with warnings.catch_warnings():
                        warnings.simplefilter("error")
                        clim = xr.open_zarr(clim_url, consolidated=True)
                    theirs = clim["value_mean"].compute().values
                    mine = got.astype(np.float32)
                    same = theirs.shape == mine.shape and np.array_equal(mine, theirs, equal_nan=True)
                    check(same, "%s: the climatology's means are not Dask's (%s against %s)" %
                          (clim_url, theirs.shape, mine.shape))
                print("%s: %d dates of %d x %d in %d chunks, means of %d periods" %
                      (url, value.shape[0], value.shape[1], value.shape[2], len(chunks), expected.shape[0]))
    finally:
        server.shutdown()

    for f in failures:
        print(f)
    print("ok" if not failures else "FAILED")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
