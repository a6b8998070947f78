#!/bin/sh
# xvfb.sh start|stop <display> <pidfile> — a private X server for the tests that need one.
set -eu
action=$1 display=$2 pidfile=$3
case "$action" in
start)
    if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
        exit 0
    fi
    Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    echo $! >"$pidfile"
    # Ready when a client can connect.
    i=0
    while ! xdpyinfo -display "$display" >/dev/null 2>&1; do
        i=$((i + 1))
        if [ $i -gt 100 ]; then
            echo "Xvfb did not come up on $display" >&2
            exit 1
        fi
        sleep 0.1
    done
    ;;
stop)
    if [ -f "$pidfile" ]; then
        kill "$(cat "$pidfile")" 2>/dev/null || true
        rm -f "$pidfile"
    fi
    ;;
*)
    echo "usage: $0 start|stop <display> <pidfile>" >&2
    exit 2
    ;;
esac
