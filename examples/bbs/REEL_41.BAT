#!/bin/sh
# REEL_41.BAT - the restore script Reelvault runs once a caller has asked
# for files.  Despite its DOS name it is a POSIX sh script: the door runs it
# through the command interpreter (/bin/sh unless COMSPEC names another) as
#
#   REEL_41.BAT PORT [VOLUME] NAME...
#
#   PORT     the caller's COM port number, 0 for a local call
#   VOLUME   the volume the caller asked for; absent when the door is set
#            not to ask for one (then set HAS_VOLUME=no below)
#   NAME...  the files wanted, as the caller typed them, or *.* for the
#            whole volume
#
# Each argument arrives exactly as typed, one argument each, whatever
# characters it holds.  This script only ever uses them quoted, never
# through eval or a command string.  Its output goes to the sysop's
# screen, not to the caller; the door waits until it has finished.

# --- settings ---------------------------------------------------------------
HAS_VOLUME=yes     # "no" when the configuration's second item is N
DEFAULT_VOLUME=1   # the volume restored from when none is given
TAPES=tapes        # directory of archive volumes, VOL<n>.tar
TAPE=              # a tape drive instead, e.g. /dev/nst0 (non-rewinding):
                   # volume n is then the n-th archive on the cartridge
DOWNLOAD=download  # where restored files are put
SEND_WITH_SZ=no    # "yes": send the restored files to the caller with sz
CALLER_DEVICE=     # the caller's serial device for sz; empty: COM n is
                   # /dev/ttyS(n-1), as the door takes it by default
# ----------------------------------------------------------------------------

set -u

say() { printf 'REEL_41: %s\n' "$*"; }

port=${1-0}
[ $# -gt 0 ] && shift
volume=$DEFAULT_VOLUME
if [ "$HAS_VOLUME" = yes ]; then
  volume=${1-}
  [ $# -gt 0 ] && shift
fi

# A volume names an archive: letters, digits, - and _ only.
case $volume in
  '' | *[!A-Za-z0-9_-]*) say "refused: no such volume \"$volume\""; exit 1 ;;
esac
if [ -n "$TAPE" ]; then
  case $volume in
    *[!0-9]* | 0*) say "refused: volume \"$volume\" is not a position on the tape"; exit 1 ;;
  esac
  command -v mt >/dev/null 2>&1 || { say "mt is not installed"; exit 1; }
else
  archive=$TAPES/VOL$volume.tar
  if [ ! -r "$archive" ]; then
    say "volume $volume: $archive is not there"
    exit 1
  fi
fi

# The archive of this volume, positioned at its start; tar reads it with
# the options given.
read_volume() {
  if [ -n "$TAPE" ]; then
    mt -f "$TAPE" rewind || return 1
    if [ "$volume" -gt 1 ]; then
      mt -f "$TAPE" fsf "$((volume - 1))" || return 1
    fi
    tar -f "$TAPE" "$@"
  else
    tar -f "$archive" "$@"
  fi
}

# A name must stay inside the download directory.
inside() {
  case $1 in
    '' | /* | \\* | ?:*) return 1 ;;
    .. | ../* | */.. | */../*) return 1 ;;
    *\\..* | *..\\*) return 1 ;;
  esac
  return 0
}

mkdir -p "$DOWNLOAD" || exit 1
restored=$(mktemp) || exit 1
trap 'rm -f "$restored"' EXIT

# GNU tar keeps members with ".." or a leading "/" from leaving -C itself;
# names are matched without regard to case, as DOS callers type them.
extract() {
  read_volume -x -v -C "$DOWNLOAD" --no-same-owner --no-same-permissions "$@" >>"$restored"
}

if [ $# -eq 0 ]; then
  say "nothing asked for from volume $volume"
  exit 0
fi

status=0
for name in "$@"; do
  if [ "$name" = '*.*' ]; then
    say "volume $volume: restoring all of it"
    extract || status=1
    continue
  fi
  if ! inside "$name"; then
    say "refused: \"$name\" would land outside $DOWNLOAD"
    status=1
    continue
  fi
  case $name in
    *[*?]*) match=--wildcards ;;
    *) match=--no-wildcards ;;
  esac
  if extract --ignore-case --no-anchored "$match" -- "$name"; then
    say "volume $volume: restored \"$name\""
  else
    say "volume $volume: \"$name\" not found"
    status=1
  fi
done

if [ "$SEND_WITH_SZ" = yes ] && [ "$port" != 0 ] && [ -s "$restored" ]; then
  device=${CALLER_DEVICE:-/dev/ttyS$((port - 1))}
  set --
  while IFS= read -r member; do
    [ -f "$DOWNLOAD/$member" ] && set -- "$@" "$DOWNLOAD/$member"
  done <"$restored"
  if [ $# -gt 0 ]; then
    say "sending $# file(s) to the caller on $device"
    sz -b -- "$@" <"$device" >"$device" || status=1
  fi
fi

exit "$status"
