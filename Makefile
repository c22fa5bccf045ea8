# Front door: `make run` runs the example board, `make test` builds and passes every test.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
BUILD := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
# Seconds each fuzz target runs: `make fuzz FUZZ_SECONDS=600` for a long run.
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 20
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_WERROR=ON

.PHONY: all deps build run test test-plain test-asan install bench fuzz fuzz-build fuzz-smoke clean

all: build

deps:
	@bash scripts/ensure-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@cd examples/board && ../../$(BUILD)/qxvorn; status=$$?; \
	  echo "qxvorn exited with status $$status"; \
	  if [ -f ranked.bbs ]; then echo "--- top of examples/board/ranked.bbs ---"; \
	    head -n 16 ranked.bbs | iconv -f CP437 -t UTF-8 | tr -d '\r'; fi; \
	  exit $$status

test: deps test-plain test-asan fuzz-smoke

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DQX_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Every fuzz target (clang, libFuzzer, ASan and UBSan), each run over a copy of its seeds.
fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DQX_FUZZ=ON -DQX_TESTS=OFF \
	  -DQX_WERROR=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) --target fuzz_targets -j $(JOBS)

fuzz: fuzz-build
	@bash fuzz/run_targets.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

fuzz-smoke: fuzz-build
	@bash fuzz/run_targets.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS) $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The benchmark of the log passes: a generated log of 1 GiB timed against cat and wc (bench/).
bench: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target qxvorn qx_make_log qx_pass_bench
	bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
