#!/usr/bin/env bash
# A demo whose application was killed with the kill switch's rules loaded keeps the marks of
# those rules (with the run of the system they name, and the kill switch's setting) for the next
# demo, and nothing else of its settings; a demo whose application released them keeps nothing,
# not even an empty folder. The next demo starts from the marks once, and they are gone from where
# they were kept, folder and all.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velmorand-demo-rules-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state
source "$root/scripts/lib/demo_rules_left.sh"
kept_folder=$(dirname "$demo_rules_left_file")

source "$root/tests/scripts/failures.sh"

# name | the settings file at the demo's end | what the next demo's settings start with ("" for none)
cases=(
  'block loaded|{"killSwitchRulesLoaded": true, "killSwitchRulesBoot": "b007", "killSwitchEnabled": true, "activeDomainIndex": 2}|{"killSwitchRulesLoaded": true, "killSwitchRulesBoot": "b007", "killSwitchEnabled": true}'
  'exemption alone loaded, switch off|{"splitTunnelRulesLoaded": true, "killSwitchEnabled": false, "splitTunnelApps": ["/opt/a"]}|{"splitTunnelRulesLoaded": true, "killSwitchEnabled": false}'
  'released before the end|{"killSwitchEnabled": true, "activeDomainIndex": 0}|'
  'a mark that is not true|{"killSwitchRulesLoaded": "yes"}|'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name settings expected <<<"$entry"
  rm -rf "$work/state" "$work/end" "$work/next"
  mkdir -p "$work/end"
  printf '%s' "$settings" >"$work/end/settings.json"
  keep_demo_rules_left "$work/end/settings.json"
  if [ -z "$expected" ]; then
    [ ! -e "$kept_folder" ] || fail "$name: the demo left $kept_folder with nothing to keep"
  fi
  carry_demo_rules_left "$work/next" >/dev/null
  [ ! -e "$kept_folder" ] || fail "$name: $kept_folder is still there after the next demo took what it kept"
  if [ -z "$expected" ]; then
    [ ! -e "$work/next/settings.json" ] || fail "$name: the next demo starts with $(cat "$work/next/settings.json")"
  else
    same=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1])) == json.loads(sys.argv[2]))' \
      "$work/next/settings.json" "$expected" 2>&1) || true
    [ "$same" = True ] || fail "$name: the next demo starts with $(cat "$work/next/settings.json" 2>&1), not $expected"
  fi
  [ ! -e "$demo_rules_left_file" ] || fail "$name: the marks are still kept after the next demo took them"
done

# No settings file at all (the application never started): nothing is kept, nothing fails.
rm -rf "$work/state" "$work/next"
keep_demo_rules_left "$work/none/settings.json"
[ ! -e "$kept_folder" ] || fail "nothing kept without a settings file"

# The empty folder an earlier demo left goes when the next one starts.
mkdir -p "$kept_folder"
carry_demo_rules_left "$work/next" >/dev/null
[ ! -e "$kept_folder" ] || fail "the empty folder an earlier demo left is still there"
[ ! -e "$work/next/settings.json" ] || fail "an empty folder gave the next demo settings"

finish
