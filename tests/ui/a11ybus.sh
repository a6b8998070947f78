#!/bin/sh
# a11ybus.sh start <dir>  |  a11ybus.sh stop <dir>
#
# A private accessibility bus for the tests, the way a desktop with a screen reader has one: a D-Bus
# session bus listening only on <dir>/bus, and at-spi2-core's bus launcher on it, which starts the
# accessibility bus and the AT-SPI registry. The runtime folder lies inside <dir>, and DISPLAY is
# not passed on, so neither the user's session nor the X display is touched. Tests reach it with
# DBUS_SESSION_BUS_ADDRESS=unix:path=<dir>/bus and XDG_RUNTIME_DIR=<dir>/run. Stop ends every
# daemon it started; the next start begins from an empty <dir>.
set -eu

usage() {
    echo "usage: $0 start <dir> | $0 stop <dir>" >&2
    exit 2
}

[ $# -eq 2 ] || usage
action=$1 dir=$2
. "$(dirname "$0")/../scripts/private-bus.sh"
LAUNCHER=/usr/libexec/at-spi-bus-launcher

stop() {
    # The launcher's own daemons first (the registry lives on its bus), then the launcher and the
    # session bus. The ids were noted at start; nothing else is ended.
    for name in registry a11ydbus launcher dbus; do
        if [ -f "$dir/$name.pid" ]; then
            pid=$(cat "$dir/$name.pid")
            kill "$pid" 2>/dev/null || true
            kill -CONT "$pid" 2>/dev/null || true
            rm -f "$dir/$name.pid"
        fi
    done
}

fail() {
    echo "$1 in $dir" >&2
    cat "$dir"/log/* >&2 2>/dev/null || true
    stop
    exit 1
}

# wait_for <what> <command...>: runs the command every 0.1 s until it succeeds; gives up after 10 s.
wait_for() {
    what=$1
    shift
    i=0
    until "$@" >/dev/null 2>&1; do
        i=$((i + 1))
        [ $i -le 100 ] || fail "$what did not come up"
        sleep 0.1
    done
}

bus_answers() {
    dbus-send --session --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.GetId
}

a11y_address() {
    reply=$(dbus-send --session --dest=org.a11y.Bus --print-reply=literal /org/a11y/bus org.a11y.Bus.GetAddress) &&
        echo "$reply" | sed -n 's/^ *//p' | head -n 1
}

registry_answers() {
    dbus-send --bus="$(a11y_address)" --dest=org.a11y.atspi.Registry --print-reply \
        /org/a11y/atspi/accessible/root org.freedesktop.DBus.Properties.Get \
        string:org.a11y.atspi.Accessible string:ChildCount
}

# pid_of_name <well-known name>: the process that owns the name on the accessibility bus.
pid_of_name() {
    dbus-send --bus="$(a11y_address)" --dest=org.freedesktop.DBus --print-reply=literal / \
        org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" | awk '{ print $2 }'
}

# child_of <pid> <command name>: the id of that child process of <pid>, if it runs.
child_of() {
    for child in $(pgrep -P "$1" 2>/dev/null); do
        if [ "$(cat "/proc/$child/comm" 2>/dev/null)" = "$2" ]; then
            echo "$child"
            return 0
        fi
    done
    return 1
}

case "$action" in
start)
    [ -x "$LAUNCHER" ] || { echo "$LAUNCHER is missing: install at-spi2-core" >&2; exit 1; }
    stop
    rm -rf "$dir"
    mkdir -p "$dir/run" "$dir/log" "$dir/home"
    chmod 700 "$dir/run"
    start_session_bus "$dir"
    export XDG_RUNTIME_DIR="$dir/run" HOME="$dir/home"
    unset DISPLAY WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS || true
    wait_for dbus-daemon bus_answers
    "$LAUNCHER" --launch-immediately --a11y=1 >"$dir/log/launcher.out" 2>&1 &
    echo $! >"$dir/launcher.pid"
    wait_for "the accessibility bus" a11y_address
    launcher=$(cat "$dir/launcher.pid")
    a11ydbus=$(child_of "$launcher" dbus-daemon) || fail "the accessibility bus daemon is missing"
    echo "$a11ydbus" >"$dir/a11ydbus.pid"
    # The registry is started on demand by the accessibility bus.
    wait_for "the AT-SPI registry" registry_answers
    # Started by that bus, so it is ours; it asks the bus for its id.
    registry=$(pid_of_name org.a11y.atspi.Registry)
    [ -n "$registry" ] || fail "the AT-SPI registry has no process id"
    echo "$registry" >"$dir/registry.pid"
    ;;
stop)
    stop
    ;;
*)
    usage
    ;;
esac
