# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build run test dosbox clean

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

clean:
	rm -rf $(BUILD)
