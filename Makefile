# Orvid's Media Player: `make run` builds and starts it; `make test` builds
# and runs the whole test suite.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all setup setup-test configure build run test bench fuzz sanitize tsan format tidy install uninstall package clean

all: build

# The packages that building and running need (scripts/deps.txt), and with
# the test tools too (scripts/deps-test.txt).
setup:
	@scripts/setup.sh

setup-test:
	@scripts/setup.sh --test

# The tests are built unless only the program is asked for (`make run`);
# the benchmarks only by `make bench`. WERROR=ON makes every warning an
# error, as CI builds (.ci/run).
TESTS ?= ON
BENCH ?= OFF
WERROR ?= OFF
configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DBUILD_TESTING=$(TESTS) -DOMP_BUILD_BENCH=$(BENCH) -DOMP_WERROR=$(WERROR) $(CMAKE_EXTRA)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program and what it runs from its folder: the skins, the companion
# viewer and the example plugins; no test, no benchmark.
run: TESTS = OFF
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target omp_program_folder
	$(abspath $(BUILD))/orvids-media-player

test: setup-test
	@$(MAKE) --no-print-directory build TESTS=ON
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

# A Debian package of the install tree under /usr, in $(BUILD)/package/.
package: setup
	@$(MAKE) --no-print-directory build PREFIX=/usr TESTS=OFF
	@cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/package/*.deb

bench:
	@scripts/setup.sh --bench
	@$(MAKE) --no-print-directory build TESTS=ON BENCH=ON
	@bench/run.sh $(BUILD)

# Leaks are not checked: Qt, fontconfig and libmpv keep process-long
# allocations that LeakSanitizer would report.
sanitize:
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    $(MAKE) test BUILD=build-asan BUILD_TYPE=Debug CMAKE_EXTRA=-DOMP_SANITIZE=ON

# The suites labelled "threads" (the sound engine's stream, the devices, the
# sound server, the open's waits) under ThreadSanitizer in build-tsan/; only
# they are built. Any report fails the suite; tests/tsan.supp holds the
# suppressions of what the libraries hand between threads unseen.
tsan: setup-test
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DOMP_WERROR=$(WERROR) -DOMP_SANITIZE=thread
	@cmake --build build-tsan -j $(JOBS) --target omp_thread_tests
	ctest --test-dir build-tsan -L threads --output-on-failure -j $(JOBS) --timeout 300

# The libFuzzer targets (BMP reader, settings file, MIDI reader, the sound
# font's cut, tag reader, the ASF and Matroska picture readers, CUE sheet and TOC file of a disc image, the
# hand-over request), each run for
# FUZZ_SECONDS over a copy of its corpus (with its dictionary, where it
# has one). Findings are written to build-fuzz/findings/.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= bmp regfile smf sf2 cue toc handover tags pictures
fuzz: setup-test
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMP_FUZZ=ON -DOMP_WERROR=OFF
	@cmake --build build-fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@mkdir -p build-fuzz/findings
	@for t in $(FUZZ_TARGETS); do \
	    mkdir -p build-fuzz/corpus-$$t && cp -n tests/fuzz/$${t}_corpus/* build-fuzz/corpus-$$t/ 2>/dev/null; \
	    dict=; [ -f tests/fuzz/$$t.dict ] && dict=-dict=tests/fuzz/$$t.dict; \
	    echo "fuzz_$$t: $(FUZZ_SECONDS) s"; \
	    build-fuzz/tests/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 $$dict \
	        -artifact_prefix=$(CURDIR)/build-fuzz/findings/$$t- build-fuzz/corpus-$$t 2>build-fuzz/fuzz_$$t.log \
	        || { tail -n 40 build-fuzz/fuzz_$$t.log; exit 1; }; \
	    tail -n 1 build-fuzz/fuzz_$$t.log; \
	done

format:
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

# clang-tidy with the checks of .clang-tidy over the program's own sources
# (not the tests or benchmarks), in a configured build; any finding fails.
tidy: configure
	@scripts/tidy.sh $(BUILD) $(JOBS)

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# Removes what the last `make install` put in place (its manifest), and the
# player's own folders; give the same DESTDIR as to the install.
uninstall:
	@if [ -f $(BUILD)/omp_uninstall.cmake ]; then DESTDIR=$(DESTDIR) cmake -P $(BUILD)/omp_uninstall.cmake; \
	else echo "Nothing to uninstall: $(BUILD) was never configured"; fi

clean:
	rm -rf $(BUILD)
