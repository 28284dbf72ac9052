// Shapefile zones, read with shapelib: the only module that sees it. shapelib opens and reads the .shp, .shx
// and .dbf through hooks, here Quorvel's own files (platform/file.h), so that a UTF-8 name opens on Windows
// as on Linux, and reads numbers without the C library's locale.
#include <shapefil.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/file.h"
#include "platform/paths.h"
#include "series/zones.h"

namespace quorvel {

namespace {

// A file open for shapelib: Quorvel's File and the position shapelib reads from.
struct HookFile {
  File file;
  std::uint64_t position = 0;
};

HookFile* Of(SAFile file) {
  return reinterpret_cast<HookFile*>(file);
}

SAFile Open(const char* name, const char* access) {
  // Read only: a zones file is never written.
  if (std::strpbrk(access, "wa+") != nullptr) return nullptr;
  try {
    return reinterpret_cast<SAFile>(new HookFile{File::OpenRead(name), 0});
  } catch (const Error&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

SAOffset Read(void* buffer, SAOffset size, SAOffset count, SAFile file) {
  HookFile& f = *Of(file);
  if (size == 0 || count > static_cast<SAOffset>(-1) / size) return 0;
  try {
    const std::size_t got = f.file.ReadAt(f.position, buffer, static_cast<std::size_t>(size * count));
    f.position += got;
    return static_cast<SAOffset>(got / size);
  } catch (const Error&) {
    return 0;
  }
}

SAOffset Write(void*, SAOffset, SAOffset, SAFile) {
  return 0;
}

SAOffset Seek(SAFile file, SAOffset offset, int whence) {
  HookFile& f = *Of(file);
  try {
    switch (whence) {
      case SEEK_SET: f.position = offset; return 0;
      case SEEK_CUR: f.position += offset; return 0;
      case SEEK_END: f.position = f.file.Size() + offset; return 0;
      default: return static_cast<SAOffset>(-1);
    }
  } catch (const Error&) {
    return static_cast<SAOffset>(-1);
  }
}

SAOffset Tell(SAFile file) {
  return static_cast<SAOffset>(Of(file)->position);
}

int Flush(SAFile) {
  return 0;
}

int Close(SAFile file) {
  delete Of(file);
  return 0;
}

int Remove(const char*) {
  return -1;
}

// shapelib says what it finds wrong through this hook, which knows no file: the reader names the file and
// what failed itself.
void Ignore(const char*) {}

// A number of a .dbf field, read with a full stop whatever the locale; 0 where it holds none.
double Number(const char* text) {
  while (*text == ' ') ++text;
  if (*text == '+') ++text;
  double value = 0;
  std::from_chars(text, text + std::strlen(text), value);
  return value;
}

SAHooks Hooks() {
  SAHooks hooks{};
  hooks.FOpen = Open;
  hooks.FRead = Read;
  hooks.FWrite = Write;
  hooks.FSeek = Seek;
  hooks.FTell = Tell;
  hooks.FFlush = Flush;
  hooks.FClose = Close;
  hooks.Remove = Remove;
  hooks.Error = Ignore;
  hooks.Atof = Number;
  return hooks;
}

struct ShapeCloser {
  void operator()(SHPInfo* shp) const { SHPClose(shp); }
  void operator()(DBFInfo* dbf) const { DBFClose(dbf); }
  void operator()(SHPObject* object) const { SHPDestroyObject(object); }
};

// The .prj beside the .shp, as it is written (".prj", else ".PRJ").
std::string PrjText(const std::string& path, std::string& prj_path) {
  for (const char* extension : {".prj", ".PRJ"}) {
    prj_path = ReplaceExtension(path, extension);
    std::string text;
    try {
      const File file = File::OpenRead(prj_path);
      text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), 1 << 20)));
      text.resize(file.ReadAt(0, text.data(), text.size()));
    } catch (const InOutError& e) {
      if (e.code() == kFileNotFound) continue;
      throw ZonesError(prj_path + ": cannot read the coordinate system: " +
                       (e.system_error() != 0 ? e.SystemReason() : std::string(e.what())));
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
    if (text.empty()) throw ZonesError(prj_path + ": names no coordinate system");
    return text;
  }
  throw ZonesError(path + ": has no .prj beside it: the coordinate system of its zones is unknown");
}

}  // namespace

ZoneFile ShapefileZones(const std::string& path, const std::optional<std::string>& field) {
  SAHooks hooks = Hooks();
  const std::unique_ptr<SHPInfo, ShapeCloser> shp(SHPOpenLL(path.c_str(), "rb", &hooks));
  if (!shp)
    throw ZonesError(path + ": cannot be read as a shapefile with its .shx (missing, cut short or damaged)");
  int count = 0, type = 0;
  SHPGetInfo(shp.get(), &count, &type, nullptr, nullptr);
  if (type != SHPT_POLYGON && type != SHPT_POLYGONZ && type != SHPT_POLYGONM)
    throw ZonesError(path + ": holds shapes of type " + std::to_string(type) + ", not polygons");

  const std::unique_ptr<DBFInfo, ShapeCloser> dbf(DBFOpenLL(path.c_str(), "rb", &hooks));
  if (!dbf) throw ZonesError(path + ": its .dbf (the zones' attributes) cannot be read");
  if (DBFGetRecordCount(dbf.get()) != count)
    throw ZonesError(path + ": its .dbf holds " + std::to_string(DBFGetRecordCount(dbf.get())) +
                     " records for " + std::to_string(count) + " shapes");
  const int name_field = DBFGetFieldIndex(dbf.get(), field.value_or("name").c_str());
  if (field && name_field < 0) throw ZonesError(path + ": its .dbf has no field " + *field);

  ZoneFile out;
  out.crs = PrjText(path, out.crs_file);
  for (int i = 0; i < count; ++i) {
    Zone zone{std::to_string(i + 1), {}};
    if (name_field >= 0 && !DBFIsAttributeNULL(dbf.get(), i, name_field)) {
      const char* text = DBFReadStringAttribute(dbf.get(), i, name_field);
      if (text == nullptr)
        throw ZonesError(path + ": record " + std::to_string(i + 1) + " of its .dbf is damaged");
      zone.name = text;
    } else if (field) {
      throw ZonesError(path + ": shape " + std::to_string(i + 1) + " has no " + *field);
    }
    const std::unique_ptr<SHPObject, ShapeCloser> object(SHPReadObject(shp.get(), i));
    if (!object) throw ZonesError(path + ": shape " + std::to_string(i + 1) + " is cut short or damaged");
    if (object->nSHPType != SHPT_NULL) {
      const int vertices = object->nVertices, parts = object->nParts;
      for (int part = 0; part < parts; ++part) {
        const int first = object->panPartStart[part];
        const int end = part + 1 < parts ? object->panPartStart[part + 1] : vertices;
        if (first < 0 || first > end || end > vertices)
          throw ZonesError(path + ": shape " + std::to_string(i + 1) + " has parts out of order");
        zone.rings.push_back(CheckedRing(std::vector<double>(object->padfX + first, object->padfX + end),
                                         std::vector<double>(object->padfY + first, object->padfY + end),
                                         path, zone.name));
      }
    }
    out.zones.push_back(std::move(zone));
  }
  return out;
}

}  // namespace quorvel
