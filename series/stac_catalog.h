// A static STAC catalogue (version 1.0.0) of the GeoTIFFs of a folder, for clients that find images by place
// and time (odc-stac, stackstac, QGIS's STAC browser) on a file server or object storage. Its files, all
// under the folder DIR, with relative links only:
//
//   DIR/catalog.json                    the catalogue: one child link per collection
//   DIR/stac/ID/collection.json         a collection: the images of one product (one grid and image kind),
//                                       its extent in space and time, one item link per image
//   DIR/stac/items/PATH.json            an image's item, PATH its GeoTIFF's place under DIR
//   ("2024/ndvi_01.tif"
//                                       has the item DIR/stac/items/2024/ndvi_01.json)
//
// An item has the image's footprint (series/footprint.h) as its geometry and bbox, its period as datetime
// (its first day), start_datetime and end_datetime (the last second of its last day), the projection
// extension v1.1.0 (proj:epsg where the coordinate system has an EPSG code, else null with proj:wkt2 and
// proj:projjson; proj:shape, proj:transform), and the assets `data` (the GeoTIFF, with the raster extension
// v1.1.0's raster:bands) and, when the picture was drawn, `thumbnail`. Items are written whole, each as its
// image completes; the catalogue and the collections are written whole afterwards from the items that are
// there, so that they list exactly the images whose GeoTIFF and item are complete. Everything written is JSON
// of fixed layout whose numbers read back exactly: the same bytes on every system.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "convert/georeference.h"
#include "convert/physical_values.h"
#include "image/image_header.h"
#include "series/archive_dates.h"

namespace quorvel {

// What the catalogue knows of one converted image.
struct StacImage {
  // The GeoTIFF's place under DIR: the names of the folders that lead to it, then its file name ("x.tif").
  // None may be empty, "." or "..": nothing is written outside DIR.
  std::vector<std::string> parts;
  bool thumbnail = false;  // its picture is beside it, its name with ".png"
  ImageHeader header;      // valid
  std::string title;       // the image's title as text (any bytes: what is not UTF-8 becomes U+FFFD)
  Period period;
  PixelValues values = PixelValues::kStored;
  std::string unit;  // the unit of its physical values for raster:bands, when named; empty: none
};

// What WriteCatalogue did.
struct StacCatalogueWritten {
  std::size_t items = 0, collections = 0;
  // Items found and left out, each with why ("DIR/stac/items/x.json: its GeoTIFF DIR/x.tif is gone"); those
  // whose GeoTIFF is gone are removed.
  std::vector<std::string> left_out;
};

class StacCatalogue {
 public:
  // The catalogue of `dir`, the coordinate systems made through `crs_cache` (the run's; nullptr: its own).
  explicit StacCatalogue(std::string dir, CrsCache* crs_cache = nullptr);
  ~StacCatalogue();
  StacCatalogue(const StacCatalogue&) = delete;
  StacCatalogue& operator=(const StacCatalogue&) = delete;

  // The file of the item of the image at `parts` (StacImage::parts). Raises Error for parts that would lead
  // outside DIR.
  std::string ItemPath(const std::vector<std::string>& parts) const;

  // Writes the item of `image` whole, under a temporary name renamed into place, replacing an earlier item
  // of that image. `edges`: the calling thread's own (EdgeBounds is one object per thread); the footprint
  // and coordinate system of a product are made once and shared by its images. Safe to call from several
  // threads at once. Raises Error: parts outside DIR, a folder or file that cannot be made.
  void WriteItem(const StacImage& image, EdgeBounds& edges);

  // Rewrites DIR/catalog.json and the collections, each whole, from the items under DIR/stac/items whose
  // GeoTIFF is there; removes the collections that no item names any more. Raises Error when a file cannot
  // be written (an earlier one of that name stays as it was).
  StacCatalogueWritten WriteCatalogue() const;

  // Removes the temporary files that runs killed outright left in the catalogue's folders (as
  // OutputFiles::RemoveStaleTemporaries), before a run writes into them; returns their paths.
  std::vector<std::string> RemoveStaleTemporaries() const;

  const std::string& catalog_path() const { return catalog_path_; }

 private:
  struct Product;
  std::shared_ptr<const Product> ProductOf(const StacImage& image, EdgeBounds& edges);

  std::string dir_, catalog_path_;
  CrsCache own_crs_cache_;
  CrsCache* crs_cache_;
  std::mutex products_mutex_;
  std::map<std::string, std::shared_ptr<const Product>> products_;
};

}  // namespace quorvel
