# The set-up commands: `make run`, `make test`, `make bench`, `make fuzz`, `make install`,
# `make package`. Each installs what is missing first.
.PHONY: all deps run test tsan bench fuzz install package package-test format clean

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

# The tests that start threads, built with ThreadSanitizer: the sort (two workers for a large
# list) and the conversion, which write through the file layer's background writer, the writer
# itself, and the network's abort path, where another thread ends a transfer.
TSAN_TARGETS = wordlist_test platform_test net_ftp_scripted_test net_tcp_connection_test
TSAN_TESTS = ^(SortTest|ConvertTest|FileTest\.Background)|Abort

tsan: deps
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDUDUVED_TSAN=ON -DDUDUVED_WERROR=ON -DDUDUVED_UI=OFF
	cmake --build build/tsan -j $(JOBS) --target $(TSAN_TARGETS)
	cd build/tsan && ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

# The libFuzzer targets of fuzz/, built with clang and the sanitizers; each runs FUZZ_SECONDS
# seconds (default 60). A finding makes the run fail; its input is under build/fuzz/fuzz/findings.
FUZZ_SECONDS ?= 60

fuzz: deps
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DDUDUVED_FUZZ=ON -DDUDUVED_TESTS=OFF -DDUDUVED_UI=OFF
	cmake --build build/fuzz -j $(JOBS) --target fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh build/fuzz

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
	find src tests bench fuzz -name '*.h' -o -name '*.cc' -o -name '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
