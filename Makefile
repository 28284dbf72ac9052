# Quorvel: the two commands of the Quick start, and a few more.
MAKEFLAGS += --no-print-directory
BUILD_DIR ?= build
CMAKE_FLAGS ?= -DQUORVEL_WERROR=ON
JOBS ?= $(shell nproc)

# What building and running need, what the tests add, what fuzzing adds (tools/debian-packages*).
PACKAGES = tools/debian-packages
TEST_PACKAGES = $(PACKAGES) tools/debian-packages-test
FUZZ_PACKAGES = $(PACKAGES) tools/debian-packages-fuzz
WINDOWS_PACKAGES = $(PACKAGES) tools/debian-packages-windows
DEB_PACKAGES = $(PACKAGES) tools/debian-packages-package
WINDOWS_BUILD_DIR ?= build-windows

.PHONY: all deps deps-test configure configure-tools configure-test build build-test test test-sanitized test-thread \
        fuzz demo bench \
        run deb test-package windows test-windows \
        clean format format-check

all: build

deps:
	@tools/install-deps $(PACKAGES)

deps-test:
	@tools/install-deps $(TEST_PACKAGES)

# The programs alone: a new build folder configures no test, so nothing the tests need is asked for. A folder
# that `make test` configured keeps its tests, so that they are rebuilt with the programs and never run stale.
NEW_FOLDER_WITHOUT_TESTS = $(if $(wildcard $(BUILD_DIR)/CMakeCache.txt),,-DBUILD_TESTING=OFF)
configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) $(NEW_FOLDER_WITHOUT_TESTS) >/dev/null

# The programs and the generators of tools/ (the benchmark's images, the comparison corpus of test-windows),
# which a build without the tests leaves out.
configure-tools: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) $(NEW_FOLDER_WITHOUT_TESTS) -DQUORVEL_TOOLS=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

configure-test: deps-test
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DBUILD_TESTING=ON >/dev/null

build-test: configure-test
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# geotiff.js, the tests' reader of GeoTIFFs, installed by npm from tests/geotiff/package-lock.json into the
# build folder FOLDER (again only when the lock changed): CMake and ctest never run a package manager.
# Offline, the tests that read GeoTIFFs back skip, or fail where QUORVEL_REQUIRE_READERS=1 (.ci/run).
#   $(call install-geotiff-reader,FOLDER)
install-geotiff-reader = cmake -DNPM=npm -DDIR=$(1)/tests/geotiff_reader -P tests/geotiff/install_reader.cmake || \
  echo "npm ci failed: the tests that read GeoTIFFs back with geotiff.js will skip" \
       "(or fail, under QUORVEL_REQUIRE_READERS=1)" >&2

test: build-test
	@$(call install-geotiff-reader,$(BUILD_DIR))
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, in its own build folder; the
# C library's own leaks are in tools/lsan-suppressions.txt.
test-sanitized:
	@LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan-suppressions.txt:print_suppressions=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  $(MAKE) test BUILD_DIR=build-asan CMAKE_FLAGS="$(CMAKE_FLAGS) -DQUORVEL_SANITIZE=ON"

# The tests of the threaded parts under ThreadSanitizer, in their own build folder: the suites labelled
# `thread` in tests/CMakeLists.txt, which says which and why, and only the executables that hold them (the
# target thread_tests). Any report fails the test that caused it, with the longest history, so that both
# sides of a report have their stacks.
test-thread: deps-test
	@cmake -S . -B build-tsan $(CMAKE_FLAGS) -DBUILD_TESTING=ON -DQUORVEL_THREAD_SANITIZE=ON >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target thread_tests
	@$(call install-geotiff-reader,build-tsan)
	@cd build-tsan && TSAN_OPTIONS="history_size=7 exitcode=66" ctest --output-on-failure -j $(JOBS) -L thread

