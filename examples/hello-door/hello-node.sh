#!/bin/sh
# hello-node.sh DROPFILE [OPTION]...: runs the hello door for one call of a
# BBS. Writes HELLO.CFG beside the drop file (line 1 the drop file's path,
# then the BBS's name, two names and the door's items), then runs the door
# in that directory with the options given.
#   HELLO_BBS    the BBS's name (default: My BBS)
#   HELLO_ITEMS  the door's items, line 5 (default: 30,NEWS.TXT)
#   HELLO_DOOR   the program (default: the one installed with this script,
#                else hello-door on the PATH)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
door=${HELLO_DOOR:-$here/../../bin/hello-door}
[ -x "$door" ] || door=hello-door
drop=${1:?usage: hello-node.sh DROPFILE [OPTION]...}
shift
case $drop in
  /*) ;;
  *) drop=$PWD/$drop ;;
esac
dir=$(dirname "$drop")
printf '%s\r\n%s\r\nSYSOP\r\nSAM\r\n%s\r\n' "$drop" "${HELLO_BBS:-My BBS}" \
  "${HELLO_ITEMS:-30,NEWS.TXT}" >"$dir/HELLO.CFG"
cd "$dir"
exec "$door" "$@" HELLO.CFG
