# The project's commands. `make run` and `make test` are all a fresh machine needs.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all bootstrap build run test test-asan bench fuzz package format clean

all: build

bootstrap:
	@scripts/bootstrap

$(BUILD_DIR)/build.ninja:
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: bootstrap $(BUILD_DIR)/build.ninja
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run $(BUILD_DIR)

# The C++ suites once more under ASan/UBSan, then every suite of the normal build
# (C++, interface, end to end).
test: build
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTREL_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)
	@cd $(BUILD_DIR) && ctest --output-on-failure

bench: build
	@scripts/bench $(BUILD_DIR)

# The fuzz targets of the suites, run far longer than the bounded pass in `make test`.
FUZZ_RUNS ?= 200000
fuzz: build
	@cd $(BUILD_DIR) && for t in kestrel_core_test kestrel_host_common_test kestrel_devserver_test; do \
	  KESTREL_FUZZ_RUNS=$(FUZZ_RUNS) ./bin/$$t --gtest_filter='*Fuzz*' || exit 1; done
	@cd ui && FUZZ_RUNS=$(FUZZ_RUNS) npx vitest run src/shell/links.fuzz.test.ts

# The .deb for students, from its own release build: no automation, and the API
# address of PACKAGE_API_URL (the dev server's when unset); the same commit gives
# the same bytes in any folder.
PACKAGE_DIR ?= build-package
PACKAGE_API_URL ?= http://127.0.0.1:8787/api
package: bootstrap
	@JOBS=$(JOBS) packaging/build-package.sh $(PACKAGE_DIR) $(PACKAGE_API_URL) $(CMAKE_FLAGS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_DIR) $(PACKAGE_DIR)
