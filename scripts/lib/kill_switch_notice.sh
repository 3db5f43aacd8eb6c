# Sourced by the demo.

# The line the demo says when the application's kill switch cannot load its rules from where the
# checkout lies, and nothing when it can. The application's root side runs only tools that root
# alone can change, and every folder above them counts: a clone below /tmp (or below any folder
# another user can write, or one that is not root's) cannot load the kill switch's rules. The
# advice is the one the application gives on its dashboard: every folder above root's, that only
# root can write.

say_kill_switch_cannot_work() {
  echo "The kill switch cannot work from where this checkout lies ($1): to use it, clone the project where every folder above it is root's and only root can write it (not below /tmp or /var/tmp, which anyone can write)."
}

# Before the build: the checkout's folder and every folder above it, judged as the root side
# judges the folders above its tools, so that a user hears it at once rather than minutes later.
#
# Usage: checkout_kill_switch_notice CHECKOUT_DIR
checkout_kill_switch_notice() {
  local at owner mode
  at=$(cd "$1" && pwd -P)
  while :; do
    read -r owner mode < <(stat -c '%u %a' -- "$at") || { say_kill_switch_cannot_work "$at cannot be examined"; return 0; }
    if [ "$owner" != 0 ]; then
      say_kill_switch_cannot_work "$at belongs to user $owner, not root"
      return 0
    fi
    if (( 8#$mode & 8#022 )); then
      say_kill_switch_cannot_work "$at can be written by users other than root"
      return 0
    fi
    [ "$at" = / ] && return 0
    at=$(dirname -- "$at")
  done
}

# After the build: the program's own judgement, made on the stand-ins of the build in BIN_DIR (the
# folders the build made below the checkout count too).
#
# Usage: kill_switch_notice BIN_DIR
kill_switch_notice() {
  local why
  why=$("$1/velmorand-stand-in-service" --kill-switch-check)
  [ -z "$why" ] && return 0
  say_kill_switch_cannot_work "$why"
}
