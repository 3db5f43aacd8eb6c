#!/usr/bin/env bash
# The demo beside an application that already runs for the user: it starts nothing, names the
# running one and how to quit it, and ends with status 1. What tells it that one runs is the
# application's single-instance lock, held (not merely left behind by a killed run).
#
# Usage: demo_beside_running_application_test.sh VELMORAND_EXECUTABLE
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
app=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/velmorand-demo-test.XXXXXX")
app_pid=""
source "$root/scripts/lib/stop_processes.sh"
trap '[ -n "$app_pid" ] && stop_processes "$app_pid"; rm -rf "$work"' EXIT

source "$root/tests/scripts/failures.sh"
check() {
  local what=$1
  shift
  "$@" || fail "$what"
}

# A user of the test's own: runtime folder, settings and state; the desktop's proxy settings in
# memory; no session bus, so no keyring of the machine's.
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/home/.config
export VELMORAND_CONFIG_DIR=$work/config VELMORAND_STATE_DIR=$work/state VELMORAND_API_POOL=https://127.0.0.1:9
export GSETTINGS_BACKEND=memory QT_QPA_PLATFORM=offscreen
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
lock=$XDG_RUNTIME_DIR/velmorand/instance.lock

source "$root/scripts/lib/running_application.sh"
ran=""
running_application >/dev/null && ran=yes
check "with no application, none is said to run" test -z "$ran"
check "looking makes no lock file" test ! -e "$lock"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
# The instance listens once it holds the lock.
for _ in $(seq 200); do
  [ -S "$XDG_RUNTIME_DIR/velmorand/instance.socket" ] && break
  kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; exit 1; }
  sleep 0.1
done
check "the running application is named by its process id" test "$(running_application)" = "$app_pid"

status=0
bash "$root/scripts/run-demo.sh" >"$work/demo.out" 2>"$work/demo.err" || status=$?
check "the demo ends with status 1 (it ended with $status)" test "$status" = 1
check "the demo says that Velmorand runs, and which" grep -q "Velmorand is already running for this user (process $app_pid)" "$work/demo.err"
check "the demo says how to quit it" grep -q "kill $app_pid" "$work/demo.err"
check "the demo prints no sign-in details and builds nothing" test ! -s "$work/demo.out"
check "the running application goes on" kill -0 "$app_pid"

# Killed outright, the application leaves its lock file behind, held by nobody.
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
check "a killed application leaves its lock file" test -e "$lock"
ran=""
running_application >/dev/null && ran=yes
check "a lock file that nobody holds is no running application" test -z "$ran"

[ "$failures" -eq 0 ] || { echo "--- the demo said:" >&2; cat "$work/demo.err" >&2; }
finish