# Fuzzes in turn each stage's target, FUZZ_SECONDS each (default 5 minutes): `header` (the header load and
# the component), `bil` (the BIL forms), `geotiff` (the GeoTIFF forms), `picture` (the quick-look
# picture), `cube` (the time-series cube), `info` (the info command in text and JSON, with dates), `zones` (the
# zones of `zonal`: GeoJSON and shapefiles), `stac` (the catalogue, for hostile names, titles and headers),
# `zarr` (the cube as a Zarr store) and `cube_reader` (a cube file read, its climatology and anomalies, from a
# corpus of cubes), each one process with clang's libFuzzer under both sanitizers. Each target's corpus grows in
# $(FUZZ_DIR)/corpus/STAGE (it starts as the images of fuzz/make_corpus.cpp); what fails lands in
# $(FUZZ_DIR)/findings, named after the stage; a stage's finding fails `make fuzz` after the others ran.
FUZZ_SECONDS ?= 300
FUZZ_DIR ?= build-fuzz
FUZZ_STAGES = header bil geotiff picture cube info zones stac zarr cube_reader
fuzz:
	@tools/install-deps $(FUZZ_PACKAGES)
	@CXX=clang++ cmake -S . -B $(FUZZ_DIR) $(CMAKE_FLAGS) -DQUORVEL_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target make_corpus $(addprefix quorvel_fuzz_,$(FUZZ_STAGES))
	@mkdir -p $(FUZZ_DIR)/findings
	@status=0; for stage in $(FUZZ_STAGES); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$stage; \
	  $(FUZZ_DIR)/fuzz/make_corpus $(FUZZ_DIR)/corpus/$$stage $$stage; \
	  echo "== fuzzing $$stage for $(FUZZ_SECONDS) s"; \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan-suppressions.txt:print_suppressions=0 \
	    $(FUZZ_DIR)/fuzz/quorvel_fuzz_$$stage -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/findings/$$stage- $(FUZZ_DIR)/corpus/$$stage \
	    || status=1; \
	done; exit $$status

demo: build
	@echo "quorvel-cli convert --preview samples/ndvi.img $(BUILD_DIR)/ndvi.bil"
	@echo "Formula for the GIS raster calculator:"
	@$(BUILD_DIR)/quorvel-cli convert --preview samples/ndvi.img $(BUILD_DIR)/ndvi.bil
	@echo "Header $(BUILD_DIR)/ndvi.hdr:"
	@tr -d '\r' < $(BUILD_DIR)/ndvi.hdr
	@echo "Quick-look picture: $(BUILD_DIR)/ndvi.png (docs/preview.png is a copy)"

# Conversion speed against cp, picture speed against cat, peak memory, a batch against a shell loop,
# physical values against cp and the GeoTIFF against libtiff's tiffcp (needs about 10 GiB of free space in
# $$TMPDIR or /tmp, and libtiff-tools from the tests' packages).
bench: configure-tools
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@tools/install-deps $(TEST_PACKAGES)
	@tools/bench $(BUILD_DIR)

run: build
	@$(BUILD_DIR)/quorvel

# The Debian package: $(BUILD_DIR)/quorvel_VERSION_amd64.deb (VERSION the project's), made by CPack from the
# install rules of the build folder (the one `make test` uses, when there is one: nothing is built twice), its
# dependencies found by dpkg-shlibdeps, its programs stripped and their debug information beside it in
# quorvel-dbgsym_VERSION_amd64.ddeb (cmake/DebianPackage.cmake); then lintian checks both and fails on an
# error.
# The packages these need are in tools/debian-packages-package.
PACKAGE_VERSION = $$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(BUILD_DIR)/CMakeCache.txt)
deb:
	@tools/install-deps $(DEB_PACKAGES)
	@$(MAKE) configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target package
	@lintian --fail-on error $(BUILD_DIR)/quorvel_$(PACKAGE_VERSION)_amd64.deb \
	  $(BUILD_DIR)/quorvel-dbgsym_$(PACKAGE_VERSION)_amd64.ddeb

# The package installed with apt into a clean Debian root (debootstrap, made once into ~/.cache), used there
# (both programs, the sample converted as the build's own program converts it, the manual pages, the
# completion) and purged without a trace: tools/test-package, as root.
test-package: deb
	@tools/test-package $(BUILD_DIR)/quorvel_$(PACKAGE_VERSION)_amd64.deb $(BUILD_DIR)/quorvel-cli

