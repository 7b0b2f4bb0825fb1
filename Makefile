# The two commands of the README:
#   make run    installs what is missing (scripts/setup), builds, generates the
#               data pack, runs the demo
#   make test   installs what is missing (scripts/setup), checks the formatting
#               of the C++ files, builds and runs every test headless,
#               checks that `make run` plays and that the installed tree and the
#               Debian package play, then builds and runs the tests again under
#               AddressSanitizer and UndefinedBehaviorSanitizer, then builds the
#               fuzz targets with clang and runs each briefly
# Also:
#   make run ARGS="--window --mute"   the demo with options (see build/velloran --help)
#   make install PREFIX=/usr/local    installs programs, data pack, icon, desktop entry
#   make package                      builds the Debian package in build/
#   make build                        builds only; it installs nothing (make setup does)
#   make format-check                 lists the files clang-format (.clang-format) would change

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
ARGS       ?=
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DVELLORAN_WERROR=ON
endif

.PHONY: run test build setup pack install package format-check test-main test-run test-install test-asan test-fuzz clean

# Installing packages is the set-up step of the two README commands only;
# no other target installs anything.
setup:
	@bash scripts/setup

# The build generates the data pack in $(BUILD)/data/pr0n as well.
build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

pack: build

# The pack comes first; options in ARGS come after it and may name another.
run: setup
	@$(MAKE) --no-print-directory build
	@$(BUILD)/velloran --data $(BUILD)/data $(ARGS)

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	@cd $(BUILD) && cpack -G DEB

test: setup
	@$(MAKE) --no-print-directory format-check test-main test-run test-install test-asan test-fuzz

test-main: build
	@bash scripts/run-tests $(BUILD) --shuffle

# `make run` itself, headless, until the show is well under way.
test-run: build
	@MAKE="$(MAKE)" bash scripts/check-run

# The install tree and the Debian package, each played headless from a
# folder without data.
test-install: build
	@bash scripts/check-install $(BUILD)

test-asan:
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELLORAN_SANITIZE=ON -DVELLORAN_BENCH=OFF -DVELLORAN_DATA_PACK=OFF $(CMAKE_FLAGS) >/dev/null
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

# Every C++ source and header of the project through clang-format with the
# project's .clang-format, changing nothing: the files it would change are
# listed and the target fails. Not part of `make test` yet.
format-check:
	@bash scripts/format-check

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
