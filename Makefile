# make run: install what building and running need, build the program alone, start PEMLA.
# make test: install what the tests need too, build everything, run every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_CONFIGURE = cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps test-deps configure build build-all run test clean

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

clean:
	rm -rf $(BUILD_DIR)
