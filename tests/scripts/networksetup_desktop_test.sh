#!/usr/bin/env bash
# The networksetup stand-in and the desktop's proxy settings: every command that changes a proxy
# reaches the desktop, however gsettings writes its list of schemas; one the desktop does not take
# exits non-zero and leaves the proxy as the desktop has it, so that what the application reads
# back is what holds; on a desktop without proxy settings the commands change the stand-in's state
# alone. The desktop is the test stand-in of gsettings over a folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velmorand-networksetup-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$root/tests/scripts/failures.sh"
export PATH=$root/tests/scripts/stand_ins:$PATH DESKTOP_DB=$work/db VELMORAND_STATE_DIR=$work/state

networksetup() { bash "$root/tools/stand_ins/networksetup" "$@"; }

# A desktop with the proxy settings at their defaults and a service list of the given names.
fresh_desktop() {
  rm -rf "$work/db" "$work/state"
  mkdir -p "$work/db" "$work/state/networksetup"
  printf '%s\n' org.gnome.system.proxy org.gnome.system.proxy.http org.gnome.system.proxy.https \
    org.gnome.system.proxy.socks >"$work/db/schemas"
  printf '%s\n' "$@" >"$work/state/networksetup/services"
}

# Each setting given as "SCHEMA KEY=VALUE" is what the desktop holds.
desktop_holds() {
  local what=$1 setting got
  shift
  for setting in "$@"; do
    # shellcheck disable=SC2086 # schema and key, two words
    got=$(gsettings get ${setting%%=*})
    [ "$got" = "${setting#*=}" ] || fail "$what: the desktop holds ${setting%%=*}=$got, not ${setting#*=}"
  done
}

# One connect and disconnect as the application makes them: each command, then what the desktop
# holds after it.
steps=(
  "-setwebproxy Ethernet 127.0.0.1 1081|org.gnome.system.proxy.http host='127.0.0.1';org.gnome.system.proxy.http port=1081;org.gnome.system.proxy mode='manual'"
  "-setsecurewebproxy Ethernet 127.0.0.1 1081|org.gnome.system.proxy.https host='127.0.0.1';org.gnome.system.proxy.https port=1081"
  "-setsocksfirewallproxy Ethernet 127.0.0.1 1080|org.gnome.system.proxy.socks host='127.0.0.1';org.gnome.system.proxy.socks port=1080"
  "-setwebproxystate Ethernet off|org.gnome.system.proxy.http host='';org.gnome.system.proxy mode='manual'"
  "-setsecurewebproxystate Ethernet off|org.gnome.system.proxy.https host=''"
  "-setsocksfirewallproxystate Ethernet off|org.gnome.system.proxy.socks host='';org.gnome.system.proxy mode='none'"
  "-setsocksfirewallproxystate Ethernet on|org.gnome.system.proxy.socks host='127.0.0.1';org.gnome.system.proxy mode='manual'"
)
fresh_desktop Ethernet
for step in "${steps[@]}"; do
  IFS='|' read -r command expected <<<"$step"
  IFS=';' read -ra settings <<<"$expected"
  # shellcheck disable=SC2086 # the command's words
  networksetup $command >/dev/null 2>"$work/err" || fail "networksetup $command failed: $(cat "$work/err")"
  desktop_holds "after networksetup $command" "${settings[@]}"
done

# A desktop that does not take the change: the command fails, and the proxy stays as the desktop
# has it, for a proxy set before as for one never set.
touch "$work/db/read-only"
status=0
networksetup -setsocksfirewallproxystate Ethernet off >/dev/null 2>"$work/err" || status=$?
[ "$status" != 0 ] || fail "a switch the desktop did not take exited 0"
grep -q "The desktop's proxy settings could not be changed" "$work/err" \
  || fail "a switch the desktop did not take says: $(cat "$work/err")"
read_back=$(networksetup -getsocksfirewallproxy Ethernet)
[ "$read_back" = "$(printf 'Enabled: Yes\nServer: 127.0.0.1\nPort: 1080\nAuthenticated Proxy Enabled: 0')" ] \
  || fail "after a switch off the desktop did not take, the proxy reads back as
$read_back"
desktop_holds "after a switch the desktop did not take" "org.gnome.system.proxy.socks host='127.0.0.1'"
fresh_desktop Ethernet
touch "$work/db/read-only"
status=0
networksetup -setwebproxy Ethernet 127.0.0.1 1081 >/dev/null 2>&1 || status=$?
[ "$status" != 0 ] || fail "a proxy the desktop did not take exited 0"
read_back=$(networksetup -getwebproxy Ethernet)
[ "$read_back" = "$(printf 'Enabled: No\nServer: \nPort: 0\nAuthenticated Proxy Enabled: 0')" ] \
  || fail "after a proxy the desktop did not take, it reads back as
$read_back"

# A desktop without proxy settings: the stand-in's state alone changes.
fresh_desktop Ethernet
rm "$work/db/schemas"
networksetup -setsocksfirewallproxy Ethernet 127.0.0.1 1080 >/dev/null 2>"$work/err" \
  || fail "on a desktop without proxy settings the command failed: $(cat "$work/err")"
read_back=$(networksetup -getsocksfirewallproxy Ethernet)
[ "$(head -n 1 <<<"$read_back")" = "Enabled: Yes" ] || fail "on a desktop without proxy settings it reads back as
$read_back"
[ ! -e "$work/db/writes" ] || fail "a desktop without proxy settings was written: $(cat "$work/db/writes")"

finish
