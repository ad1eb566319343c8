#!/usr/bin/env bash
# The checks of `make lint`: the C++ formatting (clang-format, style in .clang-format),
# flake8 over the Python (settings in .flake8), mypy over python/ (mypy.ini), the include
# rules of the C++ layers, and the page's own lint and format checks
# when ui/package.json has them. Runs them all and fails when any of them fails.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
failed=()

check() {
  local name=$1; shift
  if ! "$@"; then failed+=("$name"); fi
}

# The same files as `make format`.
mapfile -t cpp_files < <(find src tests bench \( -name '*.cpp' -o -name '*.hpp' \) -print | sort)
check "clang-format" clang-format --dry-run -Werror "${cpp_files[@]}"
check "flake8" flake8 python tests bench
check "mypy" mypy --config-file mypy.ini

# Layering that the include folders alone do not hold: no header is reached by a path
# that climbs out of its folder, and the models stay plain C++ (the standard library and
# the JSON library): no POSIX, GLib or GTK header, so they build and run anywhere.
include_rules() {
  local ok=0
  if grep -n '#include "\.\./' "${cpp_files[@]}"; then
    echo 'lint: include through the layer folders, never by "../"' >&2
    ok=1
  fi
  if grep -nE '^\s*#\s*include\s*<' src/models/* | grep -vE '<[a-z_0-9]+>|<nlohmann/[a-z_/]+\.hpp>'; then
    echo 'lint: src/models includes only standard C++ and nlohmann headers' >&2
    ok=1
  fi
  return $ok
}
check "include rules" include_rules

if [ -f ui/package.json ]; then
  for script in lint format:check; do
    if node -e "process.exit(require('./ui/package.json').scripts?.['$script'] ? 0 : 1)" 2>/dev/null; then
      check "npm run $script" bash -c "cd ui && npm run --silent $script"
    fi
  done
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "lint failed: ${failed[*]}" >&2
  exit 1
fi
