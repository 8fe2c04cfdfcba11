#!/usr/bin/env bash
# Configures and builds one preset (default: release), and of it the given
# targets (default: all). TNA_JOBS sets the number of build jobs (default:
# all cores).
#
#   bash scripts/build.sh [preset [target...]]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
shift $(($# > 0 ? 1 : 0))
jobs="${TNA_JOBS:-$(nproc)}"
cmake --preset "$preset" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build --preset "$preset" -j "$jobs" "${targets[@]}"
