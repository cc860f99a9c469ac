# Thin front over CMake. `make example` builds and runs the example pipeline;
# `make check` builds and runs every test. Each target first installs (as root) or
# names the Debian packages it needs: tools/install-deps.sh.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all build test-build sanitize fuzz-build example check bench envelope accuracy fuzz clean

all: build

# The programs and tools only; test-build adds the tests to the same build folder.
build:
	@tools/install-deps.sh build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

test-build:
	@tools/install-deps.sh build test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

example: build
	tools/run_example.sh $(BUILD)

check: test-build sanitize fuzz-build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure
	ctest --test-dir $(BUILD)-asan -j $(JOBS) --output-on-failure
	tools/fuzz/run_fuzz.sh $(BUILD)-fuzz $(FUZZ_CHECK_SECONDS)

# The tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer;
# any report fails the run.
sanitize:
	@tools/install-deps.sh build test
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(BUILD)-asan -j $(JOBS)

# libFuzzer harnesses of every reader (clang). `make fuzz` runs each for longer.
FUZZ_CHECK_SECONDS ?= 4
FUZZ_SECONDS ?= 300
fuzz-build:
	@tools/install-deps.sh build fuzz
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DQUILLON_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)-fuzz -j $(JOBS)

fuzz: fuzz-build
	tools/fuzz/run_fuzz.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

bench: build
	@tools/install-deps.sh bench
	tools/bench/run_bench.sh $(BUILD)

envelope: build
	tools/envelope.sh $(BUILD)

# The README's accuracy table: the end-to-end test over its five seeds.
accuracy: test-build
	tools/accuracy.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz
