#!/usr/bin/env bash
# The scripts of scripts/ on their command lines: --help prints the usage and
# exits 0 without building or installing anything; an unknown argument gives
# the usage on stderr and exit status 2; a TNA_JOBS that is not a whole
# number from 1 to 9999 is refused before anything runs; test.sh sums up both
# presets on its last lines and keeps the exit status of what failed. cmake,
# ctest, apt-get, sudo and dpkg-query are stand-ins here that note every call,
# so nothing is built or installed; test.sh and example.sh run from a copy
# whose setup and build scripts are stand-ins too.
#
#   bash tests/scripts/scripts_test.sh <repository>
set -uo pipefail
# The user's own TNA_JOBS (the README's `TNA_JOBS=3 bash scripts/test.sh`
# runs this test with it set) is no part of the cases below: each case sets
# it in its environment or runs without it.
unset TNA_JOBS
repo=$(cd "${1:?repository folder}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Stand-ins: every call is noted in $work/calls; ctest answers as
# STUB_CTEST_<preset> says ("pass", "fail", "crash": it ends before its
# count, or "wait": it notes in $work/running that it runs and waits to be
# stopped). The note is written by the shell itself, not by a command such as
# touch: a shell that receives SIGINT while it waits for a command that then
# exits normally takes the signal as the command's to handle, and goes on;
# the signal, sent as soon as the note is there, could find the stand-in
# still waiting for touch (one run in eight where the note was watched
# without a pause) and leave it asleep for its 300 s.
mkdir -p "$work/bin"
for tool in cmake apt-get sudo dpkg-query; do
  printf '#!/usr/bin/env bash\necho "%s $*" >> "%s/calls"\nexit 0\n' "$tool" "$work" > "$work/bin/$tool"
done
cat > "$work/bin/ctest" <<STUB
#!/usr/bin/env bash
echo "ctest \$*" >> "$work/calls"
preset=\$2
answer=STUB_CTEST_\$preset
if [ "\${!answer:-pass}" = fail ]; then
  echo "80% tests passed, 1 tests failed out of 5"
  exit 8
fi
if [ "\${!answer:-pass}" = crash ]; then
  echo "Segmentation fault" >&2
  exit 139
fi
if [ "\${!answer:-pass}" = wait ]; then
  : > "$work/running"
  sleep 300
fi
echo "100% tests passed, 0 tests failed out of 5"
STUB
chmod +x "$work/bin"/*
export PATH="$work/bin:$PATH"

# --help and an unknown argument, for every script.
for script in test build example setup; do
  rm -f "$work/calls"
  out=$(bash "$repo/scripts/$script.sh" --help 2> "$work/err")
  status=$?
  [ "$status" -eq 0 ] || fail "$script.sh --help: exit status $status"
  [[ "$out" == "usage: bash scripts/$script.sh"* ]] || fail "$script.sh --help: no usage on stdout"
  [ -s "$work/err" ] && fail "$script.sh --help: wrote to stderr"
  if [ "$script" != setup ] && [[ "$out" != *TNA_JOBS* ]]; then fail "$script.sh --help: TNA_JOBS not named"; fi
  [ -e "$work/calls" ] && fail "$script.sh --help: started $(head -n 1 "$work/calls")"

  rm -f "$work/calls"
  out=$(bash "$repo/scripts/$script.sh" --no-such-option 2> "$work/err")
  status=$?
  [ "$status" -eq 2 ] || fail "$script.sh --no-such-option: exit status $status"
  [ -z "$out" ] || fail "$script.sh --no-such-option: wrote to stdout"
  grep -q "usage: bash scripts/$script.sh" "$work/err" || fail "$script.sh --no-such-option: no usage on stderr"
  [ -e "$work/calls" ] && fail "$script.sh --no-such-option: started $(head -n 1 "$work/calls")"
done

# The fuzz targets' check: its usage, and no run on a word it cannot take.
out=$(bash "$repo/fuzz/check_targets.sh" --help 2> "$work/err")
status=$?
[ "$status" -eq 0 ] || fail "check_targets.sh --help: exit status $status"
[[ "$out" == "usage: bash fuzz/check_targets.sh"* ]] || fail "check_targets.sh --help: no usage on stdout"
[ -s "$work/err" ] && fail "check_targets.sh --help: wrote to stderr"
out=$(bash "$repo/fuzz/check_targets.sh" --no-such-option 2> "$work/err")
status=$?
[ "$status" -eq 2 ] || fail "check_targets.sh --no-such-option: exit status $status"
grep -q "usage: bash fuzz/check_targets.sh" "$work/err" || fail "check_targets.sh --no-such-option: no usage on stderr"
# Seconds it cannot take (libFuzzer runs without end for 0) are refused before
# any target runs: a copy of the script beside a stand-in target that notes
# its calls, and the README block that runs it.
mkdir -p "$work/fuzzrepo/fuzz" "$work/fuzzrepo/build/fuzz/fuzz"
cp "$repo/fuzz/check_targets.sh" "$work/fuzzrepo/fuzz/"
printf '#!/usr/bin/env bash\necho "stub_fuzz $*" >> "%s/calls"\nexit 0\n' "$work" > "$work/fuzzrepo/build/fuzz/fuzz/stub_fuzz"
chmod +x "$work/fuzzrepo/build/fuzz/fuzz/stub_fuzz"
printf '## Run\n\n```sh\nmkdir -p corpus/stub\nbuild/fuzz/fuzz/stub_fuzz -max_total_time=300 corpus/stub\n```\n' \
  > "$work/fuzzrepo/fuzz/README.md"
for seconds in 0 00 -5 5s; do
  rm -f "$work/calls"
  out=$(timeout 60 bash "$work/fuzzrepo/fuzz/check_targets.sh" "$seconds" 2> "$work/err")
  status=$?
  [ "$status" -eq 2 ] || fail "check_targets.sh $seconds: exit status $status, expected 2"
  grep -q "'$seconds'" "$work/err" || fail "check_targets.sh $seconds: stderr does not name '$seconds'"
  grep -q "usage: bash fuzz/check_targets.sh" "$work/err" || fail "check_targets.sh $seconds: no usage on stderr"
  [ -e "$work/calls" ] && fail "check_targets.sh $seconds: ran $(head -n 1 "$work/calls")"
done

# test.sh's exit status, its summary and closing lines and the stand-ins it
# called, against the case's expected ones ($name, $status, $out and the
# expected_* variables of the case being read).
check_outcome() {
  [ "$status" -eq "$expected_status" ] || fail "test.sh, $name: exit status $status, expected $expected_status"
  # Without counts there is no closing line: the summary is the last line.
  if [ -n "$expected_closing" ]; then
    summary=$(printf '%s\n' "$out" | tail -n 2 | head -n 1)
    last=$(printf '%s\n' "$out" | tail -n 1)
    [ "$last" = "$expected_closing" ] || fail "test.sh, $name: last line '$last', expected '$expected_closing'"
  else
    summary=$(printf '%s\n' "$out" | tail -n 1)
  fi
  [ "$summary" = "$expected_summary" ] || fail "test.sh, $name: summary '$summary', expected '$expected_summary'"
  calls=$(paste -sd, "$work/calls")
  [ "$calls" = "$expected_calls" ] || fail "test.sh, $name: calls '$calls', expected '$expected_calls'"
}

# test.sh as .ci/run calls it, from a copy with stand-in setup and build
# scripts (STUB_SETUP_FAIL set: the setup fails; STUB_BUILD_FAIL names a preset
# whose build fails; STUB_BUILD_WAIT one whose build notes in $work/running
# that it runs, as the ctest stand-in does, and waits to be stopped). The
# summary names every preset, the ones not reached with the reason.
mkdir -p "$work/repo/scripts"
cp "$repo/scripts/test.sh" "$repo/scripts/example.sh" "$repo/scripts/jobs.sh" "$work/repo/scripts/"
cat > "$work/repo/scripts/setup.sh" <<STUB
echo "setup" >> "$work/calls"
[ -z "\${STUB_SETUP_FAIL:-}" ]
STUB
cat > "$work/repo/scripts/build.sh" <<STUB
echo "build \$*" >> "$work/calls"
if [ "\$1" = "\${STUB_BUILD_WAIT:-}" ]; then
  : > "$work/running"
  sleep 300
fi
[ "\$1" != "\${STUB_BUILD_FAIL:-}" ]
STUB
# Tests run as many at a time as the machine has cores, or TNA_JOBS.
jobs=$(nproc)
# case | environment | exit status | summary line | closing line | calls
cases=(
  "all pass||0|test.sh: release: 5 of 5 tests passed, 0 failed; asan: 5 of 5 tests passed, 0 failed|test.sh: 10 passed, 0 failed|setup,build release tna_for_tests,ctest --preset release -j $jobs,build asan tna_for_tests,ctest --preset asan -j $jobs"
  "asan fails|STUB_CTEST_asan=fail|8|test.sh: release: 5 of 5 tests passed, 0 failed; asan: 4 of 5 tests passed, 1 failed|test.sh: 9 passed, 1 failed|setup,build release tna_for_tests,ctest --preset release -j $jobs,build asan tna_for_tests,ctest --preset asan -j $jobs"
  "release fails|STUB_CTEST_release=fail|8|test.sh: release: 4 of 5 tests passed, 1 failed; asan: not run, the release tests failed|test.sh: 4 passed, 1 failed; asan did not run to its end|setup,build release tna_for_tests,ctest --preset release -j $jobs"
  "release tests crash|STUB_CTEST_release=crash|139|test.sh: release: tests did not finish; asan: not run, the release tests did not finish||setup,build release tna_for_tests,ctest --preset release -j $jobs"
  "release build fails|STUB_BUILD_FAIL=release|1|test.sh: release: build failed; asan: not run, the release build failed||setup,build release tna_for_tests"
  "asan build fails|STUB_BUILD_FAIL=asan|1|test.sh: release: 5 of 5 tests passed, 0 failed; asan: build failed|test.sh: 5 passed, 0 failed; asan did not run to its end|setup,build release tna_for_tests,ctest --preset release -j $jobs,build asan tna_for_tests"
  "tests at TNA_JOBS|TNA_JOBS=3|0|test.sh: release: 5 of 5 tests passed, 0 failed; asan: 5 of 5 tests passed, 0 failed|test.sh: 10 passed, 0 failed|setup,build release tna_for_tests,ctest --preset release -j 3,build asan tna_for_tests,ctest --preset asan -j 3"
  "setup fails|STUB_SETUP_FAIL=1|1|test.sh: release: not run, the setup failed; asan: not run, the setup failed||setup"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name environment expected_status expected_summary expected_closing expected_calls <<<"$entry"
  rm -f "$work/calls"
  out=$(env $environment bash "$work/repo/scripts/test.sh" 2>&1)
  status=$?
  check_outcome
done

# test.sh stopped by a signal while it builds or tests, as an interrupt from
# the terminal stops it (the signal reaches every process of its group): the
# summary says what the signal stopped and names it, the presets after it
# were not run for that reason, and the exit status is 128 + the signal's
# number. The signal is sent once the stand-in notes that it runs; the
# bound on that wait only catches a hang.
# case | environment | signal | exit status | summary line | closing line | calls
interrupts=(
  "INT during the asan build|STUB_BUILD_WAIT=asan|INT|130|test.sh: release: 5 of 5 tests passed, 0 failed; asan: build interrupted by SIGINT|test.sh: 5 passed, 0 failed; asan did not run to its end|setup,build release tna_for_tests,ctest --preset release -j $jobs,build asan tna_for_tests"
  "TERM during the release build|STUB_BUILD_WAIT=release|TERM|143|test.sh: release: build interrupted by SIGTERM; asan: not run, the release build was interrupted by SIGTERM||setup,build release tna_for_tests"
  "INT during the release tests|STUB_CTEST_release=wait|INT|130|test.sh: release: tests interrupted by SIGINT; asan: not run, the release tests were interrupted by SIGINT||setup,build release tna_for_tests,ctest --preset release -j $jobs"
)
for entry in "${interrupts[@]}"; do
  IFS='|' read -r name environment signal expected_status expected_summary expected_closing expected_calls <<<"$entry"
  rm -f "$work/calls" "$work/running"
  # Job control gives test.sh a process group of its own, as a terminal's
  # foreground job has, and leaves its SIGINT as it is.
  set -m
  env $environment bash "$work/repo/scripts/test.sh" > "$work/out" 2>&1 &
  pid=$!
  set +m
  for _ in $(seq 1 1200); do
    [ -e "$work/running" ] && break
    sleep 0.1
  done
  [ -e "$work/running" ] || fail "test.sh, $name: the stand-in did not start"
  kill -"$signal" -- -"$pid"
  wait "$pid"
  status=$?
  out=$(cat "$work/out")
  check_outcome
done

# Each phase test.sh reaches starts with a line that gives its clock time and
# the time since the start, and the line before the summary gives the time of
# each of them and of all.
# environment | phases reached
phase_cases=(
  "|setup,build release,test release,build asan,test asan"
  "STUB_BUILD_FAIL=release|setup,build release"
)
for entry in "${phase_cases[@]}"; do
  IFS='|' read -r environment expected_phases <<<"$entry"
  out=$(env $environment bash "$work/repo/scripts/test.sh" 2>&1)
  time_re='[0-9]+:[0-5][0-9]'
  phases=$(printf '%s\n' "$out" | sed -nE "s/^== [0-2][0-9]:[0-5][0-9]:[0-5][0-9] \(\+$time_re since the start\) (.*)$/\1/p" |
    paste -sd,)
  [ "$phases" = "$expected_phases" ] || fail "test.sh ($environment): phase lines '$phases', expected '$expected_phases'"
  times_re="^test.sh: $time_re in all: ${expected_phases//,/ $time_re, } $time_re\$"
  printf '%s\n' "$out" | grep -qE "$times_re" || fail "test.sh ($environment): no line '$times_re' in: $out"
done

# TNA_JOBS: a value cmake or ctest would not take as a limit of that many
# jobs is refused with exit status 2, naming it, before the script starts
# anything (not the setup either); the bounds themselves are taken. build.sh
# runs from the repository with the cmake stand-in, example.sh and test.sh
# from the copy above.
for script in "$repo/scripts/build.sh" "$work/repo/scripts/example.sh" "$work/repo/scripts/test.sh"; do
  name=$(basename "$script")
  for value in abc 0 -2 03 10000 "2 3" 1.5; do
    rm -f "$work/calls"
    out=$(TNA_JOBS="$value" bash "$script" 2> "$work/err")
    status=$?
    [ "$status" -eq 2 ] || fail "$name at TNA_JOBS='$value': exit status $status, expected 2"
    [ -z "$out" ] || fail "$name at TNA_JOBS='$value': wrote to stdout: $out"
    expected="$name: TNA_JOBS must be a whole number from 1 to 9999, not '$value'"
    [ "$(cat "$work/err")" = "$expected" ] || fail "$name at TNA_JOBS='$value': stderr '$(cat "$work/err")', expected '$expected'"
    [ -e "$work/calls" ] && fail "$name at TNA_JOBS='$value': started $(head -n 1 "$work/calls")"
  done
done
for value in 1 9999; do
  rm -f "$work/calls"
  TNA_JOBS=$value bash "$repo/scripts/build.sh" release tna_for_tests > /dev/null 2>&1 ||
    fail "build.sh at TNA_JOBS=$value: refused"
  calls=$(paste -sd, "$work/calls")
  expected="cmake --preset release,cmake --build --preset release -j $value --target tna_for_tests"
  [ "$calls" = "$expected" ] || fail "build.sh at TNA_JOBS=$value: calls '$calls', expected '$expected'"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
