#!/usr/bin/env bash
# Installs what is missing, builds the release and sanitizer presets and runs
# every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
for preset in release asan; do
  echo "== build $preset"
  bash scripts/build.sh "$preset"
  echo "== test $preset"
  ctest --preset "$preset"
done
