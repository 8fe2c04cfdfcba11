#!/usr/bin/env bash
# Runs every fuzz target for a few seconds with the commands fuzz/README.md
# gives (its shell blocks from "## Run" on, in order; only -max_total_time is
# shortened), in a scratch folder, and fails when
#   - a command fails, or a target reports a fault;
#   - a target saves no new input in its corpus folder: it found nothing
#     interesting (the mark of a target that changes the current folder, so
#     that the relative corpus folder of the README is not the one it fills);
#   - a target leaves files in the folder it was started in (crash files
#     aside, which fail it anyway) or a private folder behind;
#   - a fuzz target of the build has no command in the README.
# Not part of the test suite: it needs the targets of the fuzz preset
# (fuzz/README.md, "Build"). Usage: bash fuzz/check_targets.sh [seconds]
set -euo pipefail
usage() {
  cat <<'USAGE'
usage: bash fuzz/check_targets.sh [seconds]

Runs every target of the fuzz build for the given seconds (1 or more, default
5) with the commands of fuzz/README.md, in a scratch folder, and fails when a
target reports a fault, finds nothing, leaves files behind or has no command
there.
Needs the fuzz preset's build (fuzz/README.md, "Build").

  --help    this text
USAGE
}
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  "" | *[!0-9]*) if [ -n "${1:-}" ]; then echo "check_targets.sh: not a number of seconds: '$1'" >&2; usage >&2; exit 2; fi ;;
  # libFuzzer takes a time of 0 as no limit: the check would never end.
  *[!0]*) ;;
  *) echo "check_targets.sh: the seconds must be at least 1: '$1'" >&2; usage >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then usage >&2; exit 2; fi
seconds="${1:-5}"
root="$(cd "$(dirname "$0")/.." && pwd)"
targets="$root/build/fuzz/fuzz"
if ! ls "$targets"/*_fuzz > /dev/null 2>&1; then
  echo "no fuzz targets in $targets: build them first (fuzz/README.md, Build)" >&2
  exit 2
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The README's commands name build/... and the presets from the repository's
# root: the scratch folder stands in for it.
ln -s "$root/build" "$work/build"
ln -s "$root/CMakePresets.json" "$work/CMakePresets.json"
mkdir -p "$work/.logs"

# The shell blocks of the README from "## Run" on, one file per block.
python3 - "$root/fuzz/README.md" "$work/.logs" << 'PY'
import re, sys, textwrap
text = open(sys.argv[1]).read()
text = text[text.index("## Run"):]
for k, block in enumerate(re.findall(r"^ *```sh\n(.*?)^ *```", text, re.S | re.M)):
    open(f"{sys.argv[2]}/block{k:02d}.sh", "w").write(textwrap.dedent(block))
PY

leftovers() { ls -d /dev/shm/tna-*fuzz* /tmp/tna-*fuzz* /tmp/tna_*fuzz* 2> /dev/null | sort || true; }
before_private="$(leftovers)"

# Every fuzzer command of the README goes through fuzz_run.
cat > "$work/.logs/prelude.sh" << EOF2
set -euo pipefail
seconds=$seconds
fuzz_run() {
  local target="\$1"; shift
  local name; name="\$(basename "\$target")"
  local corpus="\${@: -1}"
  local args=() a
  for a in "\$@"; do
    case "\$a" in -max_total_time=*) a="-max_total_time=\$seconds" ;; esac
    args+=("\$a")
  done
  local files_before; files_before="\$(ls -A | grep -v '^\.logs\$' | sort)"
  local inputs_before; inputs_before="\$(ls -A "\$corpus" | wc -l)"
  if ! "\$target" "\${args[@]}" > ".logs/\$name.log" 2>&1; then
    echo "\$name: the fuzzer failed"; tail -20 ".logs/\$name.log"; return 1
  fi
  if grep -q "no interesting inputs were found" ".logs/\$name.log"; then
    echo "\$name: no interesting inputs were found"; return 1
  fi
  local inputs_after; inputs_after="\$(ls -A "\$corpus" | wc -l)"
  if [ "\$inputs_after" -le "\$inputs_before" ]; then
    echo "\$name: no new input in \$corpus (\$inputs_before before, \$inputs_after after)"; return 1
  fi
  local files_after; files_after="\$(ls -A | grep -v '^\.logs\$' | sort)"
  if [ "\$files_after" != "\$files_before" ]; then
    echo "\$name: left files in the folder it was started in:"; diff <(echo "\$files_before") <(echo "\$files_after") || true
    return 1
  fi
  echo "\$name: \$((inputs_after - inputs_before)) new inputs in \$corpus (\$(grep -o 'cov: [0-9]*' ".logs/\$name.log" | tail -1))"
  echo "\$name" >> .logs/ran
}
EOF2

cd "$work"
touch .logs/ran
for block in .logs/block*.sh; do
  sed -E 's#^build/fuzz/fuzz/#fuzz_run build/fuzz/fuzz/#' "$block" > "$block.run"
  if ! bash -c "source .logs/prelude.sh; source '$block.run'"; then
    echo "FAILED: the README block"; cat "$block"
    exit 1
  fi
done

status=0
for target in "$targets"/*_fuzz; do
  name="$(basename "$target")"
  if ! grep -qx "$name" .logs/ran; then
    echo "$name: fuzz/README.md gives no command that runs it"
    status=1
  fi
done
after_private="$(leftovers)"
if [ "$after_private" != "$before_private" ]; then
  echo "private folders left behind:"; diff <(echo "$before_private") <(echo "$after_private") || true
  status=1
fi
[ "$status" -eq 0 ] && echo "every fuzz target found interesting inputs"
exit "$status"
