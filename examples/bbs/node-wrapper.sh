#!/bin/sh
# node-wrapper.sh - start Reelvault for one node of a multi-node BBS.
#
#   node-wrapper.sh DROPFILE [REELVAULT-OPTION]...
#
# The first line of the door's configuration file names the drop file, and
# each node of a BBS writes its own.  This writes a configuration for the
# call, REELNODE.CFG beside the drop file: line 1 the drop file, lines 2 on
# from the door's REELVAULT.CFG.  Then it runs the door in the door's own
# directory (where HELP.INF, VOLUME, the catalogues and REEL_41.BAT are)
# with the options given, e.g. --line stdio.
#
# Environment:
#   REELVAULT_DIR  the door's directory (default: the one this script is in)
#   REELVAULT_CFG  the configuration to copy lines 2 on from
#                  (default: $REELVAULT_DIR/REELVAULT.CFG)
#   REELVAULT      the program (default: reelvault, searched in PATH)
#   REELVAULT_SPY  a directory where the door serves the sysop's screen
#                  and keyboard on a socket of its own for every call
#                  (--console socket:...), to watch with
#                  `reelvault --spy DIR` (default: $REELVAULT_DIR/spy when
#                  it exists).  It must be the door user's own and writable
#                  by no one else; otherwise the call runs unwatched.
#   REELVAULT_CONSOLE  a terminal to draw the sysop's screen on (--console);
#                  when unset, the first line of $REELVAULT_DIR/SYSOP.TTY if
#                  that file exists.  Used only when the door's user can
#                  open it, so that an unwatched call still runs.
#
# The door ends with exit status 0 for every end of a call; so does this.
set -eu

me=node-wrapper.sh
[ $# -ge 1 ] || { echo "usage: $me DROPFILE [REELVAULT-OPTION]..." >&2; exit 2; }
drop=$1
shift

dir=${REELVAULT_DIR:-$(cd "$(dirname "$0")" && pwd)}
template=${REELVAULT_CFG:-$dir/REELVAULT.CFG}
program=${REELVAULT:-reelvault}

[ -r "$template" ] || { echo "$me: cannot read $template" >&2; exit 1; }

# BBSes differ in the case of the names they write (door32.sys, DOOR32.SYS).
if [ ! -f "$drop" ]; then
  want=$(basename "$drop" | tr '[:lower:]' '[:upper:]')
  for f in "$(dirname "$drop")"/*; do
    [ -f "$f" ] || continue
    if [ "$(basename "$f" | tr '[:lower:]' '[:upper:]')" = "$want" ]; then
      drop=$f
      break
    fi
  done
fi
[ -f "$drop" ] || { echo "$me: no drop file $drop" >&2; exit 1; }

# An absolute path: the door runs in its own directory, not the node's.
case $drop in
  /*) ;;
  *) drop=$(cd "$(dirname "$drop")" && pwd)/$(basename "$drop") ;;
esac
config=$(dirname "$drop")/REELNODE.CFG
[ "$config" != "$template" ] || { echo "$me: $config is the template itself" >&2; exit 1; }

# Written whole, then moved into place, so no half-written file is read.
tmp=$config.$$
trap 'rm -f "$tmp"' EXIT
{ printf '%s\r\n' "$drop"; tail -n +2 "$template"; } >"$tmp"
mv -f "$tmp" "$config"
trap - EXIT

console=${REELVAULT_CONSOLE:-}
if [ -z "$console" ] && [ -r "$dir/SYSOP.TTY" ]; then
  console=$(head -n 1 "$dir/SYSOP.TTY")
fi
# Options given on the command line come later and win.
if [ -n "$console" ] && [ -c "$console" ] && [ -r "$console" ] && [ -w "$console" ]; then
  set -- --console "$console" "$@"
fi
spy=${REELVAULT_SPY:-$dir/spy}
if [ -d "$spy" ] && [ -O "$spy" ] && [ -z "$(find "$spy" -maxdepth 0 -perm /022)" ]; then
  socket=$spy/call-$$.sock  # $$ is the door's process: exec keeps it
  [ ${#socket} -lt 100 ] && set -- --console "socket:$socket" "$@"
fi

cd "$dir"
exec "$program" "$@" "$config"
