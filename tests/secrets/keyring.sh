#!/bin/sh
# keyring.sh start <dir>  |  keyring.sh stop <dir>
#
# A private desktop secret store for the tests: a D-Bus session bus listening only on <dir>/bus,
# and a GNOME keyring daemon on it with a login keyring unlocked by a throw-away password. HOME and
# the XDG folders the keyring uses all lie inside <dir>, so the user's own bus and keyrings are
# never touched. Tests reach it with DBUS_SESSION_BUS_ADDRESS=unix:path=<dir>/bus, HOME=<dir>/home,
# XDG_DATA_HOME=<dir>/home/.local/share, XDG_CONFIG_HOME=<dir>/home/.config and
# XDG_RUNTIME_DIR=<dir>/run. Stop ends both daemons; the next start begins from an empty <dir>.
set -eu

usage() {
    echo "usage: $0 start <dir> | $0 stop <dir>" >&2
    exit 2
}

[ $# -eq 2 ] || usage
action=$1 dir=$2
. "$(dirname "$0")/../scripts/private-bus.sh"

stop_pid() {
    if [ -f "$1" ]; then
        # A test cut short may have left the daemon stopped: it has to run to see the TERM.
        kill "$(cat "$1")" 2>/dev/null || true
        kill -CONT "$(cat "$1")" 2>/dev/null || true
        rm -f "$1"
    fi
}

stop() {
    stop_pid "$dir/keyring.pid"
    stop_pid "$dir/dbus.pid"
}

# wait_for <name> <pid file> <log> <command...>: runs the command every 0.1 s until it succeeds;
# gives up (stopping everything) after 10 s or when the daemon is gone.
wait_for() {
    name=$1 pidfile=$2 log=$3
    shift 3
    i=0
    until "$@"; do
        i=$((i + 1))
        if [ $i -gt 100 ] || ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then
            echo "$name did not come up in $dir" >&2
            cat "$log" >&2 || true
            stop
            exit 1
        fi
        sleep 0.1
    done
}

bus_answers() {
    dbus-send --session --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.GetId >/dev/null 2>&1
}

keyring_answers() {
    dbus-send --session --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.NameHasOwner \
        string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}

case "$action" in
start)
    stop
    rm -rf "$dir"
    mkdir -p "$dir/home/.local/share" "$dir/home/.config" "$dir/home/.cache" "$dir/run" "$dir/log"
    chmod 700 "$dir/run"
    start_session_bus "$dir"
    export HOME="$dir/home" XDG_DATA_HOME="$dir/home/.local/share" XDG_CONFIG_HOME="$dir/home/.config"
    export XDG_CACHE_HOME="$dir/home/.cache" XDG_RUNTIME_DIR="$dir/run"
    unset DISPLAY WAYLAND_DISPLAY || true
    wait_for dbus-daemon "$dir/dbus.pid" "$dir/log/dbus.out" bus_answers
    printf 'test-keyring-password' | gnome-keyring-daemon --foreground --unlock --components=secrets \
        --control-directory="$dir/run/keyring" >"$dir/log/keyring.out" 2>&1 &
    echo $! >"$dir/keyring.pid"
    wait_for gnome-keyring-daemon "$dir/keyring.pid" "$dir/log/keyring.out" keyring_answers
    ;;
stop)
    stop
    ;;
*)
    usage
    ;;
esac
