# Thin wrapper over CMake. `make run` starts the intro, `make test` runs every
# test in a normal and in a sanitizer build; both install what is missing first.
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_SECONDS ?= 600
JOBS ?= 2

.PHONY: deps configure build run run-silent test test-plain test-asan bench fuzz

deps:
	@sh tools/install_deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVORNELLE_SANITIZE=OFF -DVORNELLE_MUSIC=ON -DVORNELLE_TESTS=ON

# The two programs only; the tests and fuzzers are built by the test targets.
build: configure
	cmake --build $(BUILD) -j $(JOBS) --target vornelle vornelle-silent

# The programs read wideHRF.txt and zaruzeduro.xm from their working directory.
run: build
	cd data && exec ../$(BUILD)/music/vornelle

run-silent: build
	cd data && exec ../$(BUILD)/intro/vornelle-silent

test-plain: configure
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORNELLE_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test: test-plain test-asan

# In-process benchmarks of the frame and its parts, then the whole-process
# frame cost of vornelle-silent against the bound program.
bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVORNELLE_BENCH=ON -DVORNELLE_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target vornelle-silent bench_frame bound frame_sink
	$(BENCH_BUILD)/bench/bench_frame
	bench/frame_rate.sh $(BENCH_BUILD)

# A long fuzzing run of FUZZ_SECONDS per fuzzer; new inputs and crashes go to
# build-fuzz/findings/.
fuzz: deps
	sh tests/fuzz/run_fuzzers.sh --time $(FUZZ_SECONDS)

# Renders data/zaruzeduro.xm at 4 and at 64 voices through libmikmod's disk
# writer and prints how it measures: length, 4 against 64 voices, loudness,
# crest factor, clipping, percussive share and the break.
.PHONY: module-report
module-report: configure
	cmake --build $(BUILD) -j $(JOBS) --target render_module
	/usr/bin/python3 tools/module_report.py $(BUILD)/tools/render_module data/zaruzeduro.xm
