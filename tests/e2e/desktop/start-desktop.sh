#!/usr/bin/env bash
# A headless X11 desktop for the end-to-end tests: Xvfb, a D-Bus session bus, the accessibility bus
# with its registry (assistive technologies enabled before any application starts, since Qt reads the
# flag only at its start) and the openbox window manager (active-window hints and real focus changes).
#
#   start-desktop.sh run CMD [ARGS...]   start, run CMD inside, tear down, exit with CMD's status
#   start-desktop.sh start               start; prints the path of an env file to `source`
#   start-desktop.sh stop ENVFILE        stop what `start` started
#
# DESKTOP_GEOMETRY (default 1280x800x24) sets the screen.
set -euo pipefail

GEOMETRY=${DESKTOP_GEOMETRY:-1280x800x24}

log() { echo "[start-desktop] $*" >&2; }

wait_for() { # wait_for SECONDS DESCRIPTION COMMAND...
    local limit=$1 what=$2
    shift 2
    local deadline=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        if ((SECONDS > deadline)); then
            log "timed out after ${limit}s waiting for $what"
            return 1
        fi
        sleep 0.02
    done
}

start_all() {
    STATE_DIR=$(mktemp -d /tmp/tavlo-desktop.XXXXXX)
    export DESKTOP_STATE_DIR=$STATE_DIR
    # A private runtime folder keeps the accessibility bus socket away from any real session.
    mkdir -m 700 "$STATE_DIR/runtime"
    export XDG_RUNTIME_DIR=$STATE_DIR/runtime

    # -displayfd: the server picks a free display and writes its number once it accepts clients.
    Xvfb -displayfd 3 -screen 0 "$GEOMETRY" -nolisten tcp -noreset +extension XInputExtension \
        3>"$STATE_DIR/display" >"$STATE_DIR/xvfb.log" 2>&1 &
    echo $! >"$STATE_DIR/xvfb.pid"
    wait_for 10 "the X display" test -s "$STATE_DIR/display"
    export DISPLAY=":$(tr -d '\n' <"$STATE_DIR/display")"

    local out
    out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --address="unix:tmpdir=$STATE_DIR" \
        2>"$STATE_DIR/dbus.log")
    DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
    export DBUS_SESSION_BUS_ADDRESS
    echo "$out" | sed -n 2p >"$STATE_DIR/dbus.pid"

    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$STATE_DIR/atspi.log" 2>&1 &
    echo $! >"$STATE_DIR/atspi-launcher.pid"
    wait_for 10 "org.a11y.Bus" dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress
    local a11y
    a11y=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress |
        tr -d ' ')
    # A call to the registry starts it now rather than on the first client's call.
    wait_for 10 "the accessibility registry" dbus-send --bus="$a11y" --print-reply \
        --dest=org.a11y.atspi.Registry /org/a11y/atspi/accessible/root \
        org.freedesktop.DBus.Properties.Get string:org.a11y.atspi.Accessible string:Name
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
        string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

    openbox --sm-disable >"$STATE_DIR/openbox.log" 2>&1 &
    echo $! >"$STATE_DIR/openbox.pid"
    wait_for 10 "the window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

    cat >"$STATE_DIR/env" <<ENV
export DISPLAY='$DISPLAY'
export DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS'
export DESKTOP_STATE_DIR='$STATE_DIR'
export XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR'
ENV
    log "desktop $DISPLAY ready"
}

stop_all() {
    local dir=$1 name
    for name in openbox atspi-launcher dbus xvfb; do # reverse order of start
        [[ -s "$dir/$name.pid" ]] && kill "$(cat "$dir/$name.pid")" 2>/dev/null || true
    done
    sleep 0.2
    for name in openbox atspi-launcher dbus xvfb; do
        [[ -s "$dir/$name.pid" ]] && kill -9 "$(cat "$dir/$name.pid")" 2>/dev/null || true
    done
    rm -rf "$dir"
}

case "${1:-}" in
start)
    start_all
    echo "$STATE_DIR/env"
    ;;
stop)
    [[ -n "${2:-}" ]] || { echo "usage: $0 stop ENVFILE" >&2; exit 2; }
    stop_all "$(dirname "$2")"
    ;;
run)
    shift
    [[ $# -gt 0 ]] || { echo "usage: $0 run CMD [ARGS...]" >&2; exit 2; }
    start_all
    trap 'stop_all "$STATE_DIR"' EXIT
    set +e
    "$@"
    exit $?
    ;;
*)
    sed -n '2,9p' "$0" >&2
    exit 2
    ;;
esac
