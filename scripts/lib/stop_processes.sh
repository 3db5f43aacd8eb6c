# Sourced by the scripts that start helper processes.

# Stops the given processes: politely, then for good after five seconds.
stop_processes() {
  stop_processes_within 5 "$@"
}

# Stops the given processes: politely, then for good after SECONDS.
#
# Usage: stop_processes_within SECONDS PID...
stop_processes_within() {
  local pid tenths=$(($1 * 10))
  shift
  for pid in "$@"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "$@"; do
    for _ in $(seq "$tenths"); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
  done
}
