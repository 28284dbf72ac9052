// Reads a STAC catalogue over HTTP as a remote client does, with geotiff.js (a reader that shares no code
// with Quorvel): from the catalogue to its first collection and that collection's first item, whose data
// asset it opens by URL (the links resolved against the URL of the file that holds them), reading by ranges
// only the file's directories and its last image, the smallest overview. Prints one JSON object: the asset's
// URL, the number of images, the full resolution's size, sample, no-data, scale and offset, and the
// overview's size and pixels (NaN as null).
//   node read_stac_over_http.mjs CATALOG_URL
//   node read_stac_over_http.mjs --check     exits with 0 when geotiff.js loads, and does nothing else
import { fromUrl } from 'geotiff';

if (process.argv[2] === '--check') process.exit(0);

async function get(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return response.json();
}

const catalogUrl = process.argv[2];
const catalog = await get(catalogUrl);
const collectionUrl = new URL(catalog.links.find((l) => l.rel === 'child').href, catalogUrl).href;
const collection = await get(collectionUrl);
const itemUrl = new URL(collection.links.find((l) => l.rel === 'item').href, collectionUrl).href;
const item = await get(itemUrl);
const assetUrl = new URL(item.assets.data.href, itemUrl).href;

const tiff = await fromUrl(assetUrl, { allowFullFile: false });
const count = await tiff.getImageCount();
const full = await tiff.getImage(0);
const overview = await tiff.getImage(count - 1);
const metadata = await full.getGDALMetadata(0);
const raster = await overview.readRasters({ interleave: true });
process.stdout.write(JSON.stringify({
  asset_url: assetUrl,
  image_count: count,
  full: {
    width: full.getWidth(),
    height: full.getHeight(),
    bits: full.getBitsPerSample(0),
    sample_format: full.getSampleFormat(0),
    nodata: full.getGDALNoData(),
    scale: metadata && metadata.SCALE !== undefined ? Number(metadata.SCALE) : null,
    offset: metadata && metadata.OFFSET !== undefined ? Number(metadata.OFFSET) : null,
  },
  overview: {
    width: overview.getWidth(),
    height: overview.getHeight(),
    pixels: Array.from(raster, (v) => (Number.isNaN(v) ? null : v)),
  },
}) + '\n');
