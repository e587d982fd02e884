# The two set-up commands: `make demo` and `make test`. Both install what is missing first.
# Both platforms build: Linux in $(BUILD_DIR), Windows (cross-built with MinGW-w64) in
# $(WINDOWS_BUILD_DIR). `make test` tests both, the Windows build under Wine, and runs the
# sanitizer suites from builds of their own ($(ASAN_BUILD_DIR), $(TSAN_BUILD_DIR)); `make
# test-linux` is the Linux half alone, sanitizers included.
BUILD_DIR ?= build
WINDOWS_BUILD_DIR ?= build-windows
ASAN_BUILD_DIR ?= build-asan
TSAN_BUILD_DIR ?= build-tsan
JOBS ?= $(shell nproc)

.PHONY: all deps configure build configure-windows windows sanitizers test test-linux \
        test-sanitizers dist demo bench clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The Windows tests compare their renders with the Linux build's, so it comes first.
configure-windows: deps
	cmake -S . -B $(WINDOWS_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	    -DBRUMVEX_LINUX_BUILD_DIR=$(abspath $(BUILD_DIR))

windows: build configure-windows
	cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS)

# The whole tree configured with -fsanitize=address,undefined or =thread (BRUMVEX_SANITIZE), and
# only what the sanitizer tests need built (the target brumvex_sanitizer_tests).
sanitizers: deps
	cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBRUMVEX_SANITIZE=address
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS) --target brumvex_sanitizer_tests
	cmake -S . -B $(TSAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBRUMVEX_SANITIZE=thread
	cmake --build $(TSAN_BUILD_DIR) -j $(JOBS) --target brumvex_sanitizer_tests

test: test-linux windows
	ctest --test-dir $(WINDOWS_BUILD_DIR) --output-on-failure -j $(JOBS)

test-linux: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-sanitizers

test-sanitizers: sanitizers
	ctest --test-dir $(ASAN_BUILD_DIR) --output-on-failure -j $(JOBS)
	ctest --test-dir $(TSAN_BUILD_DIR) --output-on-failure -j $(JOBS)

# Every deliverable of both platforms, in dist/linux-x86_64 and dist/windows-x86_64.
dist: build windows

demo: build
	@tools/demo.sh $(BUILD_DIR)

bench: build
	@tools/install-deps.sh --bench
	@tools/bench.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(WINDOWS_BUILD_DIR) $(ASAN_BUILD_DIR) $(TSAN_BUILD_DIR) dist
