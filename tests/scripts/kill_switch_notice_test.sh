#!/usr/bin/env bash
# The demo's notice on the kill switch, before the build and after it: from a checkout in folders
# only root can write, it says nothing; from one where a folder above the build can be written by
# another user (a clone below /tmp) or is not root's, one line that the kill switch cannot work
# there, because of which folder, and what to do. Only root can make a folder only root can write: the build is arranged in a
# folder of root's on a file system of the test's own, in a mount namespace of its own.
#
# Usage: kill_switch_notice_test.sh BUILD_BIN_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ "${1:-}" != --in-namespace ]; then
  if [ "$(id -u)" != 0 ] || [ ! -d /mnt ]; then
    echo "skipped: needs root, to make folders only root can write, and /mnt to mount them on"
    exit 77
  fi
  exec unshare --mount --propagation private bash "$0" --in-namespace "$@"
fi
bin=$2
source "$root/scripts/lib/kill_switch_notice.sh"

# The file system hides this machine's /mnt from this namespace alone, and goes with it.
mount -t tmpfs -o mode=0755 velmorand-test /mnt
checkout=/mnt/checkout
build_bin=$checkout/build/bin
mkdir -p "$build_bin/resources/bin"
cp "$bin/resources/bin/pfctl" "$build_bin/resources/bin/"
# The program itself, seen at its place in the checkout, as it sees itself.
touch "$build_bin/velmorand-stand-in-service"
mount --bind "$bin/velmorand-stand-in-service" "$build_bin/velmorand-stand-in-service"

source "$root/tests/scripts/failures.sh"

# name | the checkout folder's mode | its owner | the reason the notice gives ("" for no notice)
cases=(
  'folders only root can write|0755|0|'
  'a folder others can write, as /tmp is|1777|0|/mnt/checkout can be written by users other than root'
  'a folder others can write, not sticky|0777|0|/mnt/checkout can be written by users other than root'
  'a folder its group can write|0775|0|/mnt/checkout can be written by users other than root'
  'a folder of another user|0755|4242|/mnt/checkout belongs to user 4242, not root'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name mode owner why <<<"$entry"
  chmod "$mode" "$checkout"
  chown "$owner" "$checkout"
  # Before the build from the checkout's folders, and after it from the program's own judgement.
  for when in "before the build" "after the build"; do
    if [ "$when" = "before the build" ]; then
      said=$(checkout_kill_switch_notice "$checkout" 2>&1) || fail "$name, $when: the notice failed: $said"
    else
      said=$(kill_switch_notice "$build_bin" 2>&1) || fail "$name, $when: the notice failed: $said"
    fi
    if [ -z "$why" ]; then
      [ -z "$said" ] || fail "$name, $when: the demo says: $said"
      continue
    fi
    [ "$(printf '%s\n' "$said" | wc -l)" = 1 ] || fail "$name, $when: not one line: $said"
    case "$said" in
      "The kill switch cannot work from where this checkout lies ($why): to use it, clone the project where every folder above it is root's and only root can write it (not below /tmp or /var/tmp"*) ;;
      *) fail "$name, $when: the demo says: $said" ;;
    esac
  done
done

finish
