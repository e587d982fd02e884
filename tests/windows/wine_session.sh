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

# Quiet, and never a dialog: no Mono or Gecko installers, no crash dialog.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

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
    # A persistent server: the tests' processes come and go without each starting one.
    mkdir -p "$WINEPREFIX"
    setsid "$wineserver" -p >>"$log" 2>&1 </dev/null ||
        { echo "wine_session: wineserver did not start" >&2; cat "$log" >&2; exit 1; }
    timeout -k 10 150 "$wine" wineboot -i >>"$log" 2>&1 </dev/null ||
        { echo "wine_session: wineboot failed" >&2; tail -n 20 "$log" >&2; exit 1; }
    echo "Wine prefix $WINEPREFIX on display $DISPLAY"
    ;;
run)
    load
    program=$(realpath "$1")
    shift
    cd "$(dirname "$program")"
    # The test's own timeout stays below ctest's, so a hung program is ended here and reported.
    set +e
    timeout -k 10 "${BRUMVEX_WINE_TIMEOUT:-240}" "$wine" "$program" "$@" </dev/null
    status=$?
    set -e
    [[ $status -eq 124 ]] && echo "wine_session: $program timed out" >&2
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
