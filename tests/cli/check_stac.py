#!/usr/bin/python3
"""Reads a STAC catalogue as a client would and places each item's footprint back on its image.

    /usr/bin/python3 check_stac.py CATALOG.json
    /usr/bin/python3 check_stac.py --check      exits with 0 when pyproj loads, and does nothing else

Follows the catalogue's child links to the collections and their item links to the items (relative hrefs,
percent-decoded as URIs are), and for each item reads its coordinate system with pyproj (shares no code with
the writer): EPSG's definition of proj:epsg, or proj:projjson, which must be the same system as proj:wkt2.
Each place of the geometry is projected into that system and through proj:transform to a pixel position,
which must lie on the image's outer edges (0 or proj:shape's count, in rows and columns). Prints one JSON
object: for each item its id, the geometry's type, its places, how far the farthest is from an edge in
pixels (places on the antimeridian and at a pole, which the cut and the cap make, are left out; null when one
lies beyond the image's rows and columns), whether the
bbox holds every place, and the hrefs of its assets resolved to paths.
"""
import json
import os
import sys
import urllib.parse

if sys.argv[1:] == ["--check"]:
    import pyproj  # noqa: F401

    sys.exit(0)

import pyproj


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def resolve(base, href):
    return os.path.normpath(os.path.join(os.path.dirname(base), urllib.parse.unquote(href)))


def positions(geometry):
    if geometry["type"] == "Polygon":
        return [p for ring in geometry["coordinates"] for p in ring]
    return [p for polygon in geometry["coordinates"] for ring in polygon for p in ring]


def inside(bbox, lon, lat):
    west, south, east, north = bbox
    in_lon = west <= lon <= east if west <= east else (lon >= west or lon <= east)
    return in_lon and south <= lat <= north


def check_item(path):
    item = load(path)
    p = item["properties"]
    result = {
        "id": item["id"],
        "path": path,
        "geometry_type": item["geometry"]["type"] if item["geometry"] else None,
        "assets": {name: resolve(path, a["href"]) for name, a in item["assets"].items()},
    }
    if not item["geometry"]:
        return result
    if p.get("proj:epsg") is not None:
        crs = pyproj.CRS.from_epsg(p["proj:epsg"])
    else:
        crs = pyproj.CRS.from_json_dict(p["proj:projjson"])
        result["wkt2_is_projjson"] = pyproj.CRS.from_wkt(p["proj:wkt2"]).equals(crs)
    forward = pyproj.Transformer.from_crs(crs.geodetic_crs, crs, always_xy=True)
    dx, _, x0, _, minus_dy, y0 = p["proj:transform"]
    rows, cols = p["proj:shape"]
    farthest = 0.0
    places = positions(item["geometry"])
    for lon, lat in places:
        if abs(lat) == 90 or abs(lon) == 180:
            continue
        x, y = forward.transform(lon, lat)
        col, row = (x - x0) / dx, (y - y0) / minus_dy
        along = min(abs(col), abs(col - cols)) if -1e-3 <= row <= rows + 1e-3 else float("inf")
        across = min(abs(row), abs(row - rows)) if -1e-3 <= col <= cols + 1e-3 else float("inf")
        farthest = max(farthest, min(along, across))
    result["places"] = places
    result["farthest_from_an_edge_px"] = farthest if farthest != float("inf") else None  # none on the image
    result["bbox_holds_every_place"] = all(inside(item["bbox"], lon, lat) for lon, lat in places)
    return result


def main(catalog_path):
    catalog = load(catalog_path)
    items = []
    for link in catalog["links"]:
        if link["rel"] != "child":
            continue
        collection_path = resolve(catalog_path, link["href"])
        collection = load(collection_path)
        for item_link in collection["links"]:
            if item_link["rel"] == "item":
                items.append(check_item(resolve(collection_path, item_link["href"])))
    print(json.dumps({"items": items}))


if __name__ == "__main__":
    main(sys.argv[1])
