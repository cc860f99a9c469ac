# Thin front over CMake. `make example` builds and runs the example pipeline;
# `make check` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build sanitize fuzz-build example check bench envelope fuzz clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

example: build
	tools/run_example.sh $(BUILD)

check: build sanitize fuzz-build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure
	ctest --test-dir $(BUILD)-asan -j $(JOBS) --output-on-failure
	tools/fuzz/run_fuzz.sh $(BUILD)-fuzz $(FUZZ_CHECK_SECONDS)

# The tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer;
# any report fails the run.
sanitize: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(BUILD)-asan -j $(JOBS)

# libFuzzer harnesses of every reader (clang). `make fuzz` runs each for longer.
FUZZ_CHECK_SECONDS ?= 4
FUZZ_SECONDS ?= 300
fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DQUILLON_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)-fuzz -j $(JOBS)

fuzz: fuzz-build
	tools/fuzz/run_fuzz.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

bench: build
	tools/bench/run_bench.sh $(BUILD)

envelope: build
	tools/envelope.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz
