# Kavrel: `make run` builds and starts the windows, `make test` builds and runs every test.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR     ?= OFF
SANITIZE   ?=
CMAKE_ARGS ?=
WORKDIR    ?= $(HOME)/Kavrel

ifneq ($(SANITIZE),)
BUILD := $(BUILD)-sanitize
CMAKE_ARGS += -DKAVREL_SANITIZE=ON
endif

CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKAVREL_WERROR=$(WERROR) $(CMAKE_ARGS)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test bench fuzz install deb clean windows test-windows windows-dist test-windows-dist

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Without a display kavrel ends with status 1 and a line saying so; then this says where kavrel-cli is.
run: build
	mkdir -p "$(WORKDIR)"
	@cd "$(WORKDIR)" && "$(CURDIR)/$(BUILD)/kavrel" || { status=$$?; [ $$status -ne 1 ] || \
	  echo "kavrel-cli is built at $(CURDIR)/$(BUILD)/kavrel-cli; run it in $(WORKDIR)." >&2; exit $$status; }

# Ends with the count of skipped tests and why each was skipped.
test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300; status=$$?; \
	  "$(CURDIR)/scripts/test-skips.sh" .; exit $$status

# The benchmarks against mtree and GNU diff; ARGS=FOLDER scans that folder instead of a generated tree,
# BENCH_PIECES="scan merge" runs only those pieces.
bench:
	@scripts/install-deps.sh mtree-netbsd diffutils
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVREL_BENCH=ON -DKAVREL_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target kavrel_bench
	bench/run.sh build-bench $(ARGS)

fuzz:
	@scripts/install-deps.sh clang libclang-rt-14-dev
	CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVREL_FUZZ=ON -DKAVREL_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target kavrel_fuzz
	fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# The engine, the platform layer and kavrel-cli.exe for 64-bit Windows (mingw-w64, linked
# statically), and their tests, run under wine by test-windows.
# tmux: the console test, where wine gives kavrel-cli.exe a console to press Ctrl-C in.
WINDOWS_PACKAGES = g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 icoutils wine wine64 googletest nlohmann-json3-dev tmux
windows:
	@scripts/install-deps.sh $(WINDOWS_PACKAGES)
	cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKAVREL_WERROR=$(WERROR) $(CMAKE_ARGS)
	cmake --build build-windows -j $(JOBS)

test-windows: windows
	scripts/test-windows.sh build-windows

# The Windows programs stripped, with a README for Windows users, in build-windows/dist/, in
# build-windows/kavrel-VERSION-windows-x64.zip and in an installer (NSIS) beside it.
WINDOWS_DIST_PACKAGES = zip unzip nsis
windows-dist: windows
	@scripts/install-deps.sh $(WINDOWS_PACKAGES) $(WINDOWS_DIST_PACKAGES)
	scripts/windows-dist.sh build-windows

# Checks the zip, the programs' resources, and the installer and uninstaller run silently under wine.
test-windows-dist: windows-dist
	scripts/test-windows-dist.sh build-windows

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# kavrel_VERSION_amd64.deb in this folder, built by CPack in build-deb (dependencies by
# dpkg-shlibdeps), then checked by lintian: an error fails the target.
DEB_PACKAGES = dpkg-dev file lintian
deb:
	@scripts/install-deps.sh $(DEB_PACKAGES)
	cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVREL_TESTS=OFF \
	  -DKAVREL_WERROR=$(WERROR) -DCMAKE_INSTALL_PREFIX=/usr $(CMAKE_ARGS)
	cmake --build build-deb -j $(JOBS)
	rm -f build-deb/kavrel_*.deb
	cd build-deb && cpack -G DEB
	cp build-deb/kavrel_*_amd64.deb .
	lintian --fail-on error --info build-deb/kavrel_*_amd64.deb

clean:
	rm -rf build build-sanitize build-bench build-fuzz build-windows build-deb
