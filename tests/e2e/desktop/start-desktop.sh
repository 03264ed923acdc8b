#!/usr/bin/env bash
# A headless X11 desktop for the end-to-end tests: Xvfb, a D-Bus session bus, the accessibility bus
# with its registry (assistive technologies enabled before any application starts, since Qt reads the
# flag only at its start) and a window manager (active-window hints and real focus changes).
#
#   start-desktop.sh [OPTIONS] run CMD [ARGS...]   start, run CMD inside, tear down, exit with CMD's status
#   start-desktop.sh [OPTIONS] start               start; prints the path of an env file to `source`
#   start-desktop.sh stop ENVFILE                  stop what `start` started
#
# Options (or the variables in brackets):
#   --wm openbox|xfwm4|kwin|mutter|none
#                                  the window manager, openbox by default [DESKTOP_WM]
#   --compositor none|picom        a compositing manager besides it, none by default [DESKTOP_COMPOSITOR]
#                                  (kwin and mutter composite by themselves)
# DESKTOP_GEOMETRY (default 1280x800x24) sets the screen.
set -euo pipefail

GEOMETRY=${DESKTOP_GEOMETRY:-1280x800x24}
WM=${DESKTOP_WM:-openbox}
COMPOSITOR=${DESKTOP_COMPOSITOR:-none}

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

start_x_server() {
    # -displayfd: the server picks a free display and writes its number once it accepts clients.
    Xvfb -displayfd 3 -screen 0 "$GEOMETRY" -nolisten tcp -noreset +extension XInputExtension \
        3>"$STATE_DIR/display" >"$STATE_DIR/xvfb.log" 2>&1 &
    echo $! >"$STATE_DIR/xvfb.pid"
    wait_for 10 "the X display" test -s "$STATE_DIR/display"
    export DISPLAY=":$(tr -d '\n' <"$STATE_DIR/display")"
}

start_window_manager() {
    case "$WM" in
    openbox) openbox --sm-disable >"$STATE_DIR/wm.log" 2>&1 & ;;
    xfwm4) xfwm4 --compositor=off --sm-client-disable >"$STATE_DIR/wm.log" 2>&1 & ;;
    # Without a session it has no decoration plugin to load and says so; it manages and composites.
    kwin) KWIN_COMPOSE=O2 kwin_x11 >"$STATE_DIR/wm.log" 2>&1 & ;;
    # GNOME's, as an X11 window and compositing manager (software rendering here).
    mutter) mutter --x11 --replace --sm-disable >"$STATE_DIR/wm.log" 2>&1 & ;;
    none) return 0 ;;
    *)
        log "unknown window manager '$WM'"
        return 1
        ;;
    esac
    echo $! >"$STATE_DIR/wm.pid"
    wait_for 20 "the window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}

start_compositor() {
    case "$COMPOSITOR" in
    none) return 0 ;;
    # The software renderer: the test screen has no graphics card.
    picom) picom --backend xrender --config /dev/null --write-pid-path "$STATE_DIR/compositor.ready" \
        >"$STATE_DIR/compositor.log" 2>&1 & ;;
    *)
        log "unknown compositor '$COMPOSITOR'"
        return 1
        ;;
    esac
    echo $! >"$STATE_DIR/compositor.pid"
    # It writes its pid file once it has taken the compositing selection.
    wait_for 10 "the compositor" test -s "$STATE_DIR/compositor.ready"
}

start_all() {
    STATE_DIR=$(mktemp -d /tmp/tavlo-desktop.XXXXXX)
    export DESKTOP_STATE_DIR=$STATE_DIR
    # A private runtime folder keeps the accessibility bus socket away from any real session.
    mkdir -m 700 "$STATE_DIR/runtime"
    export XDG_RUNTIME_DIR=$STATE_DIR/runtime

    start_x_server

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

    start_window_manager
    start_compositor

    cat >"$STATE_DIR/env" <<ENV
export DISPLAY='$DISPLAY'
export DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS'
export DESKTOP_STATE_DIR='$STATE_DIR'
export XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR'
ENV
    log "desktop $DISPLAY ready ($WM, compositor $COMPOSITOR)"
}

stop_all() {
    local dir=$1 name
    for name in compositor wm atspi-launcher dbus xvfb; do # reverse order of start
        [[ -s "$dir/$name.pid" ]] && kill "$(cat "$dir/$name.pid")" 2>/dev/null || true
    done
    sleep 0.2
    for name in compositor wm atspi-launcher dbus xvfb; do
        [[ -s "$dir/$name.pid" ]] && kill -9 "$(cat "$dir/$name.pid")" 2>/dev/null || true
    done
    rm -rf "$dir"
}

while [[ "${1:-}" == --* ]]; do
    case "$1" in
    --wm) WM=${2:?--wm needs a name} ;;
    --compositor) COMPOSITOR=${2:?--compositor needs a name} ;;
    *)
        echo "unknown option $1" >&2
        exit 2
        ;;
    esac
    shift 2
done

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
    sed -n '2,15p' "$0" >&2
    exit 2
    ;;
esac
