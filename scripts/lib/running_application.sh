# Sourced by the scripts that start the application for this user.

# The process id of the Velmorand that runs for this user, if one does. The application holds its
# single-instance lock, in its runtime folder, for as long as it runs (a file lock, which the
# kernel drops when the process ends): a lock file that nobody holds is one a crash left behind.
running_application() {
  local folder lock holder fd
  if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ]; then
    folder=$XDG_RUNTIME_DIR/velmorand
  else
    folder=${TMPDIR:-/tmp}/velmorand-$(id -u)
  fi
  lock=$folder/instance.lock
  # Opened for reading, so that looking never makes a lock file where there was none.
  { exec {fd}<"$lock"; } 2>/dev/null || return 1
  if flock --nonblock "$fd"; then
    exec {fd}<&-
    return 1
  fi
  exec {fd}<&-
  # The lock file's first line is its holder's process id.
  holder=$(head -n 1 "$lock" 2>/dev/null) || true
  echo "${holder:-unknown}"
}
