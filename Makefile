# The user's entry points. Each first installs what is missing (scripts/install-deps).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build test clean deps run demo bench fuzz test-asan test-tsan strict check install

all: build

deps:
	@scripts/install-deps --check >/dev/null 2>&1 || scripts/install-deps

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The desktop program.
run: build
	$(BUILD)/shell/quiltora

# Benchmarks in an optimised build of their own; figures are printed, never asserted. The
# kernels, then whole runs: every case on all threads, the default case on one thread and
# on all (with the speed-up), on the AVX2 kernels, and on the plain one-thread path; then
# quiltora-cli import of 1000 photos on all threads and on one; the library-size series
# (2,000 and 20,000 photos, a poster), beside a build of another version when
# BENCH_OTHER=its-build-folder is given; the desktop program's scan of a folder of
# SCAN_PHOTOS photos (1000) through the headless platform; then a 40000 x 30000 poster,
# streamed, against its plan; then --placement best on 14,400 cells with 2,000 and 20,000
# MiniPics.
SCAN_PHOTOS ?= 1000
bench: deps
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DQUILTORA_BENCH=ON -DQUILTORA_TESTS=OFF -DQUILTORA_DESKTOP=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-bench -j $(JOBS)
	$(BUILD)-bench/bench/bench_kernels $(BENCH_ARGS)
	$(BUILD)-bench/bench/bench_run
	$(BUILD)-bench/bench/bench_run --speed-up small-accurate
	$(BUILD)-bench/bench/bench_run --threads 8 --speed-up small-accurate
	$(BUILD)-bench/bench/bench_run --vectors avx2 small-accurate
	QUILTORA_SCALAR=1 $(BUILD)-bench/bench/bench_run small-accurate
	bench/cli_import.sh $(BUILD)-bench
	bench/library_series.sh $(BUILD)-bench $(BENCH_OTHER)
	bench/desktop_scan.sh $(BUILD)-bench $(SCAN_PHOTOS)
	bench/poster.sh $(BUILD)-bench
	$(BUILD)-bench/bench/bench_placement

# Every target built with warnings as errors, shadowed names and narrowing conversions
# included (CI builds this; nothing runs).
STRICT_BUILD ?= build-strict
strict: deps
	cmake -S . -B $(STRICT_BUILD) -DCMAKE_BUILD_TYPE=Release -DQUILTORA_STRICT=ON $(CMAKE_FLAGS)
	cmake --build $(STRICT_BUILD) -j $(JOBS)

# The threaded parts (the composer, the import, the worker pool) under ThreadSanitizer.
TSAN_BUILD ?= build-tsan
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILTORA_TSAN=ON -DQUILTORA_DESKTOP=OFF $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_common test_composer test_database
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -R '^(common|composer|database)\.'

# The checks that need no build: the engine includes no front end, and every C++ file is
# laid out by .clang-format.
check: deps
	scripts/check-layers
	scripts/check-format

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer (any report
# fails its test), with every fuzz corpus and regression input replayed (label fuzz-replay).
ASAN_BUILD ?= build-asan
# A mosaic from the bundled samples: the tiles imported into a fresh database, the sample
# target composed with the default settings and a fixed seed.
DEMO = $(BUILD)/demo
demo: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target quiltora-cli
	@mkdir -p $(DEMO)
	@rm -f $(DEMO)/samples.qdb
	$(BUILD)/quiltora-cli import $(DEMO)/samples samples/tiles
	$(BUILD)/quiltora-cli compose $(DEMO)/samples samples/target.jpg --seed 1 --output $(DEMO)/QLTR_target.bmp
	@echo "The mosaic is $(DEMO)/QLTR_target.bmp"

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILTORA_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1 \
	UBSAN_OPTIONS=print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan_suppressions.txt \
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Every fuzz target, built with clang and libFuzzer, runs FUZZ_SECONDS with FUZZ_JOBS
# processes, and stops early after FUZZ_RUNS inputs in all when that is set (FUZZ_SECONDS=0
# leaves it to the count); faults found are kept under $(FUZZ_BUILD)/fuzz/artifacts/.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 180
FUZZ_JOBS ?= 1
FUZZ_RUNS ?=
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUILTORA_FUZZ=ON \
	  -DQUILTORA_TESTS=OFF -DQUILTORA_DESKTOP=OFF -DQUILTORA_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_RUNS)

# Installs into PREFIX (default /usr/local): make install PREFIX=$$HOME/.local
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) build-*
