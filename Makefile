# The set-up commands: `make run`, `make test`, `make bench`, `make fuzz`. Each installs what is
# missing first.
.PHONY: all deps run test bench fuzz format clean

JOBS ?= 2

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

format:
	find src tests bench fuzz -name '*.h' -o -name '*.cc' -o -name '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
