"""Reads a cube, its climatology and its anomalies, written by `quorvel-cli stack`, `climatology` and
`anomaly`, with xarray (the netCDF4 engine) and computes every statistic, anomaly and index again with numpy
from the cube's own values, to the last bit of each float.

    /usr/bin/python3 read_bulletin.py WANTED.json
    /usr/bin/python3 read_bulletin.py --check     exits with 0 when xarray, netCDF4 and numpy load

WANTED: {"cube": path, "variable": the cube's data variable, "kind": "day"|"pentad"|"dekad"|"month",
"climatologies": [{"path": path, "base": [first, last]}, ...],
"anomalies": [{"path": path, "climatology": path, "kind": "difference"|"percent"|"standardized"|"vci",
"of": "mean"|"median", "min_normal": number, "from": "YYYY-MM-DD" or null, "to": ... or null}, ...],
"attributes": {"FILE|VARIABLE": {"name": value, ...}, ...}} (attributes each variable must hold exactly).
Prints each difference and exits with 1 when there is one.

How numpy computes what Quorvel computes, and why it gives the same bits:
- the physical values of stored bytes: byte * scale_factor + add_offset in float64, rounded to float32 (as
  Quorvel's one formula of physical values); bytes outside valid_range or equal to _FillValue are missing.
  (xarray's own decoding rounds twice, in float32; it is not used for the values.)
- the statistics of each period of the year, from the values as float64 in the order of their dates: the
  sum along the dates is numpy's reduction over the first axis, which adds one date after another (its
  pairwise summation applies only along the contiguous axis); the mean is that sum over the count; the
  standard deviation the root of the sum of the squares of each value less that mean over count - 1; the
  median numpy's, whose middle two of an even count are added and halved in float64; each rounded once to
  float32. The statistics agree to the bit; no bound in ulps is needed.
- the anomalies in float64 from the float32 values and statistics, in the order of operations Quorvel
  documents, rounded once to float32; beyond float32's range a result is missing.
"""
import calendar
import datetime
import json
import sys
import warnings

import netCDF4  # noqa: F401 (the engine xarray opens the files with, loaded here so that --check finds it)
import numpy as np
import xarray as xr

FLOAT_MAX = float(np.finfo(np.float32).max)
STATISTICS = ("mean", "median", "min", "max", "std")
CF_METHODS = {"mean": "mean", "median": "median", "min": "minimum", "max": "maximum", "std": "standard_deviation"}


def physical_values(ds, name):
    """The cube's values as float32, NaN where missing, from its stored bytes or floats."""
    var = ds[name]
    raw = var.values
    if raw.dtype == np.uint8:
        a = var.attrs
        values = (raw.astype(np.float64) * float(a["scale_factor"]) + float(a["add_offset"])).astype(np.float32)
        low, high = a.get("valid_range", (0, 255))
        missing = (raw < low) | (raw > high)
        if "_FillValue" in a:
            missing |= raw == a["_FillValue"]
        values[missing] = np.nan
        return values
    return raw.astype(np.float32)


