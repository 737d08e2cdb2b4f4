#!/usr/bin/env bash
# tools/face-snapshot.sh OUT_DIR NAME [NAME=VALUE ...] [-- HOST OPTIONS]: runs quorvane-faceshot --host once,
# under a virtual display with a fresh HOME, so the amp-capture pedal's face writes OUT_DIR/NAME.png
# and quits. NAME=VALUE pairs go to the program's environment (the face's variables); what follows
# "--" goes to the host (--demo-library, --size WxH, --slot N=FILE, --set ID=value, ...).
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 OUT_DIR NAME [NAME=VALUE ...] [-- HOST OPTIONS]" >&2
    exit 2
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUORVANE_BUILD_DIR:-$here/build}
program=$build/bin/quorvane-faceshot

out=$1
name=$2
shift 2
pairs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    case "$1" in
        [A-Za-z_]*=*) pairs+=("$1") ;;
        *) echo "$0: not a NAME=VALUE pair: $1" >&2; exit 2 ;;
    esac
    shift
done
[ $# -gt 0 ] && shift
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [ ! -x "$program" ]; then
    echo "$0: no picture tool at $program (build the quorvane-faceshot target)" >&2
    exit 1
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-face-home-XXXXXX")
trap 'rm -rf "$home"' EXIT

env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    TOVREL_SNAPSHOT_DIR="$out" TOVREL_SNAPSHOT_NAME="$name" "${pairs[@]}" \
    timeout 30 xvfb-run -a -s "-screen 0 1280x1024x24" "$program" --host "$@"
