# The two commands of the README: `make run` and `make test`.
# Both install what is missing (scripts/deps.sh), build, and then start or test.
BUILD ?= build
JOBS ?= 2
BUILD_TYPE ?= RelWithDebInfo

.PHONY: all deps ui build run test bench install format clean

all: build

deps:
	@scripts/deps.sh

# The page is built by Vite into ui/dist, which the executable embeds.
ui: deps
	@if [ -f ui/package.json ]; then cd ui && npm run --silent build; fi

build: deps ui
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

# Started from the build folder: the recorder is looked up at ../python/recorder.py.
run: build
	cd $(BUILD) && ./velunda

test: build
	@BUILD=$(BUILD) scripts/test.sh

bench: build
	@BUILD=$(BUILD) scripts/bench.sh

install: build
	cmake --install $(BUILD)

format:
	@find src tests bench -name '*.cpp' -o -name '*.hpp' | xargs -r clang-format -i
	@if [ -f ui/package.json ]; then cd ui && npx --no-install prettier --write 'src/**/*.{ts,tsx,css}'; fi

clean:
	rm -rf $(BUILD) ui/dist
