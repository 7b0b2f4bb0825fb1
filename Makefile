# Velloran's make targets. Plain `make` prints this list and does nothing else.
#
# The two commands of the README:
#   make run    installs what is missing for building and playing (scripts/setup
#               run), builds the player, the tools and the data pack, runs the demo
#   make test   installs what is missing for everything (scripts/setup test), checks the formatting
#               of the C++ files, builds and runs every test headless,
#               checks that `make run` plays and that the installed tree and the
#               Debian packages play, then builds and runs the tests again under
#               AddressSanitizer and UndefinedBehaviorSanitizer, then builds the
#               fuzz targets with clang and runs each briefly, then builds the
#               browser version and checks it in headless Chromium
# Also (none of these installs packages; only the two above do):
#   make run ARGS="--window --mute"   the demo with options (see build/velloran --help)
#   make install PREFIX=/usr/local    builds without the tests and installs programs,
#                                     data pack, icon, desktop entry, man pages
#   make uninstall                    removes what `make install` put in
#   make package                      builds the Debian packages in build/
#   make build                        builds everything, the tests and benchmarks too
#   make format-check                 lists the files clang-format (.clang-format) would change
#   make web    builds build-web/site (page, script, wasm, data pack, and .gz
#               and .br beside the files that compress); DATA=DIR takes the
#               pr0n folder of DIR instead of the generated pack
#   make serve  builds it and serves it on 127.0.0.1 (PORT=8080), compressed
#               where the browser accepts it
#   make docs   remakes the README's pictures (docs/) with the capture tool
#   make test-clean-machine   plain `make`, `make run` and `make install` on a
#               fresh Debian 12 with only the run set (debootstrap into a
#               folder; needs root and the network)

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
# Optimized like Debian's packages (-O2), with the debug information a
# backtrace needs (CMakeLists.txt says why), which the package keeps apart
# in velloran-dbgsym; the player, the tools, the tests and the install share
# one build.
BUILD_TYPE ?= RelWithDebInfo
# Ninja when it is installed (the run set brings it), else Make. A folder
# keeps the generator it was first configured with.
GENERATOR  ?= $(if $(shell command -v ninja 2>/dev/null),Ninja,Unix Makefiles)
# $(call configure,FOLDER,OPTIONS): configures FOLDER quietly.
configure = cmake -S . -B $(1) $(if $(wildcard $(1)/CMakeCache.txt),,-G "$(GENERATOR)") $(2) \
	$(CMAKE_FLAGS) >/dev/null
# What the player, the install and the package are built with: no tests or
# benchmarks (GoogleTest and Google Benchmark come only with the test set).
PLAYER_OPTIONS = -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELLORAN_TESTS=OFF -DVELLORAN_BENCH=OFF

WEB_BUILD  ?= build-web
DATA       ?=
PORT       ?= 8080
WEB_FPS    ?= 5
# emcc needs Debian's JavaScript modules where another node is first on the PATH.
export NODE_PATH ?= /usr/share/nodejs

.PHONY: help run test build setup setup-run pack player install uninstall package format-check \
	test-main test-run test-install test-asan test-fuzz test-clean-machine \
	web web-data serve test-web docs clean

# The first target: `make` alone lists the targets (the comment above).
help:
	@awk '/^[^#]/ { exit } { sub(/^# ?/, ""); print }' $(firstword $(MAKEFILE_LIST))

# Installing packages is the set-up step of the two README commands only;
# no other target installs anything.
setup:
	@bash scripts/setup test

setup-run:
	@bash scripts/setup run

# The build generates the data pack in $(BUILD)/data/pr0n as well.
build:
	@$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELLORAN_TESTS=ON -DVELLORAN_BENCH=ON)
	@cmake --build $(BUILD) -j $(JOBS)

pack: build

# The player, the tools, the data pack and what the install adds (icons,
# man pages), without the tests and benchmarks, whose libraries are not
# installed for `make run`; `cmake --install $(BUILD)` works after it.
player:
	@$(call configure,$(BUILD),$(PLAYER_OPTIONS))
	@cmake --build $(BUILD) -j $(JOBS)

# The pack comes first; options in ARGS come after it and may name another.
run: setup-run
	@$(MAKE) --no-print-directory player
	@$(BUILD)/velloran --data $(BUILD)/data $(ARGS)

install: player
	@cmake --install $(BUILD) --prefix $(PREFIX)

# Every file the last install from $(BUILD) put in, and the folders of its
# own it made (share/velloran, share/doc/velloran...) once they are empty.
uninstall:
	@cmake -DMANIFEST=$(abspath $(BUILD))/install_manifest.txt -P dist/uninstall.cmake

