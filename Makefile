# make test   install what is missing, build, run every test
# make run    start the demo site and the application (arrives with the application)
# make bench  build and run the benchmarks
# make test-asan / make test-tsan   the tests under sanitizers

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
CTEST_FLAGS ?= --output-on-failure -j $(JOBS) --timeout 300

.PHONY: deps configure build test bench test-asan test-tsan clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G "$(CMAKE_GENERATOR)" $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest $(CTEST_FLAGS)

bench: deps
	@cmake -S . -B $(BUILD)-bench -G "$(CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DQUINDARA_BENCH=ON >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@for b in $(BUILD)-bench/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

# fontconfig's process-long caches are not reported as leaks; everything else is.
test-asan:
	@LSAN_OPTIONS="suppressions=$(CURDIR)/scripts/lsan-suppressions.txt $(LSAN_OPTIONS)" \
	  $(MAKE) test BUILD=$(BUILD)-asan CMAKE_ARGS="-DQUINDARA_ASAN=ON"

# Races inside uninstrumented system libraries (fontconfig, Pango, GLib, D-Bus,
# the HTTP server library) are suppressed; everything of ours is checked.
test-tsan:
	@TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan-suppressions.txt $(TSAN_OPTIONS)" \
	  $(MAKE) test BUILD=$(BUILD)-tsan CMAKE_ARGS="-DQUINDARA_TSAN=ON"

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-tsan
