# The two commands of the README:
#   make run    installs what is missing, builds, generates the data pack, runs the demo
#   make test   installs what is missing, builds and runs every test headless,
#               then again under AddressSanitizer and UndefinedBehaviorSanitizer,
#               then builds the fuzz targets with clang and runs each briefly

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DVELLORAN_WERROR=ON
endif

.PHONY: run test build setup pack test-main test-asan test-fuzz clean

setup:
	@bash scripts/setup

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The data pack lives in $(BUILD)/data/pr0n; the demo runs from $(BUILD)/data.
pack: build
	@if [ -x $(BUILD)/tools/forge/velloran-forge ] && [ ! -f $(BUILD)/data/pr0n/.complete ]; then \
		$(BUILD)/tools/forge/velloran-forge --out $(BUILD)/data && touch $(BUILD)/data/pr0n/.complete; \
	fi

run: pack
	@cd $(BUILD)/data 2>/dev/null || mkdir -p $(BUILD)/data; cd $(BUILD)/data && ../velloran

test: test-main test-asan test-fuzz

test-main: build
	@bash scripts/run-tests $(BUILD)

test-asan: setup
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELLORAN_SANITIZE=ON -DVELLORAN_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@bash scripts/run-tests $(ASAN_BUILD)

# The fuzz targets in a build of their own (clang, libFuzzer; only the
# targets are built there), each run FUZZ_SECONDS from the forge's pack.
test-fuzz: build
	@if [ ! -f $(BUILD)/forge-pack/pr0n/marzipo.mp3 ]; then \
		$(BUILD)/tools/forge/velloran-forge --out $(BUILD)/forge-pack >/dev/null; \
	fi
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DVELLORAN_FUZZ=ON -DVELLORAN_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) --target fuzz_targets -j $(JOBS)
	@bash scripts/run-fuzz $(FUZZ_BUILD) $(BUILD)/forge-pack $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
