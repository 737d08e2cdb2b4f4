#!/usr/bin/env bash
# tools/board-snapshot.sh OUT_DIR [NAME=VALUE ...]: runs the built standalone program once,
# under a virtual display with a fresh HOME, so the board editor writes its picture into
# OUT_DIR and quits. Extra NAME=VALUE pairs are passed to the program's environment.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 OUT_DIR [NAME=VALUE ...]" >&2
    exit 2
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUORVANE_BUILD_DIR:-$here/build}
program=${QUORVANE_STANDALONE:-$build/Quorvane_artefacts/Release/Standalone/Quorvane}

out=$1
shift
for pair in "$@"; do
    case "$pair" in
        [A-Za-z_]*=*) ;;
        *) echo "$0: not a NAME=VALUE pair: $pair" >&2; exit 2 ;;
    esac
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [ ! -x "$program" ]; then
    echo "$0: no standalone program at $program (build the Quorvane_Standalone target)" >&2
    exit 1
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-snapshot-home-XXXXXX")
trap 'rm -rf "$home"' EXIT

env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    TOVREL_NO_UPDATE_CHECK=1 QUORVANE_BOARD_SNAPSHOT="$out" "$@" \
    timeout 30 xvfb-run -a -s "-screen 0 1920x1080x24" "$program"
