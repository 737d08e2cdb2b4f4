#!/usr/bin/env bash
# The built standalone program from the outside: without a display it says so and exits 1; on a
# 1366 x 768 screen its whole window, title bar included, is on the screen; stopped with Ctrl-C
# (SIGINT) it exits cleanly and leaves its audio log from the start line to "guard stopped".
# usage: standalone-smoke.sh <path to the Quorvane standalone program>
set -euo pipefail

program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# No X server on :55.
set +e
HOME="$work/nodisplay" DISPLAY=:55 TOVREL_NO_UPDATE_CHECK=1 "$program" >"$work/nodisplay.out" 2>&1
status=$?
set -e
[ "$status" -eq 1 ] || fail "without a display the program exited with $status, not 1: $(cat "$work/nodisplay.out")"
[ "$(wc -l <"$work/nodisplay.out")" -eq 1 ] || fail "without a display it printed more than one line: $(cat "$work/nodisplay.out")"
grep -q "needs a display" "$work/nodisplay.out" || fail "without a display it did not say so: $(cat "$work/nodisplay.out")"
echo "no display: one sentence, exit 1"

# A laptop-sized screen of our own.
export program work
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
    set -euo pipefail
    fail() { echo "FAIL: $*" >&2; exit 1; }
    HOME="$work/home" TOVREL_NO_UPDATE_CHECK=1 "$program" >"$work/run.out" 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 1 150); do
        window=$(xwininfo -root -tree 2>/dev/null | awk "/\"Quorvane\"/ { print \$1; exit }")
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its window: $(cat "$work/run.out")"
        sleep 0.1
    done
    [ -n "$window" ] || fail "no Quorvane window within 15 s"
    sleep 2 # a few seconds of running, with the guard checking
    info=$(xwininfo -id "$window")
    x=$(awk "/Absolute upper-left X/ { print \$4 }" <<<"$info")
    y=$(awk "/Absolute upper-left Y/ { print \$4 }" <<<"$info")
    w=$(awk "/Width:/ { print \$2 }" <<<"$info")
    h=$(awk "/Height:/ { print \$2 }" <<<"$info")
    echo "window ${w}x${h} at ${x},${y} on 1366x768"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1366 ] && [ $((y + h)) -le 768 ] \
        || fail "the window ${w}x${h}+${x}+${y} does not lie inside the 1366x768 screen"
    kill -INT "$pid"
    set +e
    wait "$pid"
    status=$?
    set -e
    [ "$status" -eq 0 ] || fail "after SIGINT the program exited with $status: $(tail -5 "$work/run.out")"
'

log="$work/home/.config/Tovrel/Logs/Quorvane/standalone-audio.log"
[ -f "$log" ] || fail "no audio log at $log"
tr -d '\r' <"$log" | sed 's/^[^ ]*  //' >"$work/messages"
head -1 "$work/messages" | grep -q '^guard started: Quorvane 1\.2\.13 | Linux | ' || fail "first line: $(head -1 "$work/messages")"
tail -2 "$work/messages" | head -1 | grep -q '^final summary: ' || fail "next to last line: $(tail -2 "$work/messages" | head -1)"
[ "$(tail -1 "$work/messages")" = "guard stopped" ] || fail "last line: $(tail -1 "$work/messages")"
echo "log: $(wc -l <"$work/messages") lines, from the start line to \"guard stopped\""
