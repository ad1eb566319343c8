# The two commands of the README: `make run` and `make test`.
# Both install what is missing (scripts/deps.sh), build, and then start or test.
BUILD ?= build
JOBS ?= 2
BUILD_TYPE ?= RelWithDebInfo

.PHONY: all deps ui build run test bench fuzz install format clean

all: build

deps:
	@scripts/deps.sh

# The page is built by Vite into ui/dist, which the executable embeds.
ui: deps
	@if [ -f ui/package.json ]; then cd ui && npm run --silent build; fi

build: deps ui
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

# Started from the build folder, where make puts it; the recorder is found from the executable.
run: build
	cd $(BUILD) && ./velunda

test: build
	@BUILD=$(BUILD) scripts/test.sh

bench: build
	@BUILD=$(BUILD) scripts/bench.sh

# Each libFuzzer target for FUZZ_TIME seconds (clang, with both sanitizers), in a build
# folder of its own; what it finds stays in $(FUZZ_BUILD)/crashes/<target>/.
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
fuzz: deps
	@FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_TIME=$(FUZZ_TIME) JOBS=$(JOBS) scripts/fuzz.sh

install: build
	cmake --install $(BUILD)

format:
	@find src tests bench -name '*.cpp' -o -name '*.hpp' | xargs -r clang-format -i
	@if [ -f ui/package.json ]; then cd ui && npx --no-install prettier --write 'src/**/*.{ts,tsx,css}'; fi

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(FUZZ_BUILD) ui/dist
