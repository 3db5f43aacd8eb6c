# Sourced by the demo. While connected, the demo's application points the desktop's proxy
# settings (GNOME's, through gsettings, which the networksetup stand-in sets) at its own ports.
# Disconnecting turns them off rather than back to what they were, and an application killed
# while connected leaves them pointing at a proxy that no longer runs. So the demo notes them
# before its application starts and, when it ends, puts back each one it finds changed.

# Schema and key of each setting the stand-in sets.
desktop_proxy_settings=(
  "org.gnome.system.proxy mode"
  "org.gnome.system.proxy.http host" "org.gnome.system.proxy.http port"
  "org.gnome.system.proxy.https host" "org.gnome.system.proxy.https port"
  "org.gnome.system.proxy.socks host" "org.gnome.system.proxy.socks port"
)

# Whether the desktop has GNOME's proxy settings. gsettings writes its list a line at a time: the
# list is read whole before it is searched, as a search that stopped at the match would close the
# pipe on gsettings, which would die of it and fail the check under `pipefail`.
desktop_has_proxy_settings() {
  command -v gsettings >/dev/null 2>&1 || return 1
  local schemas
  schemas=$(gsettings list-schemas 2>/dev/null) || return 1
  grep -qx org.gnome.system.proxy <<<"$schemas"
}

# Notes the settings in FILE, one "SCHEMA KEY VALUE" a line; nothing where the desktop has none.
#
# Usage: note_desktop_proxy FILE
note_desktop_proxy() {
  desktop_has_proxy_settings || return 0
  local setting value
  for setting in "${desktop_proxy_settings[@]}"; do
    # shellcheck disable=SC2086 # schema and key, two words
    value=$(gsettings get $setting) || return 0
    echo "$setting $value"
  done >"$1"
}

# Puts back each setting FILE noted whose value has changed since.
#
# Usage: restore_desktop_proxy FILE
restore_desktop_proxy() {
  [ -s "$1" ] || return 0
  local schema key value
  while read -r schema key value; do
    [ "$(gsettings get "$schema" "$key" 2>/dev/null)" = "$value" ] && continue
    gsettings set "$schema" "$key" "$value" \
      || echo "The demo could not put back the desktop's proxy setting $schema $key ($value)." >&2
  done <"$1"
}
