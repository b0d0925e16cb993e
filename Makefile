# The set-up commands: `make run`, `make test`, `make bench`, `make install`, `make package`.
# Each installs what is missing first.
.PHONY: all deps run test bench install package package-test format clean

JOBS ?= 2
PREFIX ?= /usr/local

all: run

deps:
	@bash scripts/install-deps.sh

# Optimised build of the programs.
build/release/build.ninja:
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUDUVED_TESTS=OFF

run: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)
	@if [ -x build/release/src/app/duduved ]; then bash scripts/run-desktop.sh build/release/src/app/duduved; \
	else build/release/src/cli/duduved-cli --help; fi

# Tests build with AddressSanitizer and UndefinedBehaviorSanitizer; warnings are errors.
test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDUDUVED_SANITIZE=ON -DDUDUVED_WERROR=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUDUVED_TESTS=OFF -DDUDUVED_BENCH=ON -DDUDUVED_UI=OFF
	cmake --build build/bench -j $(JOBS)
	bash bench/run.sh build/bench

# Installs the optimised build under PREFIX (DESTDIR, when set, is put before it).
install: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)
	cmake --install build/release --prefix "$(PREFIX)"

# The Debian package, build/package/duduved_<version>_<arch>.deb: an optimised build without
# tests, with the hardening flags of Debian's own packages.
BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g dpkg-buildflags --get
PACKAGE_CONFIG = cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release \
	-DDUDUVED_TESTS=OFF -DDUDUVED_DEBIAN=ON -DDUDUVED_PACKAGE_TEST=ON \
	-DCMAKE_CXX_FLAGS="$$($(BUILDFLAGS) CPPFLAGS) $$($(BUILDFLAGS) CXXFLAGS)" \
	-DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)"

package: deps
	$(PACKAGE_CONFIG)
	cmake --build build/package -j $(JOBS) --target package

# Builds the package and checks it: unpacked, its duduved-cli runs; lintian finds no error.
package-test: deps
	$(PACKAGE_CONFIG)
	cmake --build build/package -j $(JOBS)
	cd build/package && ctest -L package --output-on-failure

format:
	find src tests bench -name '*.h' -o -name '*.cc' -o -name '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
