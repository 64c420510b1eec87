# make run: install what building and running need, build the program alone, start PEMLA.
# make test: install what the tests need too, build everything, run every test.
# make asan-test: the same under AddressSanitizer and UndefinedBehaviorSanitizer, in its own folder.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_CONFIGURE = cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

ASAN_DIR ?= build-asan
# The sanitizers halt at the first finding; leaks of the system's own libraries are listed in
# tests/sanitizer/lsan.supp. The fuzz run is left out: it is a sanitizer build of its own.
ASAN_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0

.PHONY: all deps test-deps configure build build-all run test asan-test clean

all: build

deps:
	@bash scripts/install-deps.sh

test-deps:
	@bash scripts/install-deps.sh --test

$(BUILD_DIR)/build.ninja: CMakeLists.txt
	$(CMAKE_CONFIGURE)

configure: deps $(BUILD_DIR)/build.ninja

# The program alone: no test, benchmark or fuzz target.
build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target pemla

run: build
	$(BUILD_DIR)/pemla $(ARGS)

# Configured again so that a folder first set up by make run finds the test packages.
build-all: test-deps
	$(CMAKE_CONFIGURE) -DPEMLA_TESTS_REQUIRED=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build-all
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

asan-test: test-deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEMLA_TESTS_REQUIRED=ON -DPEMLA_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && $(ASAN_ENV) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 900 -E '^fuzz_'

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
