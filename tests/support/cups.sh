#!/bin/sh
# cups.sh start <dir> <queue>[:held|:refusing|:default]...  |  cups.sh stop <dir>
#
# A private CUPS scheduler for the tests that print: it keeps everything in <dir>, listens only on
# <dir>/cups.sock, and runs as whoever starts it (no root needed). Tests reach it with
# CUPS_SERVER=<dir>/cups.sock; the system's scheduler, its printers and its default are never
# touched. Every queue prints to nowhere (/dev/null) through the cups-pdf PPD; a suffix makes it
#   :held      disabled, so jobs stay in <dir>/spool, where the tests read what the office sent
#   :refusing  rejecting every job
#   :default   the scheduler's default printer, so that the tests can see it stay what it was.
# Stop ends the scheduler; the next start begins from an empty <dir>.
set -eu
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd

usage() {
    echo "usage: $0 start <dir> <queue>[:held|:refusing|:default]... | $0 stop <dir>" >&2
    exit 2
}

[ $# -ge 2 ] || usage
action=$1 dir=$2
shift 2

stop() {
    if [ -f "$dir/cupsd.pid" ]; then
        kill "$(cat "$dir/cupsd.pid")" 2>/dev/null || true
        rm -f "$dir/cupsd.pid"
    fi
}

case "$action" in
start)
    stop
    rm -rf "$dir"
    mkdir -p "$dir/spool" "$dir/cache" "$dir/state" "$dir/log" "$dir/ppd"
    cat >"$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
    cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/spool
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
FileDevice Yes
Sandboxing Relaxed
CONF
    /usr/sbin/cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
    echo $! >"$dir/cupsd.pid"
    export CUPS_SERVER="$dir/cups.sock"
    i=0
    until [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ]; do
        i=$((i + 1))
        if [ $i -gt 100 ] || ! kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then
            echo "cupsd did not come up in $dir" >&2
            cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
            stop
            exit 1
        fi
        sleep 0.1
    done
    for queue_arg in "$@"; do
        queue=${queue_arg%%:*}
        lpadmin -p "$queue" -v file:///dev/null -E -P "$ppd"
        case "$queue_arg" in
        *:held) cupsdisable "$queue" ;;
        *:refusing) cupsreject "$queue" ;;
        *:default) lpadmin -d "$queue" ;;
        "$queue") ;;
        *) echo "$0: unknown kind of queue: $queue_arg" >&2; stop; exit 2 ;;
        esac
    done
    ;;
stop)
    stop
    ;;
*)
    usage
    ;;
esac
