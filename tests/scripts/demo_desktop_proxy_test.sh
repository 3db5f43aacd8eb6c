#!/usr/bin/env bash
# The demo puts the desktop's proxy settings back as they were before its application started,
# whatever the application left: a proxy turned off by disconnecting (which clears the hosts and
# the mode, and leaves the ports), or one still pointing at the application's ports because it was
# killed while connected. Settings it did not change are not written. The desktop is a stand-in
# gsettings over a folder; the application's changes are made through the networksetup stand-in,
# as the application makes them, and each of them reaches the desktop.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velmorand-demo-proxy-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$root/scripts/lib/desktop_proxy.sh"
source "$root/tests/scripts/failures.sh"

# The desktop: the test stand-in of gsettings over a folder, which lists its schemas a line at a
# time with the proxy's early, as gsettings does.
export PATH=$root/tests/scripts/stand_ins:$PATH DESKTOP_DB=$work/db VELMORAND_STATE_DIR=$work/state

settings=("org.gnome.system.proxy mode" "org.gnome.system.proxy autoconfig-url")
for kind in http https socks; do
  settings+=("org.gnome.system.proxy.$kind host" "org.gnome.system.proxy.$kind port")
done
values() {
  local setting
  for setting in "${settings[@]}"; do
    # shellcheck disable=SC2086 # schema and key, two words
    echo "$setting = $(gsettings get $setting)"
  done
}

networksetup() { bash "$root/tools/stand_ins/networksetup" "$@" >/dev/null; }
connect() {
  networksetup -setwebproxy Ethernet 127.0.0.1 1081
  networksetup -setsecurewebproxy Ethernet 127.0.0.1 1081
  networksetup -setsocksfirewallproxy Ethernet 127.0.0.1 1080
}
disconnect() {
  networksetup -setwebproxystate Ethernet off
  networksetup -setsecurewebproxystate Ethernet off
  networksetup -setsocksfirewallproxystate Ethernet off
}
connect_and_disconnect() { connect && disconnect; }
nothing() { :; }

# name | the desktop's settings before the demo (SCHEMA KEY=VALUE;…) | what the application does
cases=(
  "defaults, connected and disconnected||connect_and_disconnect"
  "defaults, killed while connected||connect"
  "the user's own proxy, connected and disconnected|org.gnome.system.proxy mode='auto';org.gnome.system.proxy autoconfig-url='http://wpad/wpad.dat';org.gnome.system.proxy.http host='proxy.lan';org.gnome.system.proxy.http port=3128|connect_and_disconnect"
  "the user's own proxy, killed while connected|org.gnome.system.proxy mode='manual';org.gnome.system.proxy.socks host='socks.lan';org.gnome.system.proxy.socks port=1080|connect"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name before action <<<"$entry"
  rm -rf "$work/db" "$work/state" "$work/noted"
  mkdir -p "$work/db" "$work/state/networksetup"
  echo Ethernet >"$work/state/networksetup/services"
  printf '%s\n' org.gnome.system.proxy org.gnome.system.proxy.http >"$work/db/schemas"
  IFS=';' read -ra planted <<<"$before"
  for setting in "${planted[@]}"; do
    echo "${setting#*=}" >"$work/db/${setting%%=*}"
  done
  expected=$(values)

  note_desktop_proxy "$work/noted"
  "$action"
  [ "$(values)" != "$expected" ] || fail "$name: the application changed nothing, so the case shows nothing"
  restore_desktop_proxy "$work/noted"
  [ "$(values)" = "$expected" ] || fail "$name: after the demo the desktop has
$(values)
instead of
$expected"
done

# Settings the application left as they were are not written.
rm -rf "$work/db" && mkdir -p "$work/db"
echo org.gnome.system.proxy >"$work/db/schemas"
note_desktop_proxy "$work/noted"
restore_desktop_proxy "$work/noted"
[ ! -e "$work/db/writes" ] || fail "unchanged settings were written: $(cat "$work/db/writes")"

# A desktop without proxy settings: nothing is noted, nothing is written, nothing fails.
rm -rf "$work/db" "$work/noted" && mkdir -p "$work/db"
note_desktop_proxy "$work/noted"
[ ! -s "$work/noted" ] || fail "settings noted on a desktop without them: $(cat "$work/noted")"
restore_desktop_proxy "$work/noted"
[ ! -e "$work/db/writes" ] || fail "settings written on a desktop without them: $(cat "$work/db/writes")"

finish
