# The two commands: `make run` and `make test`. Both install what is missing, then build.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-sanitize fuzz bench gallery package screenshots soak clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-demo $(BUILD)

test: build
	@scripts/run-tests $(BUILD)

# Every test again on a build with AddressSanitizer and UndefinedBehaviorSanitizer (no benchmarks),
# then the network tests of the regular build under valgrind.
test-sanitize: build
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DLUMBRA_SANITIZE=ON -DLUMBRA_BENCHMARKS=OFF >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@scripts/run-tests $(SANITIZE_BUILD)
	@LUMBRA_MEMCHECK=1 scripts/run-tests $(BUILD)

# The fuzz targets under fuzz/ (libFuzzer, clang 14), each run for FUZZ_SECONDS on its seeds.
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DLUMBRA_FUZZ=ON -DLUMBRA_BENCHMARKS=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Two unattended stations against the demo platform for SOAK_MINUTES (default 10): scan bursts,
# network drops, expiring tokens, QZ Tray restarts; every scan printed once on its station.
SOAK_MINUTES ?= 10
soak: build
	@SOAK_MINUTES=$(SOAK_MINUTES) scripts/soak $(BUILD)

bench: build
	@scripts/run-benchmarks $(BUILD)

gallery: build
	@scripts/make-gallery $(BUILD)

package: build
	@cd $(BUILD) && cpack -G DEB

# Every screen and state, offscreen, in English and German: $(BUILD)/screenshots/<name>-<language>.png
screenshots: build
	@$(BUILD)/tools/screenshots/lumbra-screenshots $(BUILD)/screenshots

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
