# Quorvel: the two commands of the Quick start, and a few more.
BUILD_DIR ?= build
CMAKE_FLAGS ?= -DQUORVEL_WERROR=ON
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test demo clean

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
	@echo "The conversion is not built yet: 'make demo' will convert samples/ndvi.img into build/ndvi.bil and .hdr."

clean:
	rm -rf $(BUILD_DIR)
