# Front door: `make` builds the program, `make run` runs the example board, `make test` builds
# and passes every test. `make`, `make run` and `make install` install and build what the program
# needs and nothing more; the test tools and the test programs come with `make test`. Each first
# makes sure of its tools and libraries (scripts/ensure-deps.sh; QX_SKIP_DEPS=1 skips that).
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
BUILD := build
# The program alone, without the test programs: what run, install and bench build.
PROGRAM_BUILD := build-program
ASAN_BUILD := build-asan
TSAN_BUILD := build-tsan
FUZZ_BUILD := build-fuzz
# Seconds each fuzz target runs: `make fuzz FUZZ_SECONDS=600` for a long run.
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 20
# The test builds: a warning fails them. The program's build (make, run, install, package, bench)
# is the Release build a user or a packager gets, its warnings shown and not fatal.
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_WERROR=ON -DBUILD_TESTING=ON
PROGRAM_FLAGS := -DCMAKE_BUILD_TYPE=Release -DQX_WERROR=OFF -DBUILD_TESTING=OFF -DQX_BENCH=OFF
# The make that CMake's build runs prints no "Entering/Leaving directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: all deps-program deps-test deps-fuzz deps-bench deps-pictures deps-package program build \
        run test test-plain test-asan test-tsan test-tsan-run install uninstall package dist bench fuzz \
        fuzz-build fuzz-smoke pictures clean \
        deps-cross test-cross deps-windows test-windows

all: program

# The tools and libraries of each set (scripts/ensure-deps.sh names them).
deps-program deps-test deps-fuzz deps-bench deps-pictures deps-package deps-cross deps-windows: deps-%:
	@bash scripts/ensure-deps.sh $*

program: deps-program
	@cmake -S . -B $(PROGRAM_BUILD) $(PROGRAM_FLAGS) >/dev/null
	@cmake --build $(PROGRAM_BUILD) -j $(JOBS) --target qxvorn

# The program and every test program.
build: deps-test
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# On a terminal --show clears the screen first (the bulletin's @CLS@): the lines after it say
# what was shown.
run: program
	@cd examples/board && ../../$(PROGRAM_BUILD)/qxvorn; status=$$?; \
	  if [ $$status -eq 0 ]; then ../../$(PROGRAM_BUILD)/qxvorn --show ranked.bbs; \
	    echo "Above: examples/board/ranked.bbs as the board's callers see it (qxvorn --show)."; fi; \
	  echo "qxvorn exited with status $$status"; \
	  exit $$status

test: deps-test test-plain test-asan test-tsan fuzz-smoke test-cross test-windows

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The sanitized build is gcc's whatever CXX says: under clang's AddressSanitizer the libfaketime
# of Debian 12 deadlocks in its start-up in the programs the end-to-end scripts preload it into.
SANITIZE_CXX ?= g++
test-asan: deps-test
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DQX_SANITIZE=ON \
	  -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The analysis tests under ThreadSanitizer: the log read in byte ranges by worker threads. Left
# out are the two longest comparisons with the plain reading, which look at the scan's bytes on
# thousands of logs (two minutes and more here) and add no thread the other range tests lack;
# the plain and the sanitized runs take them.
TSAN_SKIPPED := ScanLogAgainstPlainReading.NumbersThatRunOnPast999AndPast32767Areas:$\
  ScanLogAgainstPlainReading.EveryByteAtEveryChunkOffset
# ThreadSanitizer has no runtime on every processor: Debian has none for 32-bit ARM (armhf, a
# 32-bit Raspberry Pi). Where a program built with -fsanitize=thread does not link, as the fuzz
# targets' runtime is probed, the step is left out and says so.
test-tsan: deps-test
	@if bash scripts/links.sh -fsanitize=thread; then $(MAKE) test-tsan-run; else \
	  echo "test-tsan: left out: the compiler cannot link -fsanitize=thread on $$(uname -m)" \
	    "(no ThreadSanitizer runtime)"; fi

test-tsan-run:
	@cmake -S . -B $(TSAN_BUILD) $(CMAKE_FLAGS) -DQX_THREAD_SANITIZE=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target analysis_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ./analysis_tests --gtest_brief=1 \
	  --gtest_filter=-$(TSAN_SKIPPED)

# The program and its unit tests for aarch64 and armhf (a Raspberry Pi's 64- and 32-bit systems),
# built with Debian's cross compilers against the multiarch libraries, Release at the native
# build's -O2: the unit tests, the example board's golden bulletins and the end-to-end scripts
# that need only the binary run under qemu-user (cmake/*.cmake, cmake/emulated_e2e.cmake). The
# log generator is built too: armhf has no 128-bit integer, and it compiles the fallback.
CROSS_TARGETS := aarch64-linux-gnu arm-linux-gnueabihf
CROSS_FLAGS := -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DQX_WERROR=ON \
  -DBUILD_TESTING=ON -DQX_BENCH=ON
