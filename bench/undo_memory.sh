#!/usr/bin/env bash
# The memory of 100 undo steps on a 10,000-step script beside one copy of the document
# (the page's store in Node, heap measured after full collections).
set -euo pipefail
ui="$(cd "$(dirname "$0")/../ui" && pwd)"
cd "$ui"
node --expose-gc node_modules/vite-node/vite-node.mjs bench/historyMemory.ts
