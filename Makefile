# The two commands of the README: `make run` and `make test`.
# `make test` builds everything (Debug, sanitizers) in $(BUILD); `make run`,
# `make dosbox` and `make bench` build only what they need in a Release tree
# without sanitizers, $(RELEASE).
BUILD ?= build
RELEASE ?= build-release
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps build runnable run test install dosbox bench bench-dos clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The runner and the demo installer (with the DOS executable inside),
# optimised; the compiler's output is shown only when the build fails.
runnable: deps
	@[ -f $(RELEASE)/CMakeCache.txt ] || { \
	    echo "Building the runner, the packer and the demo installer (with its DOS program)"; \
	    echo "optimised in $(RELEASE)/; the first build takes a while..."; \
	    cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DOSTRIN_SANITIZE=OFF >/dev/null; }
	@cmake --build $(RELEASE) -j $(JOBS) --target ostrin-setup demo_setup \
	    >$(RELEASE)/runnable.log 2>&1 || { cat $(RELEASE)/runnable.log; exit 1; }

# The installer's exit code 1 (Esc, or a fatal box already on the screen) is
# the user's answer, not a failed make; the runner's own errors (2 and up)
# still fail.
run: runnable
	@$(RELEASE)/tools/ostrin-setup $(ARGS) || [ $$? -eq 1 ]

# The whole optimised tree too, tests included, so that a Release build
# without sanitizers is known to build (the optimiser warns where the Debug
# build does not); its tests are not run.
test: build runnable
	@cmake --build $(RELEASE) -j $(JOBS) \
	    >$(RELEASE)/release-build.log 2>&1 || { cat $(RELEASE)/release-build.log; exit 1; }
	@bash scripts/check-format.sh
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The runner and the packer in $(PREFIX)/bin, what they carry with them in
# $(PREFIX)/share/ostrin, man pages and bash completions; under $(DESTDIR)
# when given (tools/install/install.cmake).
install: runnable
	@cmake --build $(RELEASE) -j $(JOBS) --target ostrin-pack \
	    >$(RELEASE)/install-build.log 2>&1 || { cat $(RELEASE)/install-build.log; exit 1; }
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)"

# The demo SETUP.EXE in a DOSBox window: D: holds it, C: is ./drive_c; the
# emulated CPU at full speed (scripts/dosbox.conf), so the install takes
# seconds.
dosbox: runnable
	@mkdir -p drive_c
	dosbox -conf scripts/dosbox.conf -c "mount c \"$(CURDIR)/drive_c\"" \
	       -c "mount d \"$(abspath $(RELEASE))/demo\"" -c "d:" -c "SETUP.EXE"

# Benchmarks on a Release build without sanitizers (docs/benchmarks.md).
BENCH_BUILD ?= $(RELEASE)
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DOSTRIN_SANITIZE=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target decode_bench ostrin-pack ostrin-setup demo_setup
	$(BENCH_BUILD)/bench/decode_bench
	python3 bench/compare.py --pack $(BENCH_BUILD)/tools/ostrin-pack \
	    --setup $(BENCH_BUILD)/tools/ostrin-setup --demo $(BENCH_BUILD)/demo/SETUP.EXE \
	    --demo-dir $(BENCH_BUILD)/demo/game --keys bench/enter.keys --work $(BENCH_BUILD)/bench/work
	python3 bench/pack_bench.py --pack $(BENCH_BUILD)/tools/ostrin-pack \
	    --demo-dir $(BENCH_BUILD)/demo/game --demo $(BENCH_BUILD)/demo/SETUP.EXE \
	    --work $(BENCH_BUILD)/bench/pack

# The demo install on DOS: its emulated time in DOSBox at a fixed CPU speed,
# and where that time goes (docs/benchmarks.md). The DOS build is the same
# in every build type, so the test build serves.
bench-dos: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target demo_setup dos_keyhelp dos_bench_probes
	python3 bench/dos_bench.py --setup $(BUILD)/demo/SETUP.EXE \
	    --elf $(BUILD)/dos/STUB.elf --game $(BUILD)/demo/game \
	    --keyhelp $(BUILD)/dos/KEYHELP.COM --ticks $(BUILD)/bench/TICKS.COM \
	    --sampler $(BUILD)/bench/SAMPLER.COM

clean:
	rm -rf $(BUILD) $(RELEASE)
