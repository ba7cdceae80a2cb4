# The two commands: `make run` and `make test`. Both install what is missing, then build.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-sanitize bench gallery clean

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

bench: build
	@scripts/run-benchmarks $(BUILD)

gallery: build
	@scripts/make-gallery $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
