# The two everyday commands: `make run` and `make test`. Both install what is
# missing (scripts/bootstrap), configure and build first.
PRESET ?= default
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

.PHONY: all bootstrap configure build run test bench asan fuzz package format tidy clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@exec $(BUILD_DIR)/Corvane/tovrin $(ARGS)

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || exit 1; fi; done
	@dbus-run-session -- xvfb-run -a /usr/bin/python3 bench/idle_bench.py $(BUILD_DIR)/Corvane/tovrin
	@dbus-run-session -- xvfb-run -a /usr/bin/python3 bench/flood_bench.py $(BUILD_DIR)/Corvane/tovrin

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	@$(MAKE) --no-print-directory test PRESET=asan

# Each fuzz harness (tests/fuzz) for FUZZ_SECONDS, built with clang and
# libFuzzer under the sanitizers; FUZZ=ledger runs one.
FUZZ_SECONDS ?= 60
FUZZ ?=
fuzz:
	@scripts/bootstrap fuzz
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@tests/fuzz/run_fuzzers.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ)

# A Debian package of the whole program, in the build folder.
package: build
	@cpack --config $(BUILD_DIR)/CPackConfig.cmake -B $(BUILD_DIR)

# Lays out every C++ file as .clang-format says.
format:
	@scripts/bootstrap style
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The checks .clang-tidy names, over the program's own sources; any finding
# fails.
tidy: build
	@scripts/bootstrap style
	@scripts/tidy $(BUILD_DIR)

clean:
	rm -rf build
