# The number of jobs the scripts build (and scripts/test.sh tests) with, for
# build.sh, example.sh and test.sh, which source this file; not a command of
# its own.
#
#   tna_jobs <script name>    sets `jobs` from TNA_JOBS (unset or empty: all
#                             cores)
#
# TNA_JOBS must be a whole number from 1 to 9999 in plain digits (no sign, no
# leading 0). cmake and ctest do not refuse the others as a user who set it
# to share a machine would expect: a word that is no number is reported and
# the build runs at its default, every core; "-2" is taken as an argument of
# its own; 0 passes without a word. Any other value ends the calling script
# with exit status 2, naming it, before the script starts anything.
tna_jobs() {
  jobs="${TNA_JOBS:-$(nproc)}"
  if ! [[ "$jobs" =~ ^[1-9][0-9]{0,3}$ ]]; then
    echo "$1: TNA_JOBS must be a whole number from 1 to 9999, not '$jobs'" >&2
    exit 2
  fi
}
