#!/usr/bin/env bash
# Installs what is missing, builds what the tests need of the release and
# sanitizer presets (tna_for_tests: all but the benchmarks) and runs every
# test in both; each phase starts with a line that gives its clock time
# and the time since the start, and the run ends with the time of each phase
# and of all, then the lines that sum up each preset's result (a preset not
# reached with the reason; a build or test run stopped by a signal as such)
# and the tests counted over both, naming a preset whose tests did not all run.
# The exit status is 0 only when both presets built and passed every test.
set -euo pipefail
usage() {
  cat <<'USAGE'
usage: bash scripts/test.sh [--help]

Installs the packages that are missing (scripts/setup.sh), then builds what
the tests need of the release and asan presets (the target tna_for_tests:
all but the benchmarks, which scripts/build.sh builds) and runs every test
of each (ctest), release first;
a build or a test run that fails ends the script there with a non-zero exit
status. Each phase (setup, build and tests of each preset) starts with a line
"== <clock time> (+<minutes:seconds> since the start) <phase>"; the run ends
with the minutes and seconds of each phase and of all, then the lines that
sum up each preset (a preset not reached: why not) and the tests of both
("test.sh: <n> passed, <n> failed", followed by "; asan did not run to its
end" when the asan tests did not all run).
Stopped by a signal (SIGINT, SIGTERM, SIGHUP) once what it runs has ended
(at once when the signal reaches that too, as an interrupt from the terminal
does), it says which build or test run the signal stopped and exits with
status 128 + the signal's number.

  --help    this text

Environment: TNA_JOBS=<n> builds with n jobs and runs n tests at a time, a
whole number from 1 to 9999 (default: all cores).
USAGE
}
for arg in "$@"; do
  case "$arg" in
    -h | --help) usage; exit 0 ;;
    *) echo "test.sh: unknown argument '$arg'" >&2; usage >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
source scripts/jobs.sh
# As many tests at a time as build jobs, by default as cores: on two cores
# four tests at a time took longer in all than two, and each of them twice as
# long.
tna_jobs test.sh

presets=(release asan)
# One entry per preset reached: "<preset>: <result>"; the presets after them
# were not run, for the reason in `stopped`; the tests counted over the
# presets whose test runs finished.
summary=()
stopped="the setup failed"
passed=0
failed=0
# The presets whose test runs finished (their counts are in those sums).
finished=()
# The phases started, each "<name> <seconds since the start>", for their
# lines and the times at the end.
phases=()
minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
start_phase() {
  phases+=("$1 $SECONDS")
  echo "== $(date +%T) (+$(minutes "$SECONDS") since the start) $1"
}
print_times() {
  local line="" i name start end
  for i in "${!phases[@]}"; do
    name=${phases[$i]% *}
    start=${phases[$i]##* }
    end=$SECONDS
    if [ $((i + 1)) -lt ${#phases[@]} ]; then end=${phases[$((i + 1))]##* }; fi
    line+=", $name $(minutes $((end - start)))"
  done
  echo "test.sh: $(minutes "$SECONDS") in all${line:+:${line#,}}"
}
print_summary() {
  local line="test.sh:" entry preset
  print_times
  for entry in "${summary[@]}"; do line+=" $entry;"; done
  for preset in "${presets[@]:${#summary[@]}}"; do line+=" $preset: not run, $stopped;"; done
  echo "${line%;}"
  # The closing line in the plain form test reports end with, and the presets
  # whose tests did not all run (stopped, failed or not reached): the count
  # of the others alone would read as a clean run.
  if [ ${#finished[@]} -gt 0 ]; then
    line="test.sh: $passed passed, $failed failed"
    for preset in "${presets[@]}"; do
      if [[ " ${finished[*]} " != *" $preset "* ]]; then line+="; $preset did not run to its end"; fi
    done
    echo "$line"
  fi
}
trap print_summary EXIT
# What a signal stops: the entry of the preset whose build or tests run (none
# during the setup) and the reason the presets after it were not run. The
# shell runs the trap once the command it waits for has ended.
interrupted_entry=""
interrupted_reason="the setup was interrupted by"
on_signal() {
  trap - INT TERM HUP
  if [ -n "$interrupted_entry" ]; then summary[${#summary[@]} - 1]="$interrupted_entry SIG$1"; fi
  stopped="$interrupted_reason SIG$1"
  exit $((128 + $2))
}
trap 'on_signal INT 2' INT
trap 'on_signal TERM 15' TERM
trap 'on_signal HUP 1' HUP

start_phase setup
bash scripts/setup.sh
for preset in "${presets[@]}"; do
  start_phase "build $preset"
  summary+=("$preset: build failed")
  stopped="the $preset build failed"
  interrupted_entry="$preset: build interrupted by"
  interrupted_reason="the $preset build was interrupted by"
  bash scripts/build.sh "$preset" tna_for_tests
  start_phase "test $preset"
  summary[${#summary[@]} - 1]="$preset: tests did not finish"
  stopped="the $preset tests did not finish"
  interrupted_entry="$preset: tests interrupted by"
  interrupted_reason="the $preset tests were interrupted by"
  log=$(mktemp)
  status=0
  ctest --preset "$preset" -j "$jobs" | tee "$log" || status=$?
  # ctest's own count: "<p>% tests passed, <f> tests failed out of <n>".
  counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$log" | tail -n 1)
  rm -f "$log"
  if [ -n "$counts" ]; then
    read -r preset_failed total <<<"$counts"
    summary[${#summary[@]} - 1]="$preset: $((total - preset_failed)) of $total tests passed, $preset_failed failed"
    passed=$((passed + total - preset_failed))
    failed=$((failed + preset_failed))
    finished+=("$preset")
    stopped="the $preset tests failed"
  fi
  if [ "$status" -ne 0 ]; then exit "$status"; fi
  # Counted: a signal from here on stops nothing of this preset's.
  interrupted_entry=""
  interrupted_reason="the run was interrupted by"
done
