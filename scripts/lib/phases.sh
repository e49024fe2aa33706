# Named, timed phases for the long scripts (scripts/test, scripts/build-windows): each
# phase prints its name, its time is kept for the summary, and a failure anywhere (in a
# function or a subshell too) names the phase it happened in. Source after `set -euo
# pipefail`; set PHASES_NAME to the script's name.

PHASE_TIMES=()
current_phase="start"
phases_started=$SECONDS

set -E
trap 'phases_failed $?' ERR

phases_failed() {
  trap - ERR
  echo "${PHASES_NAME}: FAILED in phase: ${current_phase} (exit $1)" >&2
  print_phase_times >&2
}

# phase NAME COMMAND...: runs COMMAND as the phase NAME.
phase() {
  local name="$1" started=$SECONDS
  shift
  current_phase="$name"
  echo "== $name"
  "$@"
  PHASE_TIMES+=("$(printf '%6d s  %s' $((SECONDS - started)) "$name")")
}

print_phase_times() {
  echo "${PHASES_NAME}: phase times"
  local line
  for line in "${PHASE_TIMES[@]}"; do echo "  $line"; done
  printf '%8d s  in all\n' $((SECONDS - phases_started))
}
