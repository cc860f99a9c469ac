# Thin front over CMake. `make example` builds and runs the example pipeline;
# `make check` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build example check bench envelope fuzz clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

example: build
	tools/run_example.sh $(BUILD)

check: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

bench: build
	tools/bench/run_bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