# The Windows programs, cross-built with MinGW-w64 and static: the cross tools, NSIS and Wine are installed
# (tools/debian-packages-windows), the libraries they link (HDF5 and libnetcdf for the time series among them)
# are built once from Debian's source packages into ~/.cache/quorvel-windows (tools/build-windows-deps: about
# 9 minutes on a fresh machine, nothing later), and the packages are built in $(WINDOWS_BUILD_DIR)
# (cmake/WindowsPackage.cmake): quorvel-VERSION-win64.zip, the portable folder, and
# quorvel-VERSION-win64-setup.exe, the installer (packaging/windows/quorvel.nsi), of the same files (the
# programs stripped, the Windows README, the licences, the sample), and quorvel-VERSION-win64-debug.zip, the
# programs' debug information. quorvel.exe is the window on Windows' own controls (Debian has no Qt for
# MinGW; the window's steps are shared with the Qt window's), quorvel-cli.exe the command line.
windows:
	@tools/install-deps $(WINDOWS_PACKAGES)
	@deps=$$(tools/build-windows-deps) && \
	  cmake -S . -B $(WINDOWS_BUILD_DIR) $(CMAKE_FLAGS) -DBUILD_TESTING=OFF \
	    -DCMAKE_TOOLCHAIN_FILE=$$deps/toolchain.cmake -DQUORVEL_WINDOWS_DEPS=$$deps >/dev/null
	@cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS) --target package

# The suites that run on Windows, cross-built (GoogleTest from Debian's source, built with the other
# libraries) and run under Wine in a Wine prefix of the build folder's own (tools/wine-run; its server is
# started once before ctest, so that no test waits for it). Left out, since they need Linux itself or its
# tools (tests/windows_tests.cmake says which and why): the command line's suites (fork, signals, inotify),
# the GeoTIFF read-back (node and geotiff.js), the Qt window's suites (no Qt for MinGW), the layer check, the
# sample's check and the fuzz replays (Linux programs), and the files of quorvel_tests that drive Linux
# itself (errno, locales, XDG folders, pipes, /dev/full, SIGXFSZ, environment variables of PROJ). The window on
# Windows' own controls runs under Wine on a virtual X server, each run in a Wine prefix of its own: its suite
# (window_win32) makes and clicks it in-process, and quorvel.exe is driven end to end (Xvfb, xdotool,
# ImageMagick; it leaves $(WINDOWS_BUILD_DIR)/window.png). The packages are built too: the installer is
# installed, run and uninstalled under Wine (tests/packaging/windows_installer_test.sh), with the stripped
# programs. The Linux program is built too: a test compares
# what both write on a corpus, the time series' cubes included (tools/compare-windows). The sines, cosines
# and exponentials are Quorvel's own on both systems (platform/extended_math), and the pictures' text is drawn
# through FreeType in the font compiled into the programs, so both systems write the same bytes.
test-windows: configure-tools
	@tools/install-deps $(WINDOWS_PACKAGES)
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target quorvel-cli make_comparison_corpus
	@deps=$$(tools/build-windows-deps) && \
	  cmake -S . -B $(WINDOWS_BUILD_DIR) $(CMAKE_FLAGS) -DBUILD_TESTING=ON \
	    -DCMAKE_TOOLCHAIN_FILE=$$deps/toolchain.cmake -DQUORVEL_WINDOWS_DEPS=$$deps \
	    -DQUORVEL_LINUX_CLI=$(CURDIR)/$(BUILD_DIR)/quorvel-cli \
	    -DQUORVEL_LINUX_CORPUS_GENERATOR=$(CURDIR)/$(BUILD_DIR)/make_comparison_corpus >/dev/null
	@cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS) --target quorvel quorvel-cli quorvel_tests \
	  quorvel_extended_math_tests quorvel_cli_windows_tests quorvel_window_win32_tests package
	@WINEPREFIX=$(CURDIR)/$(WINDOWS_BUILD_DIR)/wineprefix WINEDEBUG=-all timeout -s KILL 300 \
	  wine cmd /c exit </dev/null >/dev/null 2>&1
	@cd $(WINDOWS_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The committed style (.clang-format) on every C++ file: `format` applies it, `format-check` fails on a
# file that differs from it.
FORMAT_FILES = $(shell git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
format:
	@clang-format -i $(FORMAT_FILES)

format-check: deps-test
	@clang-format --dry-run --Werror $(FORMAT_FILES)

clean:
	rm -rf $(BUILD_DIR) build-asan $(FUZZ_DIR)