package: player
	@cd $(BUILD) && cpack -G DEB

test: setup
	@$(MAKE) --no-print-directory format-check test-main test-run test-install test-asan test-fuzz test-web

test-main: build
	@bash scripts/run-tests $(BUILD) --shuffle

# `make run` itself, headless, until the show is well under way.
test-run: build
	@MAKE="$(MAKE)" bash scripts/check-run

# Plain `make`, `make run`, `make install`, `make uninstall` and `make
# package` as a user runs them, in a folder of their own without the tests
# (GoogleTest and Google Benchmark hidden); the install tree and the Debian
# packages, each played headless from a folder without data.
test-install:
	@MAKE="$(MAKE)" bash scripts/check-install $(BUILD)-install

# The run set alone on a fresh Debian 12 (debootstrap), then `make run` and
# `make install` there. Needs root, debootstrap and the network; not part
# of `make test`.
test-clean-machine:
	@bash scripts/check-clean-machine $(BUILD)-clean-machine

test-asan:
	@$(call configure,$(ASAN_BUILD),-DCMAKE_BUILD_TYPE=Debug -DVELLORAN_SANITIZE=ON -DVELLORAN_TESTS=ON -DVELLORAN_BENCH=OFF -DVELLORAN_DATA_PACK=OFF)
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@bash scripts/run-tests $(ASAN_BUILD)

# The fuzz targets in a build of their own (clang, libFuzzer; only the
# targets are built there), each run FUZZ_SECONDS from the forge's pack and
# the test suite's corpus (every picture variant among them).
test-fuzz: build
	@if [ ! -f $(BUILD)/forge-pack/pr0n/marzipo.mp3 ]; then \
		$(BUILD)/tools/forge/velloran-forge --out $(BUILD)/forge-pack >/dev/null; \
	fi
	@CC=clang CXX=clang++ $(call configure,$(FUZZ_BUILD),-DVELLORAN_FUZZ=ON -DVELLORAN_BENCH=OFF)
	@cmake --build $(FUZZ_BUILD) --target fuzz_targets -j $(JOBS)
	@mkdir -p $(FUZZ_BUILD)/test-seeds
	@VELLORAN_WRITE_FUZZ_CORPUS=$(abspath $(FUZZ_BUILD))/test-seeds $(BUILD)/tests/velloran_tests \
		--gtest_filter=LoaderFuzzCorpus.SeedFilesReadBackAsTheyWereWritten --gtest_brief=1 >/dev/null
	@bash scripts/run-fuzz $(FUZZ_BUILD) $(BUILD)/forge-pack $(FUZZ_SECONDS)

# Every C++ source and header of the project through clang-format with the
# project's .clang-format, changing nothing: the files it would change are
# listed and the target fails. Not part of `make test` yet.
format-check:
	@bash scripts/format-check

# ---------------------------------------------------------------- browser build
# Only the forge, the pack it generates (for the default data) and the icon
# it draws (the site's favicon) are needed.
web-data:
	@$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE))
	@cmake --build $(BUILD) -j $(JOBS) --target icons $(if $(DATA),,data_pack)

# The picture libraries are built once into $(WEB_BUILD)/third-party.
web: web-data
	@bash scripts/build-web-deps $(WEB_BUILD)/third-party
	@emcmake cmake -S . -B $(WEB_BUILD)/wasm -DCMAKE_BUILD_TYPE=Release \
		-DVELLORAN_WEB_DEPS=$(abspath $(WEB_BUILD))/third-party $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WEB_BUILD)/wasm -j $(JOBS)
	@python3 scripts/make-web-site $(WEB_BUILD)/wasm $(or $(DATA),$(BUILD)/data) $(WEB_BUILD)/site $(BUILD)/icons

serve: web
	@python3 scripts/serve-web $(WEB_BUILD)/site $(PORT)

# The site in headless Chromium, driven as a person does (Playwright's test
# runner, tests/web), and against the desktop build's captured frames; first,
# the browser build's objects hold no state outside the run-state table.
test-web: build
	@$(MAKE) --no-print-directory web DATA=
	@VELLORAN_WEB_OBJECTS=$(WEB_BUILD)/wasm $(BUILD)/tests/velloran_tests \
		--gtest_filter='RunState.EveryWritableVariableOfTheBrowserBuild*' --gtest_brief=1
	@VELLORAN_WEB_FPS=$(WEB_FPS) bash tests/web/run $(BUILD) $(WEB_BUILD)/site

docs: build
	@bash scripts/make-docs $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-install $(ASAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD)/wasm $(WEB_BUILD)/site
