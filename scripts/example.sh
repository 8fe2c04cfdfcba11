#!/usr/bin/env bash
# Installs what is missing, builds the release preset, writes the example's
# model data and orbital analysis-case files and runs VORN_SAT_ACASE01 in a
# run folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
run_dir=build/example-run
rm -rf "$run_dir" && mkdir -p "$run_dir"
cp build/release/model/VORN_SAT.MDB build/release/model/VORN_SAT_ACASE01.acd "$run_dir"/
set +e
(cd "$run_dir" && ../release/model/VORN_SAT > VORN_SAT.out)
status=$?
set -e
echo "example: exit status $status; outputs in $run_dir:"
echo "example:   VORN_SAT.out (printed output), VORN_SAT_ACASE01.TMD (results, HDF5),"
echo "example:   VORN_SAT.MON (progress monitor), VORN_SAT.TRA (trace)"
exit "$status"
