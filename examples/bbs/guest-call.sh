#!/bin/sh
# guest-call.sh - a call with no BBS in front of the door: a telnet port of
# its own (socat, systemd socket activation) or a modem answered by mgetty.
#
#   guest-call.sh [REELVAULT-OPTION]...
#
# The door needs a drop file, so this writes a DOOR.SYS for one guest caller
# into a scratch directory of its own, runs the door on it through
# node-wrapper.sh with the options given (e.g. --line telnet), and removes
# the directory when the door has ended.
#
# Environment:
#   GUEST_NAME     the caller's name (default: GUEST CALLER)
#   GUEST_MINUTES  minutes for the call (default: 30)
#   GUEST_LEVEL    security level (default: 10)
#   GUEST_PORT     DOOR.SYS line 1 (default: COM1:, a remote call; the --line
#                  or --com option says where the caller really is; COM0:
#                  would make a local call that uses no line at all)
#   GUEST_SPEED    DOOR.SYS line 2 (default: 38400)
#   GUEST_NODE     the node number (default: 1)
#   GUEST_ANSI     GR for colour, NG for plain text (default: GR)
#   REELVAULT_DIR, REELVAULT_CFG, REELVAULT: as for node-wrapper.sh
set -eu

here=$(cd "$(dirname "$0")" && pwd)
REELVAULT_DIR=${REELVAULT_DIR:-$here}
export REELVAULT_DIR

name=${GUEST_NAME:-GUEST CALLER}
minutes=${GUEST_MINUTES:-30}
level=${GUEST_LEVEL:-10}
port=${GUEST_PORT:-COM1:}
speed=${GUEST_SPEED:-38400}
node=${GUEST_NODE:-1}
ansi=${GUEST_ANSI:-GR}
case $minutes in ''|*[!0-9]*) echo "guest-call.sh: GUEST_MINUTES must be a number" >&2; exit 2 ;; esac
case $ansi in GR) ansiflag=Y ;; *) ansi=NG ansiflag=N ;; esac

scratch=$(mktemp -d "${TMPDIR:-/tmp}/reelvault-call.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# socat ends this script with SIGTERM once the caller has gone, a modem's
# hang-up with SIGHUP: the shell acts on them once the door has ended (it
# has lost its caller too), so the directory still goes, after the door.
trap 'exit 143' TERM
trap 'exit 129' HUP
today=$(date +%m-%d-%y)
now=$(date +%H:%M)

# DOOR.SYS, 52 lines, CR LF.  The door writes it back at the end of the
# call; nobody reads it then, so it goes with the scratch directory.
for line in \
  "$port" "$speed" 8 "$node" "$speed" Y N N N "$name" \
  "" "" "" GUEST "$level" 1 "$today" $((minutes * 60)) "$minutes" "$ansi" \
  23 N 1 1 12-31-99 0 Z 0 0 0 \
  9999 01-01-70 "$scratch" "$scratch" SYSOP "$name" 00:00 Y "$ansiflag" Y \
  7 0 "$today" "$now" "$now" 999 0 0 0 "Guest call" \
  0 0
do
  printf '%s\r\n' "$line"
done >"$scratch/DOOR.SYS"

status=0
"$here/node-wrapper.sh" "$scratch/DOOR.SYS" "$@" || status=$?
exit "$status"
