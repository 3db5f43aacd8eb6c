#!/usr/bin/env bash
# The demo in one command: installs what the project needs, builds in build/ only what the demo
# runs (the application, its resources and the stand-in service; scripts/run-tests.sh builds the
# rest), starts the stand-in subscription service with three Trojan nodes on this machine (v2ray
# on 127.0.0.1 with the test certificate) and the application pointed at it with throwaway
# settings, login item and secrets, and prints the demo account to sign in with. Before the build
# it says in one line when the kill switch cannot work from where the checkout lies. However it
# ends (its application quit or killed, Ctrl+C, the terminal closed, `kill`), it stops everything
# it started and puts the desktop's proxy settings back as they were, to the end even when
# interrupted again meanwhile; of the demo, only the marks of kill-switch rules still loaded stay
# behind.
# Only one Velmorand runs per user: two would share the desktop's system proxy, the kill switch's
# rules and the ports 1080/1081, and the one starting would clear what the running one holds as if
# a crash had left it. So while one runs, the demo says so and stops.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

source scripts/lib/running_application.sh

# Ends the demo, status 1, when Velmorand runs for this user (before the demo's own has started,
# or because the demo's was handed over to one started meanwhile).
stop_when_another_runs() {
  local pid
  pid=$(running_application) || return 0
  cat >&2 <<EOF
Velmorand is already running for this user (process $pid), so the demo does not start its own:
two would share the system proxy and the kill switch.
Quit it first (in its window: menu Velmorand > 退出 (Quit), or Ctrl+Q; or: kill $pid), then run
scripts/run-demo.sh again.
EOF
  exit 1
}

stop_when_another_runs
source scripts/lib/kill_switch_notice.sh
# Said before the build, which may take minutes: the folders the checkout lies in decide it.
checkout_notice=$(checkout_kill_switch_notice "$root")
[ -n "$checkout_notice" ] && echo "$checkout_notice"
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Every core unless CMAKE_BUILD_PARALLEL_LEVEL says how many jobs.
cmake --build build --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target velmorand_demo

certs=$root/build/certs
app_pid=""
demo=""

source scripts/lib/stop_processes.sh
source scripts/lib/demo_rules_left.sh
source scripts/lib/desktop_proxy.sh
source scripts/lib/clean_up_on_any_ending.sh

# Stops the given processes, the application first: it takes a live connection down while the
# nodes still answer, and is given longer than its own limit on quitting (15 s), in which it
# releases the kill switch's rules. Then puts the desktop's proxy settings back, keeps the marks
# of rules still loaded and removes the throwaway folder.
stop_demo() {
  local pid helpers=()
  echo
  echo "Stopping the demo."
  for pid in "$@"; do
    if [ "$pid" = "$app_pid" ]; then
      stop_processes_within 20 "$pid"
    else
      helpers+=("$pid")
    fi
  done
  [ ${#helpers[@]} -gt 0 ] && stop_processes "${helpers[@]}"
  if [ -n "$demo" ]; then
    restore_desktop_proxy "$demo/desktop-proxy"
    keep_demo_rules_left "$demo/config/settings.json"
    rm -rf "$demo"
  fi
  echo "The demo has stopped."
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for_port() {
  for _ in $(seq 100); do
    python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 0.2)' "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "Nothing listens on 127.0.0.1:$1. The logs so far:" >&2
  tail -n 20 "$demo"/*.log >&2 || true
  exit 1
}

# The build may have taken a while: someone may have started the application meanwhile.
stop_when_another_runs

clean_up_on_any_ending stop_demo "The demo is still stopping: it ends by itself once everything it started has stopped."
demo=$(mktemp -d "${TMPDIR:-/tmp}/velmorand-demo.XXXXXX")

# Each started in a session of its own, so that neither Ctrl+C nor a closed terminal reaches
# them: the clean-up stops them in order.
nodes=()
for node in "香港 01:香港" "东京 02:日本" "新加坡 03:新加坡"; do
  port=$(free_port)
  password=$(openssl rand -hex 16)
  setsid bash scripts/demo-trojan-server.sh "$port" "$password" "$certs" "$demo" >"$demo/trojan-$port.log" 2>&1 &
  wait_for_port "$port"
  nodes+=(--trojan-node "127.0.0.1:$port:$password:$node")
done

api_port=$(free_port)
setsid build/bin/velmorand-stand-in-service --https --port "$api_port" --certs "$certs" "${nodes[@]}" >"$demo/service.log" 2>&1 &
wait_for_port "$api_port"
account=""
for _ in $(seq 50); do
  account=$(sed -n 's/^Test account: //p' "$demo/service.log")
  [ -n "$account" ] && break
  sleep 0.1
done

echo
echo "Velmorand demo: the stand-in service on https://127.0.0.1:$api_port with three local Trojan nodes."
echo "Sign in with:"
echo "    e-mail:   ${account%% / *}"
echo "    password: ${account#* / }"
echo "Password-reset codes show in $demo/service.log. Press Ctrl+C to stop everything."
# The folders the build made below the checkout count too; the checkout's own were told above.
[ -z "$checkout_notice" ] && kill_switch_notice build/bin
echo

carry_demo_rules_left "$demo/config"
note_desktop_proxy "$demo/desktop-proxy"
# The core checks the local nodes' certificates against the test CA (SSL_CERT_FILE). The login
# item and the remembered password stay in the demo's folder: in the desktop's, they would outlive
# the demo and take the place of an installed application's.
VELMORAND_API_POOL="https://127.0.0.1:$api_port" \
VELMORAND_API_CA="$certs/ca.crt" \
VELMORAND_CONFIG_DIR="$demo/config" \
SSL_CERT_FILE="$certs/ca.crt" \
VELMORAND_STATE_DIR="$demo/state" \
VELMORAND_AUTOSTART_DIR="$demo/autostart" \
VELMORAND_SECRETS_DIR="$demo/secrets" \
  setsid build/bin/velmorand &
app_pid=$!
app_status=0
wait "$app_pid" || app_status=$?
stop_when_another_runs
exit "$app_status"
