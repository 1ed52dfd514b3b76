# The two commands a newcomer needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=
CTEST_FLAGS ?=

# Every time written into a package is the last commit's (or the source tarball's) unless
# SOURCE_DATE_EPOCH is given, so that two builds of one commit are the same bytes.
SOURCE_DATE_EPOCH ?= $(shell sed -n 's/^\([0-9][0-9]*\)$$/\1/p' packaging/source-date-epoch)
ifeq ($(SOURCE_DATE_EPOCH),)
SOURCE_DATE_EPOCH := $(shell git log -1 --format=%ct 2>/dev/null)
endif
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif
VERSION := $(shell sed -n 's/^project.mole VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# The one configure step; every target that builds in $(BUILD) runs it first.
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

.PHONY: run test configure build bench bench-desktop demo contact-sheet windows windows-test package dist \
        format format-check clean

run:
	@scripts/install-deps run
	@scripts/run

test:
	@scripts/install-deps test
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) $(CTEST_FLAGS)

configure:
	$(CONFIGURE)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# The headless front end plays a whole mission by itself and writes its pictures.
demo:
	@scripts/install-deps demo
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS) --target mole_demo
	$(BUILD)/tools/demo/mole_demo $(BUILD)/demo

# Every benchmark, once, as a table beside its references (docs/performance.md).
bench:
	@scripts/install-deps test
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS) --target mole_bench
	python3 bench/report $(BUILD)/bench/mole_bench

# What the desktop program costs while playing, beside xpenguins and xsnow (docs/performance.md).
bench-desktop:
	@scripts/install-deps bench-desktop
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS) --target mole
	python3 bench/desktop.py $(BUILD)/src/shell/gtk/mole

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

format-check:
	git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run --Werror

# The Windows program, cross-built with MinGW-w64: build-windows/mole.exe.
WINDOWS_BUILD ?= build-windows
windows:
	@scripts/install-deps windows
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DMOLE_TESTS=OFF -DMOLE_BENCH=OFF -DMOLE_REPRODUCIBLE=ON $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) -j$(JOBS) --target mole
	@echo "built $(WINDOWS_BUILD)/mole.exe"

# The Windows program's tests, under Wine: the portable suites built as .exe files, and whole
# missions of the mole.exe built above (turning the tests on leaves it as it is).
windows-test: windows
	@scripts/install-deps windows-test
	cmake -S . -B $(WINDOWS_BUILD) -DMOLE_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) -j$(JOBS)
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j$(JOBS)

# The Debian package of the desktop program: build-package/mole_VERSION_ARCH.deb.
PACKAGE_BUILD ?= build-package
# Compiled with the hardening flags Debian builds its own packages with (read at the first
# configure of the folder). The archive's members take their modes from the files CPack
# writes, so the umask is fixed too.
package:
	@scripts/install-deps package
	umask 022; export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	CFLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CFLAGS)" \
	CXXFLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DMOLE_TESTS=OFF -DMOLE_BENCH=OFF -DMOLE_REPRODUCIBLE=ON $(CMAKE_FLAGS)
	umask 022 && cmake --build $(PACKAGE_BUILD) -j$(JOBS)
	umask 022 && cd $(PACKAGE_BUILD) && cpack -G DEB
	@echo "built" $(PACKAGE_BUILD)/mole_*.deb

# What a release hands out: mole.exe, the .deb, the sources, and their SHA256SUMS.
dist: package windows
	rm -rf dist && mkdir dist
	cp $(WINDOWS_BUILD)/mole.exe $(PACKAGE_BUILD)/mole_*.deb dist/
	git archive --format=tar.gz --prefix=mole-$(VERSION)/ -o dist/mole-$(VERSION).tar.gz HEAD
	cd dist && sha256sum -b mole.exe mole_*.deb mole-*.tar.gz > SHA256SUMS
	@cat dist/SHA256SUMS

# The sprite frames, icons and cursors, enlarged side by side for review.
contact-sheet:
	@mkdir -p $(BUILD)
	python3 tools/assetgen/contact_sheet.py $(BUILD)/contact-sheet.png
	@echo "wrote $(BUILD)/contact-sheet.png"

clean:
	rm -rf $(BUILD)
