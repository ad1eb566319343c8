#!/usr/bin/env bash
# The page's figures: the built page's compressed size (JS + CSS, budget 300 KB) and the
# Vitest benchmarks of store operations and window redraws with 1,000 actions.
set -euo pipefail
ui="$(cd "$(dirname "$0")/../ui" && pwd)"
cd "$ui"
[ -f dist/index.html ] || npm run --silent build >/dev/null

budget=$((300 * 1024))
total=0
for file in dist/assets/*.js dist/assets/*.css; do
  raw=$(wc -c <"$file")
  packed=$(gzip -9 -c "$file" | wc -c)
  total=$((total + packed))
  printf '%-40s %8d bytes, %8d gzip\n' "$(basename "$file")" "$raw" "$packed"
done
awk -v t="$total" 'BEGIN { printf "page total (gzip): %d bytes = %.1f KB of 300 KB\n", t, t / 1024 }'
if [ "$total" -gt "$budget" ]; then
  echo "page is over its size budget" >&2
  exit 1
fi

npm run --silent bench
