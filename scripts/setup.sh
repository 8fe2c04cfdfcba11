#!/usr/bin/env bash
# Installs whatever the build, the tests and the benchmarks need from Debian's
# packages (the Python ones for the property-table generator's check, which the
# release test run makes); with --fuzz also clang and its libFuzzer for the
# fuzz preset.
# Safe to re-run: it asks apt only when something is missing.
set -euo pipefail

packages=(
  g++ gfortran cmake ninja-build pkg-config
  libhdf5-dev hdf5-tools zlib1g-dev python3-h5py python3-matplotlib
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  python3-numpy python3-scipy python3-iapws
)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
