# Thin wrapper over CMake. `make run` starts the intro, `make test` runs every
# test in a normal and in a sanitizer build; both install what is missing first.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= 2

.PHONY: deps build run run-silent test test-plain test-asan bench picture

deps:
	@sh tools/install_deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# The programs read wideHRF.txt and zaruzeduro.xm from their working directory.
run: build
	cd data && exec ../$(BUILD)/music/vornelle

run-silent: build
	cd data && exec ../$(BUILD)/intro/vornelle-silent

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORNELLE_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test: test-plain test-asan
