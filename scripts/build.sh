#!/usr/bin/env bash
# Configures and builds one preset (default: release), and of it the given
# targets (default: all). TNA_JOBS sets the number of build jobs (default:
# all cores); a value that is not a whole number from 1 to 9999 is refused
# before anything runs (scripts/jobs.sh).
#
#   bash scripts/build.sh [preset [target...]]
set -euo pipefail
usage() {
  cat <<'USAGE'
usage: bash scripts/build.sh [preset [target...]]

Configures the preset (default: release; the presets are those of
CMakePresets.json: release, debug, asan, fuzz) and builds the given targets
of it (default: all).

  --help    this text

Environment: TNA_JOBS=<n> builds with n jobs, a whole number from 1 to 9999
(default: all cores).
USAGE
}
for arg in "$@"; do
  case "$arg" in
    -h | --help) usage; exit 0 ;;
    -*) echo "build.sh: unknown argument '$arg'" >&2; usage >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
source scripts/jobs.sh
tna_jobs build.sh
preset="${1:-release}"
shift $(($# > 0 ? 1 : 0))
cmake --preset "$preset" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build --preset "$preset" -j "$jobs" "${targets[@]}"
