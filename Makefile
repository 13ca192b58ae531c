# SPDX-License-Identifier: MIT
# Thin wrapper over CMake. A bare `make` builds the two programs with what is
# installed; `make run` installs what building and running need first, builds
# and starts the intro; `make test` installs the test tools as well and runs
# every test in a normal and in a sanitizer build. A bare `make` (and `make
# build`, `make install`, `make dist`) never calls apt-get; `make deps` and
# the targets that set up a fresh machine or need more tools (run,
# run-silent, test, cross-test, deb, bench, fuzz, module-report) install what
# is missing first.
BUILD ?= build
DEB_BUILD ?= build-deb
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
CROSS_BUILD ?= build-cross
CROSS_ARCHES ?= i386 s390x
FUZZ_SECONDS ?= 600
JOBS ?= 2
PREFIX ?= /usr/local

# What the programs need of the main build; tests are added by the test
# targets, and a build made by them serves `make run` as it is.
PROGRAM_OPTIONS = -DCMAKE_BUILD_TYPE=Release -DVORNELLE_SANITIZE=OFF -DVORNELLE_MUSIC=ON

.PHONY: deps test-deps deb-deps cross-deps configure build run run-silent test test-plain test-asan \
        tests-built-plain tests-built-asan cross-test bench \
        fuzz install uninstall dist deb
.DEFAULT_GOAL := build
# Prerequisites in the order written: the packages before the build.
.NOTPARALLEL:

deps:
	@sh tools/build/install_deps.sh run

test-deps:
	@sh tools/build/install_deps.sh test

deb-deps:
	@sh tools/build/install_deps.sh deb

cross-deps:
	@sh tools/build/install_deps.sh cross

configure:
	@sh tools/build/cmake_quietly.sh configure $(BUILD) $(PROGRAM_OPTIONS) -- -DVORNELLE_TESTS=OFF

# The two programs only; the tests and fuzzers are built by the test targets.
build: configure
	@sh tools/build/cmake_quietly.sh build $(BUILD) $(JOBS) vornelle vornelle-silent

# The programs read wideHRF.txt and zaruzeduro.xm from their working directory.
# Ctrl-C ends the program; the shell then ends normally, so that make has no
# failed command to report. It ends 0.2 s after the interrupt: make's own
# interrupt handler waits for the shell, and a shell gone before that handler
# ran leaves make reporting "wait: No child processes" (GNU make 4.3 reaps the
# child a second time).
ENDS_ON_INTERRUPT = trap 'sleep 0.2; exit 0' INT
run: deps build
	@$(ENDS_ON_INTERRUPT); cd data && $(abspath $(BUILD))/music/vornelle

run-silent: deps build
	@$(ENDS_ON_INTERRUPT); cd data && $(abspath $(BUILD))/intro/vornelle-silent

# Every test: the module tools and the fuzzers are built for theirs.
ALL_TESTS = -DVORNELLE_TESTS=ON -DVORNELLE_TOOLS=ON -DVORNELLE_LEAN_TESTS=OFF

# The tests run in two rounds (tools/build/run_tests.sh): first those that
# keep the processors busy, JOBS at a time, then those labelled realtime,
# which mostly sleep while the programs play in real time, REALTIME_JOBS at a
# time; `make test` runs both builds' tests as one suite in SUITE.
REALTIME_JOBS ?= 10
SUITE ?= build-suite
RUN_TESTS = sh tools/build/run_tests.sh $(SUITE) $(JOBS) $(REALTIME_JOBS)

tests-built-plain:
	@sh tools/build/cmake_quietly.sh configure $(BUILD) $(PROGRAM_OPTIONS) $(ALL_TESTS)
	cmake --build $(BUILD) -j $(JOBS)

