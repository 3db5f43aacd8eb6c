# Sourced by the demo. Its settings are thrown away when it ends, but the kill switch's rules are
# the machine's: an application killed while they were loaded leaves them blocking this machine's
# traffic, and only the settings say so to the next launch, which takes them over or releases
# them. So a demo that ends with its rules still marked as loaded keeps those marks for the next
# demo, and nothing else of its settings; the folder that keeps them is there only while it does.

demo_rules_left_file=${XDG_STATE_HOME:-$HOME/.local/state}/velmorand-demo/rules-left.json

# Keeps the settings file's marks of loaded rules (with the run of the system the block's names,
# and the kill switch's setting, which decides between taking them over and releasing them) when
# any is set.
keep_demo_rules_left() {
  local settings=$1
  [ -f "$settings" ] || return 0
  python3 - "$settings" "$demo_rules_left_file" <<'EOF' || echo "The demo could not keep the marks of its loaded rules." >&2
import json, os, sys
settings, kept = sys.argv[1], sys.argv[2]
with open(settings, encoding="utf-8") as file:
    values = json.load(file)
marks = ("killSwitchRulesLoaded", "splitTunnelRulesLoaded")
if any(values.get(mark) is True for mark in marks):
    left = {key: values[key] for key in marks + ("killSwitchRulesBoot", "killSwitchEnabled") if key in values}
    os.makedirs(os.path.dirname(kept), exist_ok=True)
    with open(kept, "w", encoding="utf-8") as file:
        json.dump(left, file)
EOF
}

# Starts the settings folder with the marks a killed demo left, if there are any; they are the
# next demo's from then on, and the folder that kept them goes (an empty one an earlier demo left
# too).
carry_demo_rules_left() {
  local folder=$1
  if [ -f "$demo_rules_left_file" ]; then
    mkdir -p "$folder"
    mv "$demo_rules_left_file" "$folder/settings.json"
    echo "The last demo's application ended with the kill switch's rules loaded: this one takes them over or releases them."
  fi
  rmdir "$(dirname "$demo_rules_left_file")" 2>/dev/null || true
}
