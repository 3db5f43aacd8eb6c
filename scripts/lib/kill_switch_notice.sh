# Sourced by the demo.

# The line the demo says when the application's kill switch cannot load its rules from where the
# checkout lies, and nothing when it can. The application's root side runs only tools that root
# alone can change, and every folder above them counts: a clone below /tmp (or below any folder
# another user can write, or one that is not root's) cannot switch the kill switch on. The
# judgement is the program's own, made on the stand-ins of the build in BIN_DIR.
#
# Usage: kill_switch_notice BIN_DIR
kill_switch_notice() {
  local why
  why=$("$1/velmorand-stand-in-service" --kill-switch-check)
  [ -z "$why" ] && return 0
  echo "The kill switch cannot work from where this checkout lies ($why): to use it, clone the project below a folder only root can write."
}
