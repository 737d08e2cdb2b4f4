#!/usr/bin/env bash
# Quorvane on a Debian 12 machine: installs what is missing, builds, then starts the standalone
# program ("run") or runs every test ("test").
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUORVANE_BUILD_DIR:-$here/build}
jobs=${QUORVANE_JOBS:-$(nproc)}

packages=(
    build-essential cmake ninja-build pkg-config git
    juce-modules-source libasound2-dev libjack-jackd2-dev libcurl4-gnutls-dev libfreetype-dev libfontconfig1-dev
    libpng-dev libjpeg-dev zlib1g-dev libssl-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libxcomposite-dev
    libeigen3-dev nlohmann-json3-dev libfftw3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    fonts-dejavu-core fonts-dejavu-extra
)

# Only the tests need these: a JACK server of their own, and xwininfo to see the program's window.
test_packages=(jackd2 x11-utils)

install_missing() { # packages...
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure() { # folder, build type, extra cmake arguments...
    local folder=$1 type=$2
    shift 2
    cmake -G Ninja -S "$here" -B "$folder" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
}

timed() { # label, command...
    local label=$1 start=$SECONDS
    shift
    "$@"
    echo "== $label: $((SECONDS - start)) s wall"
}

build_program() {
    configure "$build" Release
    cmake --build "$build" -j "$jobs" --target Quorvane_Standalone
}

# The test command holds our code to its warnings.
build_all() {
    configure "$build" Release -DQUORVANE_WERROR=ON
    cmake --build "$build" -j "$jobs"
}

run_main_tests() {
    # A virtual display for the tests that open windows.
    xvfb-run -a -s "-screen 0 1920x1080x24" \
        ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 900
}

# The suites that guard memory and threads, again under the sanitizers, in trees that keep their
# asserts and line information: AddressSanitizer with UndefinedBehaviorSanitizer over the runtime,
# engine, board, board editor, amp-capture, platform, job, TONE3000 transport, TONE3000 session,
# standalone and reader fuzz suites (with the tools they run), and ThreadSanitizer over every test that starts threads
# (labelled "thread" where it is registered). Both run under a virtual display, as the editor's
# and the program's tests open windows.
asan_suites="harness_tests neural_tests engines_tests board_tests board_ui_tests galdris_ui_tests galdris_tests platform_tests tovrel_tests t3k_tests session_tests standalone_tests fuzz_tests"

suites_label() { # "a b c" -> ^(a|b|c)$
    echo "^($(echo "$1" | tr ' ' '|'))\$"
}

# Without -Werror: GCC's flow warnings misfire on instrumented code (buffer sizes, fences); the
# main tree holds the same sources to the warnings.
build_sanitized() { # folder, sanitizer, targets
    configure "$1" RelWithDebInfo -DQUORVANE_BUILD_BENCH=OFF -DQUORVANE_SANITIZE="$2" -DQUORVANE_WERROR=OFF
    # shellcheck disable=SC2086
    cmake --build "$1" -j "$jobs" --target $3
}

run_asan_tests() {
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$build-asan" -j "$jobs" --output-on-failure --timeout 900 \
        -L "$(suites_label "$asan_suites")"
}

run_tsan_tests() {
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/tsan.supp" \
        xvfb-run -a -s "-screen 0 1920x1080x24" \
        ctest --test-dir "$build-tsan" -j "$jobs" --output-on-failure --timeout 900 -L '^thread$'
}

run_program() {
    install_missing "${packages[@]}"
    timed "build" build_program
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "Quorvane needs a display to open its window, and none is set (DISPLAY is empty)."
        echo "Start it from a desktop session, or under a virtual display: xvfb-run $0 run"
        exit 1
    fi
    exec "$build/Quorvane_artefacts/Release/Standalone/Quorvane"
}

run_tests() {
    install_missing "${packages[@]}" "${test_packages[@]}"
    timed "build" build_all
    timed "tests" run_main_tests
    timed "address sanitizer build" build_sanitized "$build-asan" address "$asan_suites"
    timed "address sanitizer tests" run_asan_tests
    timed "thread sanitizer build" build_sanitized "$build-tsan" thread thread_tests
    timed "thread sanitizer tests" run_tsan_tests
}

case "${1:-}" in
    run) run_program ;;
    test) run_tests ;;
    *)
        echo "usage: $0 run | test"
        exit 2
        ;;
esac
