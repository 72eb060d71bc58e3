# Thin wrapper over CMake. `make run` and `make test` install whatever is
# missing first (apt-get, as root), then configure and build.
BUILD      ?= build
BUILD_ASAN ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build run test test-fast test-asan format format-check bench screenshots fuzz soak package clean \
        windows test-windows package-windows

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_BENCH=OFF $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)

# The format check, then every test, first in the normal build, then once
# more under the sanitizers, then the Windows build's under Wine.
test: format-check test-fast test-asan test-windows

# Our C++ sources, as clang-format (.clang-format) writes them.
SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)
format: deps
	@clang-format -i $(SOURCES)

format-check: deps
	@clang-format --dry-run --Werror $(SOURCES) || { echo "run 'make format'"; exit 1; }

test-fast: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_WITH_WEBENGINE=OFF -DKV_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS)
	@cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The benchmarks are built only here, so everyday builds never wait for them.
bench: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_BENCH=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@bash scripts/bench.sh $(BUILD)

screenshots: build
	@bash scripts/screenshots.sh $(BUILD)

# The application in watch mode for SOAK_MINUTES inside a test host, with
# connections coming and going: memory, handles and pass times, start and end.
SOAK_MINUTES ?= 10
soak: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_BENCH=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target soak
	@SOAK_MINUTES=$(SOAK_MINUTES) bash scripts/soak.sh $(BUILD)

# Each fuzz target runs FUZZ_SECONDS; a crash is saved under
# fuzz/regressions/<target>/, where the normal tests replay it from then on.
FUZZ_SECONDS ?= 60
BUILD_FUZZ   ?= build-fuzz
fuzz: deps
	@cmake -S . -B $(BUILD_FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DKV_FUZZ=ON -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF -DKV_WITH_WEBENGINE=OFF >/dev/null
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_capture_row fuzz_proc_net fuzz_icmp_reply fuzz_echo_request fuzz_display_text
	@set -e; for t in capture_row proc_net icmp_reply echo_request display_text; do \
	  mkdir -p $(BUILD_FUZZ)/corpus/$$t; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  $(BUILD_FUZZ)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	    -artifact_prefix=fuzz/regressions/$$t/crash- $(BUILD_FUZZ)/corpus/$$t fuzz/regressions/$$t; \
	done

# The Debian package, from a build folder of its own configured for /usr:
# where Debian puts programs, and so where the packaged program looks for its
# helpers when they are not beside it.
BUILD_PACKAGE ?= build-package
package: deps
	@cmake -S . -B $(BUILD_PACKAGE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
	  -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD_PACKAGE) -j $(JOBS)
	@cd $(BUILD_PACKAGE) && cpack -G DEB

# Windows: vantrel.exe and vantrel-netstat.exe cross-built with mingw-w64 and
# a static Qt for Windows (scripts/qt-mingw.sh: unpacked from a ready archive
# when there is one, else built from Debian's source), in $(BUILD_WIN). The
# program icon is drawn by this machine's kv-icon.
BUILD_WIN ?= build-win
QT_MINGW  ?= $(HOME)/.cache/kelvaro-qt-mingw/install
# SQLite for the journal, built from Debian's source (scripts/sqlite-mingw.sh).
SQLITE_MINGW ?= $(HOME)/.cache/kelvaro-sqlite-mingw/install
windows: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kv-icon
	@JOBS=$(JOBS) bash scripts/qt-mingw.sh $(QT_MINGW) >/dev/null
	@bash scripts/sqlite-mingw.sh $(SQLITE_MINGW) >/dev/null
	@cmake -S . -B $(BUILD_WIN) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_PREFIX_PATH=$(QT_MINGW) -DQT_HOST_PATH=/usr -DKV_SQLITE_MINGW=$(SQLITE_MINGW) \
	  -DKV_HOST_ICON_TOOL=$(abspath $(BUILD))/tools/kv-icon >/dev/null
	@cmake --build $(BUILD_WIN) -j $(JOBS)

# The Windows tests under Wine (one private Wine session for the run), then
# the checks Wine cannot make, as the tests said.
test-windows: windows
	@cd $(BUILD_WIN) && ctest --output-on-failure -j $(JOBS)
	@grep -h -A1 ': Skipped$$' $(BUILD_WIN)/Testing/Temporary/LastTest.log | \
	  grep -v -e ': Skipped$$' -e '^--$$' | sort -u | sed 's/^/  skipped: /' || true

# The Windows installer (NSIS), in $(BUILD_WIN).
package-windows: windows
	@cd $(BUILD_WIN) && cpack -G NSIS

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_WIN) $(BUILD_PACKAGE)
