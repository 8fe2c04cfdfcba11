#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the example model.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
exe=build/release/model/VORN_SAT
if [ ! -x "$exe" ]; then
  echo "example: built the library and the example's data files (build/release/model/VORN_SAT.MDB,"
  echo "example: VORN_SAT_ACASE01.acd); the example model's executable does not exist yet."
  exit 0
fi
run_dir=build/example-run
rm -rf "$run_dir" && mkdir -p "$run_dir"
cp build/release/model/VORN_SAT.MDB build/release/model/*.acd "$run_dir"/ 2>/dev/null || true
(cd "$run_dir" && "../release/model/VORN_SAT")
echo "example: outputs in $run_dir"
