#!/usr/bin/env bash
# A node of the demo, for the test of its endings: listens on 127.0.0.1:PORT until stopped.
#
# Usage: demo-trojan-server.sh PORT PASSWORD CERTS_DIR WORK_DIR
set -euo pipefail
exec python3 "$(dirname "$(readlink -f "$0")")/listener.py" "$1" node
