# The libraries of the Windows build: the static ones that tools/build-windows-deps built into
# QUORVEL_WINDOWS_DEPS, under the names the Linux build finds them by (PkgConfig::PROJ, PkgConfig::TIFF,
# PkgConfig::CAIRO, ZLIB::ZLIB, GEOTIFF_LIBRARY), each with the static libraries it needs in turn and the
# system libraries of Windows. Everything is linked into the programs, which import only system DLLs.
set(QUORVEL_WINDOWS_DEPS "" CACHE PATH "The prefix of tools/build-windows-deps")
if(NOT EXISTS "${QUORVEL_WINDOWS_DEPS}/done")
  message(FATAL_ERROR "QUORVEL_WINDOWS_DEPS must name a prefix that tools/build-windows-deps finished")
endif()
set(deps ${QUORVEL_WINDOWS_DEPS})
set(mingw_lib /usr/x86_64-w64-mingw32/lib)

add_library(ZLIB::ZLIB INTERFACE IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES INTERFACE_LINK_LIBRARIES ${mingw_lib}/libz.a)

add_library(PkgConfig::PROJ INTERFACE IMPORTED)
set_target_properties(PkgConfig::PROJ PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${deps}/include
  INTERFACE_COMPILE_DEFINITIONS PROJ_DLL=
  INTERFACE_LINK_LIBRARIES "${deps}/lib/libproj.a;${deps}/lib/libsqlite3.a;shell32;ole32")

add_library(PkgConfig::TIFF INTERFACE IMPORTED)
set_target_properties(PkgConfig::TIFF PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${deps}/include
  INTERFACE_LINK_LIBRARIES "${deps}/lib/libtiff.a;${deps}/lib/libdeflate.a;${deps}/lib/libzstd.a;ZLIB::ZLIB")

set(GEOTIFF_LIBRARY ${deps}/lib/libgeotiff.a)
set(GEOTIFF_INCLUDE_DIR ${deps}/include)

# FreeType: cairo's FreeType side draws the pictures' text, and preview/canvas.cpp opens the font with it.
add_library(PkgConfig::FREETYPE INTERFACE IMPORTED)
set_target_properties(PkgConfig::FREETYPE PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${deps}/include/freetype2
  INTERFACE_LINK_LIBRARIES "${deps}/lib/libfreetype.a;ZLIB::ZLIB")

add_library(PkgConfig::CAIRO INTERFACE IMPORTED)
set_target_properties(PkgConfig::CAIRO PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${deps}/include/cairo
  INTERFACE_COMPILE_DEFINITIONS CAIRO_WIN32_STATIC_BUILD
  INTERFACE_LINK_LIBRARIES
    "${deps}/lib/libcairo.a;${deps}/lib/libpixman-1.a;${deps}/lib/libpng16.a;PkgConfig::FREETYPE;ZLIB::ZLIB;gdi32;msimg32;ssp")

# ctest runs the Windows programs under Wine, in a Wine prefix of the build folder's own (tools/wine-run).
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine-run ${CMAKE_BINARY_DIR}/wineprefix)

# Static programs: the C++ runtime and the threads inside, no DLL of MinGW's beside them.
add_link_options(-static)

# The time series (NetCDF): tools/build-windows-deps builds libnetcdf and the HDF5 under it (C and
# high-level libraries, with zlib), offered as PkgConfig::NETCDF, the name the Linux build finds it by. A
# prefix without it (an older one) leaves QUORVEL_WINDOWS_NETCDF off and the time series out, which the
# program says when asked for it. Each archive is an imported library that names the ones it needs, so that
# the link puts zlib after HDF5: in one list of an interface library, zlib, which the core's libraries need
# too, would come once, after those and before HDF5.
if(EXISTS ${deps}/lib/libnetcdf.a)
  set(QUORVEL_WINDOWS_NETCDF ON)
  add_library(quorvel_windows_hdf5 STATIC IMPORTED)
  set_target_properties(quorvel_windows_hdf5 PROPERTIES
    IMPORTED_LOCATION ${deps}/lib/libhdf5.a INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
  add_library(quorvel_windows_hdf5_hl STATIC IMPORTED)
  set_target_properties(quorvel_windows_hdf5_hl PROPERTIES
    IMPORTED_LOCATION ${deps}/lib/libhdf5_hl.a INTERFACE_LINK_LIBRARIES quorvel_windows_hdf5)
  add_library(PkgConfig::NETCDF STATIC IMPORTED)
  set_target_properties(PkgConfig::NETCDF PROPERTIES
    IMPORTED_LOCATION ${deps}/lib/libnetcdf.a
    INTERFACE_INCLUDE_DIRECTORIES ${deps}/include
    INTERFACE_LINK_LIBRARIES "quorvel_windows_hdf5_hl;quorvel_windows_hdf5")
else()
  set(QUORVEL_WINDOWS_NETCDF OFF)
endif()

# Shapefiles: shapelib, built by tools/build-windows-deps. GeoJSON: nlohmann-json's headers of the Linux
# machine (Debian's nlohmann-json3-dev, header-only, the same for every system), reached through a folder of
# the build's own that holds only them, so that no other header of the Linux machine is on the path.
add_library(PkgConfig::SHAPELIB INTERFACE IMPORTED)
set_target_properties(PkgConfig::SHAPELIB PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${deps}/include
  INTERFACE_LINK_LIBRARIES ${deps}/lib/libshp.a)
set(QUORVEL_NLOHMANN_JSON_HEADERS /usr/include/nlohmann CACHE PATH "nlohmann-json's headers (nlohmann-json3-dev)")
set(QUORVEL_NLOHMANN_JSON_LICENCE /usr/share/doc/nlohmann-json3-dev/copyright CACHE FILEPATH
    "The licence of nlohmann-json")
if(NOT EXISTS ${QUORVEL_NLOHMANN_JSON_HEADERS}/json.hpp)
  message(FATAL_ERROR "nlohmann-json's headers are missing: install Debian's nlohmann-json3-dev")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/nlohmann-json)
file(CREATE_LINK ${QUORVEL_NLOHMANN_JSON_HEADERS} ${CMAKE_BINARY_DIR}/nlohmann-json/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/nlohmann-json)
