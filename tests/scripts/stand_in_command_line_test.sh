#!/usr/bin/env bash
# The command line the stand-in service prints for running the application against it, read back
# as the shell reads it: the service's address; with HTTPS, the test CA for the application; with
# local Trojan nodes, the same CA for the proxy core (SSL_CERT_FILE); then the application beside
# the service. Paths with a blank and a quote stay one word each.
#
# Usage: stand_in_command_line_test.sh BUILD_BIN_DIR CERTS_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velmorand-command-line-test.XXXXXX")
service_pid=""
source "$root/scripts/lib/stop_processes.sh"
trap '[ -n "$service_pid" ] && stop_processes "$service_pid"; rm -rf "$work"' EXIT
certs="$work/test's certs"
mkdir -p "$certs"
cp "$2"/ca.crt "$2"/server.crt "$2"/server.key "$certs/"
ca=$certs/ca.crt

source "$root/tests/scripts/failures.sh"

# The line the service prints, started with the given options (all it printed stays in
# service.out).
command_line() {
  local line=""
  "$bin/velmorand-stand-in-service" --port 0 --certs "$certs" "$@" >"$work/service.out" 2>&1 &
  service_pid=$!
  for _ in $(seq 100); do
    line=$(sed -n 's/^Run the application with: //p' "$work/service.out")
    [ -n "$line" ] && break
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  stop_processes "$service_pid"
  service_pid=""
  printf '%s' "$line"
}

# name | options | the words expected before the program, one per line, "@ADDRESS@" and "@CA@"
# standing for the service's address and the CA file
node=127.0.0.1:9:secret:Local
cases=(
  "HTTPS with local nodes|--https --trojan-node $node|VELMORAND_API_POOL=@ADDRESS@
VELMORAND_API_CA=@CA@
SSL_CERT_FILE=@CA@"
  "HTTPS with the sample nodes|--https|VELMORAND_API_POOL=@ADDRESS@
VELMORAND_API_CA=@CA@"
  "HTTP with local nodes|--trojan-node $node|VELMORAND_API_POOL=@ADDRESS@
SSL_CERT_FILE=@CA@"
  "HTTP with the sample nodes||VELMORAND_API_POOL=@ADDRESS@"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r -d '' name options expected <<<"$entry" || true
  expected=${expected%$'\n'}
  read -r -a option_words <<<"$options"
  line=$(command_line "${option_words[@]}")
  [ -n "$line" ] || { fail "$name: no command line in: $(cat "$work/service.out")"; continue; }
  eval "words=($line)"
  program=${words[-1]}
  unset 'words[-1]'
  [ "$program" = "$bin/velmorand" ] || fail "$name: runs $program, not $bin/velmorand"
  address=$(sed -n 's/^Velmorand stand-in service on //p' "$work/service.out")
  want=${expected//@ADDRESS@/$address}
  want=${want//@CA@/$ca}
  got=$(printf '%s\n' "${words[@]}")
  [ "$got" = "$want" ] || fail "$name: the environment is
$got
not
$want"
done

finish
