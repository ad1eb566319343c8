#!/usr/bin/env bash
# Installs what the build and the tests need and is not there yet:
# the Debian packages of scripts/debian-packages.txt, then the page's npm packages.
# Quick when nothing is missing, so every make target can call it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

wanted=$(grep -v -E '^\s*(#|$)' "$top/scripts/debian-packages.txt")
missing=()
for pkg in $wanted; do
  # node and npm may come from outside Debian on a developer's machine; accept them there.
  if [ "$pkg" = nodejs ] && command -v node >/dev/null 2>&1; then continue; fi
  if [ "$pkg" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  case "$status" in *"install ok installed"*) ;; *) missing+=("$pkg") ;; esac
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "Missing Debian packages. Run this once, then try again:" >&2
    echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's packages: npm ci when the lock file is newer than the installed tree.
if [ -f "$top/ui/package-lock.json" ]; then
  stamp="$top/ui/node_modules/.package-lock.json"
  if [ ! -f "$stamp" ] || [ "$top/ui/package-lock.json" -nt "$stamp" ]; then
    (cd "$top/ui" && npm ci --no-audit --no-fund)
  fi
fi
