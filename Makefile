# The two commands of the README: `make run` and `make test`.
# Both install what is missing (scripts/deps.sh), build, and then start or test.
BUILD ?= build
JOBS ?= 2
BUILD_TYPE ?= RelWithDebInfo
# Warnings are errors in CI builds (CI set in the environment, as .ci/run does).
WERROR ?= $(if $(CI),ON,OFF)
export WERROR

.PHONY: all deps ui build run test lint bench fuzz install package format clean

all: build

deps:
	@scripts/deps.sh

# The page is built by Vite into ui/dist, which the executable embeds.
ui: deps
	@if [ -f ui/package.json ]; then cd ui && npm run --silent build; fi

build: deps ui
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELUNDA_WARNINGS_AS_ERRORS=$(WERROR) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

# Started from the build folder, where make puts it; the recorder is found from the executable.
run: build
	cd $(BUILD) && ./velunda

# The lint first: it takes seconds, the build and the tests take minutes.
test: lint build
	@BUILD=$(BUILD) scripts/test.sh

# clang-format (check only), flake8, and the page's lint and format checks.
lint: deps
	@scripts/lint.sh

bench: build
	@BUILD=$(BUILD) scripts/bench.sh

# Each libFuzzer target for FUZZ_TIME seconds (clang, with both sanitizers), in a build
# folder of its own; what it finds stays in $(FUZZ_BUILD)/crashes/<target>/.
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
fuzz: deps
	@FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_TIME=$(FUZZ_TIME) JOBS=$(JOBS) scripts/fuzz.sh

# The application, its py launcher, the Python package and recorder, the desktop entry
# and the icon, under the build's install prefix (/usr/local unless configured with
# -DCMAKE_INSTALL_PREFIX; the installed launcher names the package folder under it).
install: build
	cmake --install $(BUILD)

# The Debian package velunda_<version>_<arch>.deb, into $(BUILD)/package/ (see the
# packaging part of CMakeLists.txt for its layout and its Depends).
package: build
	@cd $(BUILD) && cpack --config CPackConfig.cmake >/dev/null && ls package/*.deb

format: deps
	@find src tests bench \( -name '*.cpp' -o -name '*.hpp' \) -print | xargs -r clang-format -i
	@if [ -f ui/package.json ]; then cd ui && npx --no-install prettier --write 'src/**/*.{ts,tsx,css}'; fi

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(FUZZ_BUILD) ui/dist
