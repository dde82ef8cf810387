# make test   install what is missing, build, run every test
# make run    build, start the demo site and the application against it
# make bench  build and run the benchmarks
# make test-asan / make test-tsan   the tests under sanitizers
# make fuzz   build the fuzz targets with clang and run each for FUZZ_SECONDS

BUILD ?= build
# Compile paths relative to the checkout so that other checkouts share the compiler cache.
export CCACHE_BASEDIR ?= $(CURDIR)
# Leave the build folder out of the hash, so that worktrees and CI hit the same entries.
export CCACHE_NOHASHDIR ?= 1
JOBS ?= $(shell nproc)
CMAKE_GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
CTEST_FLAGS ?= --output-on-failure -j $(JOBS) --timeout 300
FUZZ_SECONDS ?= 20

.PHONY: deps configure build test run bench test-asan test-tsan fuzz clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G "$(CMAKE_GENERATOR)" $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest $(CTEST_FLAGS)

# The demo site's data and the application's home are kept between runs
# (scripts/run-app says where); stopping the application stops the site.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quindara quindara-demo-site
	@scripts/run-app $(BUILD)

bench: deps
	@cmake -S . -B $(BUILD)-bench -G "$(CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DQUINDARA_BENCH=ON >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@for b in $(BUILD)-bench/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

# fontconfig's process-long caches and the browser engine's JavaScript heap are
# not reported as leaks; everything else is.
test-asan:
	@LSAN_OPTIONS="suppressions=$(CURDIR)/scripts/lsan-suppressions.txt $(LSAN_OPTIONS)" \
	  $(MAKE) test BUILD=$(BUILD)-asan CMAKE_ARGS="-DQUINDARA_ASAN=ON"

# Races inside uninstrumented system libraries (fontconfig, Pango, GLib, D-Bus,
# the HTTP server library, the browser engine) are suppressed; everything of
# ours is checked.
test-tsan:
	@TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan-suppressions.txt $(TSAN_OPTIONS)" \
	  $(MAKE) test BUILD=$(BUILD)-tsan CMAKE_ARGS="-DQUINDARA_TSAN=ON"

# Each target runs over a copy of its committed corpus (fuzz/corpus/<name>),
# kept in the build folder so the inputs it finds stay there for the next run;
# a failing input is written to $(BUILD)-fuzz/findings/.
fuzz:
	@scripts/install-deps --fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G "$(CMAKE_GENERATOR)" -DQUINDARA_FUZZ=ON >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target quindara_fuzzers
	@mkdir -p $(BUILD)-fuzz/findings
	@for f in $(BUILD)-fuzz/fuzz/*_fuzz; do \
	  name=$$(basename $$f _fuzz); corpus=$(BUILD)-fuzz/corpus/$$name; \
	  mkdir -p $$corpus; cp -n fuzz/corpus/$$name/* $$corpus/ 2>/dev/null; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  LSAN_OPTIONS="suppressions=$(CURDIR)/scripts/lsan-suppressions.txt $(LSAN_OPTIONS)" \
	  UBSAN_OPTIONS="print_stacktrace=1 $(UBSAN_OPTIONS)" \
	    $$f -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	        -artifact_prefix=$(BUILD)-fuzz/findings/$$name- $$corpus || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-tsan $(BUILD)-fuzz