def number_in_year(kind, day):
    """The period of the year of a period starting on `day` (a datetime.date)."""
    if kind == "day":
        return (datetime.date(2000, day.month, day.day) - datetime.date(2000, 1, 1)).days + 1
    if kind == "pentad":
        return (day.month - 1) * 6 + min((day.day - 1) // 5, 5) + 1
    if kind == "dekad":
        return (day.month - 1) * 3 + min((day.day - 1) // 10, 2) + 1
    return day.month


def period_in_year(kind, number, year):
    """(first day, last day) of period `number` of `kind` in `year`, or None."""
    if kind == "day":
        day = datetime.date(2000, 1, 1) + datetime.timedelta(days=number - 1)
        if day.month == 2 and day.day == 29 and not calendar.isleap(year):
            return None
        d = datetime.date(year, day.month, day.day)
        return d, d
    if kind == "month":
        return datetime.date(year, number, 1), datetime.date(year, number, calendar.monthrange(year, number)[1])
    parts = 6 if kind == "pentad" else 3
    length = 5 if kind == "pentad" else 10
    month, part = (number - 1) // parts + 1, (number - 1) % parts + 1
    first = 1 + length * (part - 1)
    last = calendar.monthrange(year, month)[1] if part == parts else first + length - 1
    return datetime.date(year, month, first), datetime.date(year, month, last)


def as_date(value):
    """A time as xarray gives it (decoded, or days since 1970-01-01 where it decodes none) as a date."""
    if np.issubdtype(np.asarray(value).dtype, np.number):
        return datetime.date(1970, 1, 1) + datetime.timedelta(days=int(round(float(value))))
    return datetime.date.fromisoformat(str(np.datetime64(value, "D")))


def same_floats(got, expected):
    """Whether two float32 arrays hold the same numbers: NaN where the other is NaN, elsewhere the same bits."""
    got = np.asarray(got, dtype=np.float32)
    expected = np.asarray(expected, dtype=np.float32)
    if got.shape != expected.shape or not np.array_equal(np.isnan(got), np.isnan(expected)):
        return False
    valid = ~np.isnan(got)
    return np.array_equal(got[valid].view(np.uint32), expected[valid].view(np.uint32))


def rounded(values64):
    """float64 to float32 as Quorvel rounds: once, and missing beyond float32's range."""
    with np.errstate(all="ignore"):
        out = values64.astype(np.float32)
    out[~(np.abs(values64) <= FLOAT_MAX)] = np.nan
    return out


def main():
    if sys.argv[1] == "--check":
        return 0
    wanted = json.load(open(sys.argv[1]))
    failures = []

    def check(condition, text):
        if not condition:
            failures.append(text)

    cube = xr.open_dataset(wanted["cube"], engine="netcdf4", mask_and_scale=False)
    name, kind = wanted["variable"], wanted["kind"]
    values = physical_values(cube, name)
    starts = [as_date(t) for t in cube["time"].values]
    numbers = np.array([number_in_year(kind, d) for d in starts])
    years = np.array([d.year for d in starts])

    statistics = {}
    for clim in wanted.get("climatologies", []):
        path, (first, last) = clim["path"], clim["base"]
        ds = xr.open_dataset(path, engine="netcdf4")
        check(ds["time"].attrs.get("climatology") == "climatology_bnds", path + ": time names no climatology")
        check("bounds" not in ds["time"].attrs, path + ": a climatological time has no bounds")
        check(np.array_equal(ds["x"].values, cube["x"].values) and np.array_equal(ds["y"].values, cube["y"].values),
              path + ": other pixel centres than the cube's")
        check(ds["crs"].attrs.get("crs_wkt") == cube["crs"].attrs.get("crs_wkt"), path + ": another crs_wkt")
        check(ds.attrs.get("Conventions") == "CF-1.8", path + ": Conventions")
        check(list(ds.attrs.get("climatology_base_years", [])) == [first, last], path + ": base years")
        check(ds.attrs.get("climatology_period") == kind, path + ": the kind of its periods")
        in_base = (years >= first) & (years <= last)
        expected_numbers = sorted(set(numbers[in_base].tolist()))
        got_numbers = ds["period_of_year"].values.tolist()
        check(got_numbers == expected_numbers, "%s: entries %s, not %s" % (path, got_numbers, expected_numbers))
        bounds = ds["climatology_bnds"].values
        for e, number in enumerate(got_numbers):
            first_period = next(p for y in range(first, last + 1) if (p := period_in_year(kind, number, y)))
            last_period = next(p for y in range(last, first - 1, -1) if (p := period_in_year(kind, number, y)))
            lower, upper = as_date(bounds[e][0]), as_date(bounds[e][1])
            check(lower == first_period[0] and upper == last_period[1] + datetime.timedelta(days=1),
                  "%s: entry %d bounded by %s to %s" % (path, number, lower, upper))
            check(as_date(ds["time"].values[e]) == first_period[0], "%s: entry %d's time" % (path, number))

        # The statistics, entry by entry, with numpy from the cube's values of that period in the base years.
        raw = xr.open_dataset(path, engine="netcdf4", mask_and_scale=False)
        stats = {s: raw[name + "_" + s].values for s in STATISTICS}
        count = raw[name + "_count"].values
        for s in STATISTICS:
            method = CF_METHODS[s]
            check(ds[name + "_" + s].attrs.get("cell_methods") == "time: mean within years time: %s over years" % method,
                  "%s: %s_%s's cell_methods %r" % (path, name, s, ds[name + "_" + s].attrs.get("cell_methods")))
        for e, number in enumerate(got_numbers):
            x = values[(numbers == number) & in_base].astype(np.float64)
            valid = ~np.isnan(x)
            n = valid.sum(axis=0)
            with np.errstate(all="ignore"), warnings.catch_warnings():
                warnings.simplefilter("ignore")  # pixels without a valid value: NaN, as wanted
                mean = np.nansum(x, axis=0) / n
                deviations = np.where(valid, x - mean, 0.0)
                std = np.sqrt(np.sum(deviations * deviations, axis=0) / (n - 1))
                std[n < 2] = np.nan
                median = np.nanmedian(x, axis=0)
                low, high = np.nanmin(x, axis=0), np.nanmax(x, axis=0)
            expected = {"mean": mean, "median": median, "min": low, "max": high, "std": std}
            check(np.array_equal(count[e], n), "%s: entry %d: counts differ" % (path, number))
            for s in STATISTICS:
                want = rounded(expected[s])
                got = stats[s][e]
                if not same_floats(got, want):
                    where = np.argwhere(~((got == want) | (np.isnan(got) & np.isnan(want))))[:2]
                    failures.append("%s: entry %d: %s differs at %s: %s against %s" %
                                    (path, number, s, where.tolist(), [got[tuple(w)] for w in where],
                                     [want[tuple(w)] for w in where]))
        statistics[path] = (got_numbers, stats, count)

    for anomaly in wanted.get("anomalies", []):
        path, kind_name = anomaly["path"], anomaly["kind"]
        entries, stats, count = statistics[anomaly["climatology"]]
        ds = xr.open_dataset(path, engine="netcdf4", mask_and_scale=False)
        var = name + "_" + kind_name
        chosen = [i for i, d in enumerate(starts)
                  if (anomaly.get("from") is None or d >= datetime.date.fromisoformat(anomaly["from"])) and
                  (anomaly.get("to") is None or d <= datetime.date.fromisoformat(anomaly["to"]))]
        got_starts = [as_date(t) for t in ds["time"].values]
        check(got_starts == [starts[i] for i in chosen], "%s: dates %s" % (path, got_starts))
        check(list(ds["image"].values) == [cube["image"].values[i] for i in chosen], path + ": image names")
        units = {"difference": cube[name].attrs.get("units"), "percent": "%", "standardized": "1", "vci": "%"}
        check(ds[var].attrs.get("units") == units[kind_name], "%s: units %r" % (path, ds[var].attrs.get("units")))
        got = ds[var].values
        for k, i in enumerate(chosen):
            e = entries.index(numbers[i])
            x = values[i].astype(np.float64)
            with np.errstate(all="ignore"):
                if kind_name in ("difference", "percent"):
                    normal = stats[anomaly.get("of", "mean")][e].astype(np.float64)
                    if kind_name == "difference":
                        want = x - normal
                    else:
                        want = (100.0 * x) / normal
                        want[(normal == 0) | (normal < anomaly.get("min_normal", 0))] = np.nan
                elif kind_name == "standardized":
                    mean, sd = stats["mean"][e].astype(np.float64), stats["std"][e].astype(np.float64)
                    want = (x - mean) / sd
                    want[(sd == 0) | (count[e] < 2)] = np.nan
                else:
                    low, high = stats["min"][e].astype(np.float64), stats["max"][e].astype(np.float64)
                    want = (100.0 * (x - low)) / (high - low)
                    want[high == low] = np.nan
            want = rounded(want)
            if not same_floats(got[k], want):
                where = np.argwhere(~((got[k] == want) | (np.isnan(got[k]) & np.isnan(want))))[:2]
                failures.append("%s: date %s differs at %s: %s against %s" %
                                (path, starts[i], where.tolist(), [got[k][tuple(w)] for w in where],
                                 [want[tuple(w)] for w in where]))

    for key, attributes in wanted.get("attributes", {}).items():
        path, variable = key.split("|")
        ds = xr.open_dataset(path, engine="netcdf4", mask_and_scale=False)
        held = {k: (v.item() if hasattr(v, "item") and np.ndim(v) == 0 else v) for k, v in ds[variable].attrs.items()}
        for attribute, value in attributes.items():
            check(held.get(attribute) == value, "%s %s: %s is %r, not %r" %
                  (path, variable, attribute, held.get(attribute), value))

    for f in failures:
        print(f)
    print("%s: %d dates, %d climatologies, %d anomalies: %s" %
          (wanted["cube"], len(starts), len(wanted.get("climatologies", [])), len(wanted.get("anomalies", [])),
           "ok" if not failures else "FAILED"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
