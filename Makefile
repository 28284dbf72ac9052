# Quorvel: the two commands of the Quick start, and a few more.
MAKEFLAGS += --no-print-directory
BUILD_DIR ?= build
CMAKE_FLAGS ?= -DQUORVEL_WERROR=ON
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test demo bench run clean

all: build

deps:
	@tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

demo: build
	@echo "quorvel-cli convert samples/ndvi.img $(BUILD_DIR)/ndvi.bil"
	@echo "Formula for the GIS raster calculator:"
	@$(BUILD_DIR)/quorvel-cli convert samples/ndvi.img $(BUILD_DIR)/ndvi.bil
	@echo "Header $(BUILD_DIR)/ndvi.hdr:"
	@tr -d '\r' < $(BUILD_DIR)/ndvi.hdr

# Conversion speed against cp, and peak memory (needs a few GiB of free space in $$TMPDIR or /tmp).
bench: build
	@tools/bench $(BUILD_DIR)

run: build
	@$(BUILD_DIR)/quorvel

clean:
	rm -rf $(BUILD_DIR)
