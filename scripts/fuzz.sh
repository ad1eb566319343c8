#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang and libFuzzer and runs each for
# FUZZ_TIME seconds, starting from its seed corpus. New inputs go to
# $FUZZ_BUILD/corpus/<target>/, crashes to $FUZZ_BUILD/crashes/<target>/ (kept).
# Fails when any target found something.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/${FUZZ_BUILD:-build-fuzz}"
time=${FUZZ_TIME:-60}
targets=(json_roundtrip csv_table preview_output program_generator typed_values)

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELUNDA_FUZZ=ON \
  -DVELUNDA_WARNINGS_AS_ERRORS="${WERROR:-OFF}" >/dev/null || exit 1
cmake --build "$build" -j"${JOBS:-2}" --target "${targets[@]/#/fuzz_}" || exit 1

failed=()
for target in "${targets[@]}"; do
  echo "== fuzz_$target for ${time}s"
  mkdir -p "$build/corpus/$target" "$build/crashes/$target"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$time" -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$target/" "$build/corpus/$target" "$top/tests/fuzz/corpus/$target"; then
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]} (inputs in $build/crashes/)"
  exit 1
fi
echo "No faults found."
