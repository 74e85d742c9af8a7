# The two commands of the README: `make demo` and `make test`.
PRESET ?= release
BUILD_DIR := build/$(PRESET)
BIN := $(BUILD_DIR)/apps/keldora_commerce/keldora-commerce

.PHONY: all deps configure build demo test test-asan test-tsan windows test-windows fuzz lint bench clean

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

# The whole suite under AddressSanitizer + UndefinedBehaviorSanitizer, and under ThreadSanitizer.
test-asan: deps
	@$(MAKE) --no-print-directory test PRESET=asan

test-tsan: deps
	@$(MAKE) --no-print-directory test PRESET=tsan

# The Windows console executable, cross-built with MinGW-w64; its tests run under Wine. The static OpenSSL
# and ICU come from Debian's source packages through scripts/build-windows-deps (cached outside the clone).
windows: deps
	@deps="$$(scripts/build-windows-deps)" && KELDORA_WINDOWS_DEPS="$$deps" cmake --preset windows >/dev/null
	@mkdir -p build/windows
	@[ -d build/windows/wineprefix ] || WINEPREFIX=$(CURDIR)/build/windows/wineprefix \
	  cmake/windows/wine-run wineboot --init >/dev/null 2>&1
	@cmake --build --preset windows

# A persistent wineserver for the run: otherwise it exits between two test programs and the next one
# can race its shutdown.
test-windows: windows
	@WINEPREFIX=$(CURDIR)/build/windows/wineprefix /usr/lib/wine/wineserver64 -p30
	@ctest --preset windows -j2

# Each libFuzzer target for FUZZ_SECONDS (default 60) from its seed corpus; findings land in build/fuzz/findings.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := command_line search announcement version numbers signature
fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@mkdir -p build/fuzz/findings
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus/$$t && cp -n fuzz/corpus/$$t/* build/fuzz/corpus/$$t/ 2>/dev/null; \
	  echo "fuzz_$$t: $(FUZZ_SECONDS) s"; \
	  build/fuzz/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/findings/$$t- build/fuzz/corpus/$$t 2>build/fuzz/fuzz_$$t.log \
	    || { tail -40 build/fuzz/fuzz_$$t.log; exit 1; }; \
	  grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec' build/fuzz/fuzz_$$t.log; \
	done

# clang-tidy over every source of the libraries and the program, and clang-format in check mode.
LINT_SOURCES := $(wildcard platform/src/*.cpp web_zandor_engine/src/*/*.cpp self_update/src/*.cpp apps/keldora_commerce/src/*.cpp apps/keldora_commerce/tools/*.cpp apps/keldora_update/src/*.cpp)
FORMAT_SOURCES := $(shell git ls-files '*.cpp' '*.hpp')
lint: configure
	@clang-tidy -p $(BUILD_DIR) --quiet --extra-arg=-Wno-unknown-warning-option $(LINT_SOURCES)
	@clang-format --dry-run --Werror $(FORMAT_SOURCES)

bench: build
	@bench/startup $(BIN)

clean:
	rm -rf build
