#!/usr/bin/env bash
# Installs what is missing, builds the example's executable of the release
# preset (the library, the two writers and the example's model data and
# orbital analysis-case files; no test or benchmark) and what a project of
# models built on build/release needs of it (the target tna_for_models: the
# libraries, the model kit's standard blocks and the two writers;
# docs/model-kit.md), and runs VORN_SAT_ACASE01 in a run folder. TNA_JOBS
# sets the number of build jobs (default: all cores), a whole number from 1
# to 9999. With --cases the run folder also gets the example's parameter-case
# file model/vorn_sat/VORN_SAT.PAR, so that the base run is followed by its
# parameter cases.
set -euo pipefail
usage() {
  cat <<'USAGE'
usage: bash scripts/example.sh [--cases] [--help]

Installs the packages that are missing (scripts/setup.sh), builds the
example's executable of the release preset with its model data and
analysis-case files, and what a project of models built on build/release
needs of it (docs/model-kit.md), and runs the example in build/example-run;
the exit status is the run's.

  --cases   the run folder also gets the example's parameter-case file, so
            that the base run is followed by its parameter cases
  --help    this text

Environment: TNA_JOBS=<n> builds with n jobs, a whole number from 1 to 9999
(default: all cores).
USAGE
}
cases=0
for arg in "$@"; do
  case "$arg" in
    --cases) cases=1 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "example.sh: unknown argument '$arg'" >&2; usage >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
source scripts/jobs.sh
tna_jobs example.sh
bash scripts/setup.sh
bash scripts/build.sh release VORN_SAT tna_for_models
run_dir=build/example-run
rm -rf "$run_dir" && mkdir -p "$run_dir"
cp build/release/model/VORN_SAT.MDB build/release/model/VORN_SAT_ACASE01.acd "$run_dir"/
if [ "$cases" = 1 ]; then cp model/vorn_sat/VORN_SAT.PAR "$run_dir"/; fi
set +e
(cd "$run_dir" && ../release/model/VORN_SAT > VORN_SAT.out)
status=$?
set -e
echo "example: exit status $status; outputs in $run_dir:"
echo "example:   VORN_SAT.out (printed output), VORN_SAT_ACASE01.TMD (results, HDF5),"
echo "example:   VORN_SAT.MON (progress monitor), VORN_SAT.TRA (trace)"
if [ "$cases" = 1 ]; then
  echo "example:   VORN_SAT_PAR.csv (a row per output time of every run),"
  echo "example:   VORN_SAT_PAR0000_ORIGINAL.GFF/.TMD to VORN_SAT_PAR0004_TANK-HEATER-OFF-+11.GFF/.TMD (per run),"
  echo "example:   VORN_SAT_ACASE01.TMD2 to .TMD5 (the output block's results of the cases)"
fi
exit "$status"
