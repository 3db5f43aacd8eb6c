# Sourced by the scripts that leave programs and settings behind unless they clean up. A script
# ends by itself (its last command, `exit`, a failed command under `set -e`), or by a signal: Ctrl+C
# (SIGINT) or Ctrl+\ (SIGQUIT) from its terminal, the terminal closed (SIGHUP), `kill` (SIGTERM), or
# its output gone (SIGPIPE). Whichever comes first starts the clean-up, and the clean-up then runs
# to its end: a further signal only has the script say that it is still stopping. The clean-up
# runs in a child that ignores those signals, and so do the programs it runs (a terminal's Ctrl+C
# reaches every program in the foreground, and a closed terminal fails every write): it would go
# on to its end even with the script itself killed outright.

# Makes every ending of the script run FUNCTION once, to its end, given the process ids of the
# programs the script started in the background that still run (those a signal came between
# starting and noting included); the script then ends with its own status, or 128 plus the
# signal's number. A further signal meanwhile has the script say STILL_STOPPING.
#
# Usage: clean_up_on_any_ending FUNCTION STILL_STOPPING
clean_up_on_any_ending() {
  clean_up_function=$1
  still_stopping=$2
  trap 'end_with $?' EXIT
  trap 'end_with 129' HUP
  trap 'end_with 130' INT
  trap 'end_with 131' QUIT
  trap 'end_with 141' PIPE
  trap 'end_with 143' TERM
}

end_with() {
  local status=$1 running clean_up
  # Ignored while the clean-up starts, so that it starts ignoring them (and never twice).
  trap '' HUP INT QUIT PIPE TERM
  trap - EXIT
  # Nothing it meets stops the clean-up: not a failed step, nor a write to a terminal gone.
  set +e
  running=$(jobs -pr)
  # shellcheck disable=SC2086 # one process id a word
  "$clean_up_function" $running &
  clean_up=$!
  # On a line of its own, after the "^C" a terminal shows.
  trap 'echo; echo "$still_stopping"' HUP INT QUIT TERM
  # A signal cuts the wait short, not the clean-up.
  until wait "$clean_up"; [ $? -le 128 ] || ! kill -0 "$clean_up" 2>/dev/null; do :; done
  exit "$status"
}
