# The two commands of the README: `make demo` and `make test`.
PRESET ?= release
BUILD_DIR := build/$(PRESET)
BIN := $(BUILD_DIR)/apps/keldora_commerce/keldora-commerce

.PHONY: all deps configure build demo test bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

demo: build
	@$(BIN) demo

test: build
	@ctest --preset $(PRESET) -j2

bench: build
	@bench/startup $(BIN)

clean:
	rm -rf build
