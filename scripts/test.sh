#!/usr/bin/env bash
# Runs every test layer that exists and fails when any of them fails.
# The layers that need a display run under their own Xvfb (CI has none).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/${BUILD:-build}"
failed=()
# Debian's Python, which has the packages of scripts/debian-packages.txt (pytest,
# Selenium, pandas); a per-user interpreter earlier on PATH may lack them.
python=${PYTHON:-/usr/bin/python3}
[ -x "$python" ] || python=python3

# A hang fails its test instead of stalling the run: every test gets a generous limit.
# (A limit, not a speed check: speed is measured by the benchmarks.)
pytest_args=(-q -o timeout=300)
# xvfb-run -a takes the first free display number; starting the search at a random
# number keeps runs that start at the same moment off each other's server.
xvfb() { xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1920x1080x24" "$@"; }

layer() {
  local name=$1; shift
  echo "== $name"
  if ! "$@"; then failed+=("$name"); fi
}

layer "C++ (ctest)" ctest --test-dir "$build" --output-on-failure -j2 --timeout 300

# The same C++ tests (seed corpora of the fuzz targets included) once more, built with
# AddressSanitizer and UndefinedBehaviorSanitizer in a folder of their own; only the test
# programs are built there, not the window.
sanitize() {
  local dir="$build-sanitize"
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELUNDA_SANITIZE=ON \
    -DVELUNDA_WARNINGS_AS_ERRORS="${WERROR:-OFF}" >/dev/null &&
    cmake --build "$dir" -j"${JOBS:-2}" --target velunda_tests fuzz_replays &&
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir "$dir" --output-on-failure -j2 --timeout 600 -E '_NOT_BUILT'
}
layer "C++ under sanitizers (ctest)" sanitize

if compgen -G "$top/tests/python/test_*.py" >/dev/null; then
  layer "Python (pytest)" xvfb env VELUNDA_BUILD="$build" \
    "$python" -m pytest "${pytest_args[@]}" "$top/tests/python"
fi

if [ -f "$top/ui/package.json" ]; then
  layer "Page (vitest)" bash -c "cd '$top/ui' && npm test --silent"
fi

if compgen -G "$top/tests/e2e/test_*.py" >/dev/null; then
  layer "End to end (pytest)" xvfb env VELUNDA_BUILD="$build" \
    "$python" -m pytest "${pytest_args[@]}" "$top/tests/e2e"
fi

# The Debian package, made from this build folder, checked with lintian and run unpacked
# (its recorder needs a display).
layer "Debian package" xvfb "$python" "$top/scripts/package-test.py" "$build"

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED layers: ${failed[*]}"
  exit 1
fi
echo "All test layers passed."
