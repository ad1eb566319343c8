#!/usr/bin/env bash
# Runs every benchmark: the Google Benchmark programs built from bench/*.cpp (when the
# build found Google Benchmark), then the scripts bench/*.sh and bench/*.py, which print
# their own figures.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/${BUILD:-build}"
for exe in "$build"/bench/bench_*; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe" --benchmark_counters_tabular=true
done
for script in "$top"/bench/*.sh "$top"/bench/*.py; do
  [ -f "$script" ] || continue
  case "$(basename "$script")" in _*) continue ;; esac  # helpers of the benchmarks, not benchmarks
  echo "== $(basename "$script")"
  case "$script" in
    *.sh) VELUNDA_BUILD="$build" bash "$script" ;;
    *.py) VELUNDA_BUILD="$build" python3 "$script" ;;
  esac
done
