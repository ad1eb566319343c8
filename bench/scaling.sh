#!/usr/bin/env bash
# The recovery write, the undo history and the Code view at 100, 1,000 and 10,000 steps:
# time and memory per step of the page's work (Node, heap measured after full collections).
set -euo pipefail
ui="$(cd "$(dirname "$0")/../ui" && pwd)"
cd "$ui"
node --expose-gc node_modules/vite-node/vite-node.mjs bench/scaling.ts