tests-built-asan:
	@sh tools/build/cmake_quietly.sh configure $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORNELLE_SANITIZE=ON $(ALL_TESTS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-plain: test-deps tests-built-plain
	$(RUN_TESTS) $(BUILD)

test-asan: test-deps tests-built-asan
	$(RUN_TESTS) $(ASAN_BUILD)

test: test-deps tests-built-plain tests-built-asan
	$(RUN_TESTS) $(BUILD) $(ASAN_BUILD)

# The tests labelled unit, built for a 32-bit (i386) and a big-endian (s390x)
# machine with Debian's cross compilers and run under qemu-user, where the
# frames of vornelle-silent are compared byte for byte with those of the one
# built for this machine, in $(CROSS_BUILD)/native.
CROSS_OPTIONS = -DCMAKE_BUILD_TYPE=Release -DVORNELLE_SANITIZE=OFF -DVORNELLE_MUSIC=OFF -DVORNELLE_TOOLS=OFF \
                -DVORNELLE_TESTS=ON -DVORNELLE_LEAN_TESTS=ON
CROSS_NATIVE_SILENT = $(abspath $(CROSS_BUILD)/native/intro/vornelle-silent)
cross-test: cross-deps
	@sh tools/build/cmake_quietly.sh configure $(CROSS_BUILD)/native -DCMAKE_BUILD_TYPE=Release \
	    -DVORNELLE_SANITIZE=OFF -DVORNELLE_MUSIC=OFF -DVORNELLE_TESTS=OFF
	@sh tools/build/cmake_quietly.sh build $(CROSS_BUILD)/native $(JOBS) vornelle-silent
	@set -e; for arch in $(CROSS_ARCHES); do \
	    sh tools/build/cmake_quietly.sh configure $(CROSS_BUILD)/$$arch $(CROSS_OPTIONS) \
	        -DCMAKE_TOOLCHAIN_FILE=$(abspath tools/build/cross-$$arch.cmake) \
	        -DVORNELLE_NATIVE_SILENT=$(CROSS_NATIVE_SILENT); \
	    cmake --build $(CROSS_BUILD)/$$arch -j $(JOBS); \
	    ctest --test-dir $(CROSS_BUILD)/$$arch --output-on-failure -j $(JOBS); \
	done

# Both programs under PREFIX/libexec/vornelle, the logo and the module under
# PREFIX/share/vornelle, and the launchers vornelle and vornelle-silent in
# PREFIX/bin; DESTDIR stages the whole tree elsewhere. The list of what was
# installed, build/install_manifest.txt, is what `make uninstall` removes.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P tools/build/uninstall.cmake

# Our Release build and a build configured as a Debian packager configures
# it, measured side by side: the frame and its parts in process, then the
# whole-process frame cost of vornelle-silent against the bound program.
bench: test-deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVORNELLE_BENCH=ON -DVORNELLE_TESTS=OFF
	sh bench/configure_package_build.sh $(BENCH_BUILD)-package
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target vornelle-silent bench_frame bound frame_sink
	cmake --build $(BENCH_BUILD)-package -j $(JOBS) --target vornelle-silent bench_frame
	bench/in_process.sh $(BENCH_BUILD) $(BENCH_BUILD)-package
	bench/frame_rate.sh $(BENCH_BUILD) $(BENCH_BUILD)-package

# A long fuzzing run of FUZZ_SECONDS per fuzzer; new inputs and crashes go to
# build-fuzz/findings/.
fuzz: test-deps
	sh tests/fuzz/run_fuzzers.sh --time $(FUZZ_SECONDS)

# Renders data/zaruzeduro.xm at 4 and at 64 voices, and each channel alone,
# through libmikmod's disk writer and prints how it measures: length, 4
# against 64 voices, loudness, peak, crest factor, clipping, energy by band
# (the two channels' power, as two speakers play it), percussive share, low
# punch, the kick over the bass, the lead (its share, strongest partial and
# recurring bars), note-ons and the break.
.PHONY: module-report
module-report: test-deps
	@sh tools/build/cmake_quietly.sh configure $(BUILD) $(PROGRAM_OPTIONS) -DVORNELLE_TOOLS=ON -- -DVORNELLE_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target render_module
	/usr/bin/python3 tools/song/module_report.py $(BUILD)/tools/render_module data/zaruzeduro.xm

# The table of docs/music.md: zaruzeduro beside six modules of Debian's game
# packages, fetched with apt-get download into a scratch folder that is
# removed afterwards, each rendered at its own channel count and measured by
# the module report's rules (needs a reachable Debian mirror; about 10 min).
.PHONY: module-anchors
module-anchors: test-deps
	@sh tools/build/cmake_quietly.sh configure $(BUILD) $(PROGRAM_OPTIONS) -DVORNELLE_TOOLS=ON -- -DVORNELLE_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target render_module
	/usr/bin/python3 tools/song/anchor_modules.py $(BUILD)/tools/render_module data/zaruzeduro.xm

# The upstream tarball vornelle-VERSION.tar.gz, here, from the committed tree.
dist:
	@sh packaging/make_dist.sh

# The Debian package of the games layout (launchers in /usr/games), built
# with CPack and Debian's build flags in $(DEB_BUILD)/.
deb: deb-deps
	@sh packaging/make_deb.sh $(DEB_BUILD) $(JOBS)
