#!/usr/bin/env bash
# One Wine session per ctest run, shared by the Windows tests: a fresh prefix in a temporary
# folder and a private Xvfb display, made once (about 12 s) by the setup fixture and removed by
# the cleanup fixture.
#   wine_session.sh setup STATE WINE WINESERVER
#   wine_session.sh run STATE PROGRAM [ARGS...]     (runs under a timeout, exit code passed on)
#   wine_session.sh cleanup STATE
# STATE is a folder of the build that remembers the session between the calls.
set -euo pipefail
command=$1
state=$2
shift 2

# Quiet, and never a dialog: no Mono or Gecko installers, no crash dialog, no desktop menus.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d"

load() {
    [[ -f "$state/env" ]] || { echo "wine_session: no session in $state (run the setup first)" >&2; exit 1; }
    # shellcheck disable=SC1091
    source "$state/env"
    export WINEPREFIX DISPLAY
}

case "$command" in
setup)
    wine=$1
    wineserver=$2
    [[ -f "$state/env" ]] && "$0" cleanup "$state" || true
    mkdir -p "$state"
    root=$(mktemp -d "${TMPDIR:-/tmp}/brumvex-wine-XXXXXX")
    log="$root/session.log"
    # Every process left running gets its output in the log, never ctest's pipes, which ctest
    # would otherwise wait on.
    exec 3>"$root/display"
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >>"$log" 2>&1 </dev/null &
    xvfb=$!
    exec 3>&-
    for _ in $(seq 100); do
        [[ -s "$root/display" ]] && break
        sleep 0.1
    done
    [[ -s "$root/display" ]] || { echo "wine_session: Xvfb did not start" >&2; cat "$log" >&2; exit 1; }
    WINEPREFIX="$root/prefix"
    DISPLAY=":$(head -n1 "$root/display")"
    export WINEPREFIX DISPLAY
    cat >"$state/env" <<END
root='$root'
wine='$wine'
wineserver='$wineserver'
xvfb=$xvfb
WINEPREFIX='$WINEPREFIX'
DISPLAY='$DISPLAY'
END
    # wineboot returns while the new prefix is still being written: a second update runs in the
    # background, rewriting system DLLs and the profile's folders. A program started then can load
    # a half-written DLL or find no temporary folder, so wait until every Wine process of the
    # prefix has ended and the server has saved the registry.
    mkdir -p "$WINEPREFIX"
    timeout -k 10 150 "$wine" wineboot -i >>"$log" 2>&1 </dev/null ||
        { echo "wine_session: wineboot failed" >&2; tail -n 20 "$log" >&2; exit 1; }
    timeout -k 10 120 "$wineserver" -w >>"$log" 2>&1 </dev/null ||
        { echo "wine_session: the prefix's first start did not settle" >&2; tail -n 20 "$log" >&2; exit 1; }
    [[ -f "$WINEPREFIX/system.reg" && -f "$WINEPREFIX/user.reg" ]] ||
        { echo "wine_session: wineboot left no registry in $WINEPREFIX" >&2; tail -n 20 "$log" >&2; exit 1; }
    # Then a persistent server: the tests' processes come and go without each starting one. The
    # prefix's services start here too, so that the first test does not wait for them.
    setsid "$wineserver" -p >>"$log" 2>&1 </dev/null ||
        { echo "wine_session: wineserver did not start" >&2; cat "$log" >&2; exit 1; }
    timeout -k 10 60 "$wine" wineboot >>"$log" 2>&1 </dev/null ||
        { echo "wine_session: the prefix did not start" >&2; tail -n 20 "$log" >&2; exit 1; }
    echo "Wine prefix $WINEPREFIX on display $DISPLAY"
    ;;
run)
    load
    program=$(realpath "$1")
    shift
    cd "$(dirname "$program")"
    # The test's own timeout stays below ctest's, so a hung program is ended here and reported.
    # Its output goes through a file: a Wine process it starts on the way (the desktop, a COM
    # server) outlives it, and would keep a pipe of ctest's open.
    output=$(mktemp "$root/output-XXXXXX")
    set +e
    timeout -k 10 "${BRUMVEX_WINE_TIMEOUT:-240}" "$wine" "$program" "$@" </dev/null >"$output" 2>&1
    status=$?
    set -e
    cat "$output"
    rm -f "$output"
    if [[ $status -eq 124 ]]; then
        echo "wine_session: $program timed out" >&2
    elif [[ $status -ne 0 ]]; then
        echo "wine_session: $program exited with status $status" >&2
    fi
    exit $status
    ;;
cleanup)
    if [[ -f "$state/env" ]]; then
        load
        WINEPREFIX="$WINEPREFIX" "$wineserver" -k >/dev/null 2>&1 || true
        kill "$xvfb" 2>/dev/null || true
        [[ -n "$root" && -d "$root" ]] && rm -rf "$root"
        rm -f "$state/env"
    fi
    ;;
*)
    echo "usage: wine_session.sh setup|run|cleanup STATE ..." >&2
    exit 2
    ;;
esac