# Left out under the emulator, to keep make test's time: the two longest comparisons of the scan
# with the plain reading (the vector sides meet the plain one in the LeanWindows and LineWindows
# tests, which run), and the layer checks, which read the sources and not the program.
CROSS_SKIPPED := ScanLogAgainstPlainReading\.(NumbersThatRunOnPast999AndPast32767Areas|EveryByteAtEveryChunkOffset)|^layering
CROSS_PROGRAMS := qxvorn text_tests console_tests analysis_tests report_tests platforms_tests run_tests \
  qx_make_log
ifeq ($(shell uname -m),x86_64)
test-cross: deps-cross
	@set -e; for target in $(CROSS_TARGETS); do \
	  echo "--- $$target under qemu-user ---"; \
	  cmake -S . -B build-cross-$$target -DCMAKE_TOOLCHAIN_FILE=cmake/$$target.cmake \
	    $(CROSS_FLAGS) >/dev/null; \
	  cmake --build build-cross-$$target -j $(JOBS) --target $(CROSS_PROGRAMS); \
	  (cd build-cross-$$target && ctest --output-on-failure -j $(JOBS) -E '$(CROSS_SKIPPED)'); \
	done
else
# On the Pi itself the native build is the one tested.
test-cross:
	@echo "test-cross: cross builds are made on x86-64 hosts"
endif

# The Windows build, with Debian's mingw-w64 (cmake/x86_64-w64-mingw32.cmake), and its unit tests
# under wine, each test program in parts side by side, in a wine prefix of the build folder's own
# (cmake/windows_tests.cmake). What is built for Windows so far, and what waits for a Windows
# side, is in cmake/windows_pending.cmake.
WINDOWS_BUILD := build-windows
WINDOWS_FLAGS := -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DQX_WERROR=ON -DBUILD_TESTING=ON
ifeq ($(shell uname -m),x86_64)
test-windows: deps-windows
	@cmake -S . -B $(WINDOWS_BUILD) $(WINDOWS_FLAGS) >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS)
else
test-windows:
	@echo "test-windows: the Windows build is made and run on x86-64 hosts"
endif

# Every fuzz target (clang, libFuzzer, ASan and UBSan), each run from its seeds and the corpus
# earlier runs kept in $(FUZZ_BUILD)/corpora, which it leaves merged and minimized.
fuzz-build: deps-fuzz
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DQX_FUZZ=ON -DBUILD_TESTING=OFF \
	  -DQX_WERROR=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) --target fuzz_targets -j $(JOBS)

fuzz: fuzz-build
	@bash fuzz/run_targets.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

fuzz-smoke: fuzz-build
	@bash fuzz/run_targets.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS) $(JOBS)

# Under PREFIX, and DESTDIR when given: `make install DESTDIR=/tmp/stage PREFIX=/usr`. Uninstall
# removes the files the last install wrote and the folders it made, where it put them.
install: program
	cmake --install $(PROGRAM_BUILD) --prefix $(PREFIX) --strip

uninstall:
	cmake -DQX_RECORD=$(PROGRAM_BUILD)/install_record.txt -P cmake/uninstall.cmake

# A .deb and a binary .tar.gz of the program's build, in $(PROGRAM_BUILD)/, built with Debian's
# hardening flags as dpkg-buildflags gives them (all of them: bindnow too). The flags stay in
# that build's cache for a later make, which builds the same program.
BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package: deps-package
	@cmake -S . -B $(PROGRAM_BUILD) $(PROGRAM_FLAGS) \
	  "-DCMAKE_CXX_FLAGS=$$($(BUILDFLAGS) CPPFLAGS) $$($(BUILDFLAGS) CXXFLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$$($(BUILDFLAGS) LDFLAGS)" >/dev/null
	@cmake --build $(PROGRAM_BUILD) -j $(JOBS) --target qxvorn
	cd $(PROGRAM_BUILD) && cpack

# The source tarball qxvorn-VERSION.tar.gz of the last commit, which builds on its own.
dist:
	@bash scripts/make-dist.sh .

# The benchmark (bench/): generated logs of 1 MB, 10 MB and 1 GiB timed against cat and wc, the
# start against /bin/true.
bench: deps-bench
	@cmake -S . -B $(PROGRAM_BUILD) $(PROGRAM_FLAGS) -DQX_BENCH=ON >/dev/null
	@cmake --build $(PROGRAM_BUILD) -j $(JOBS) --target qxvorn qx_make_log qx_pass_bench qx_time_runs
	bash bench/run.sh $(PROGRAM_BUILD)

# The example board's two bulletins as its callers see them, rendered to docs/*.png.
pictures: program deps-pictures
	bash scripts/make_pictures.sh $(PROGRAM_BUILD)/qxvorn docs

clean:
	rm -rf $(BUILD) $(PROGRAM_BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) \
	  $(addprefix build-cross-,$(CROSS_TARGETS)) $(WINDOWS_BUILD) qxvorn-*.tar.gz

# The checks of the repository's habits: C++ layout (.clang-format), the shell scripts
# (.shellcheckrc) and a few bug-finding checks (.clang-tidy) over the build's
# compile_commands.json. `make test` runs them too.
.PHONY: lint
lint: build
	@bash scripts/lint.sh $(BUILD) $(JOBS)
test: lint
