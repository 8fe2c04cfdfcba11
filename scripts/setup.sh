#!/usr/bin/env bash
# Installs whatever the build, the tests and the benchmarks need from Debian's
# packages (the Python ones for the property-table generator's check, which the
# release test run makes, for the results readers of the docs and for pandas,
# which docs/parameter-cases.md reads a case CSV with; Debian installs them for
# its own /usr/bin/python3); with --fuzz also clang and its libFuzzer for the
# fuzz preset.
# Safe to re-run: it asks apt only when something is missing.
set -euo pipefail
usage() {
  cat <<'USAGE'
usage: bash scripts/setup.sh [--fuzz] [--help]

Installs with apt-get whichever of the Debian packages the build, the tests
and the benchmarks need is missing (as root, or through sudo); asks nothing
when all are present.

  --fuzz    also clang and its libFuzzer, for the fuzz preset
  --help    this text
USAGE
}
fuzz=0
for arg in "$@"; do
  case "$arg" in
    --fuzz) fuzz=1 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "setup.sh: unknown argument '$arg'" >&2; usage >&2; exit 2 ;;
  esac
done

packages=(
  g++ gfortran cmake ninja-build pkg-config
  libhdf5-dev hdf5-tools zlib1g-dev python3-h5py python3-matplotlib
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  python3-numpy python3-scipy python3-iapws python3-pandas
)
if [ "$fuzz" = 1 ]; then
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
