# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build run test dosbox bench bench-dos clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/tools/ostrin-setup $(ARGS)

test: build
	@bash scripts/check-format.sh
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The demo SETUP.EXE in a DOSBox window: D: holds it, C: is ./drive_c.
dosbox: build
	@mkdir -p drive_c
	dosbox -c "mount c \"$(CURDIR)/drive_c\"" -c "mount d \"$(abspath $(BUILD))/demo\"" \
	       -c "d:" -c "SETUP.EXE"

# Benchmarks on a Release build without sanitizers (docs/benchmarks.md).
BENCH_BUILD ?= build-release
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DOSTRIN_SANITIZE=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target decode_bench ostrin-pack ostrin-setup demo_setup
	$(BENCH_BUILD)/bench/decode_bench
	python3 bench/compare.py --pack $(BENCH_BUILD)/tools/ostrin-pack \
	    --setup $(BENCH_BUILD)/tools/ostrin-setup --demo $(BENCH_BUILD)/demo/SETUP.EXE \
	    --keys bench/enter.keys --work $(BENCH_BUILD)/bench/work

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
	rm -rf $(BUILD)
