# The two commands: `make run` and `make test`. Both install what is missing, then build.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench gallery screenshots clean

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

bench: build
	@scripts/run-benchmarks $(BUILD)

gallery: build
	@scripts/make-gallery $(BUILD)

# Every screen and state, offscreen, in English and German: $(BUILD)/screenshots/<name>-<language>.png
screenshots: build
	@$(BUILD)/tools/screenshots/lumbra-screenshots $(BUILD)/screenshots

clean:
	rm -rf $(BUILD)
