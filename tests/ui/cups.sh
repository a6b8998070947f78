#!/bin/sh
# cups.sh start|stop <dir> — a private CUPS scheduler listening on <dir>/cups.sock, with two
# queues that print to nowhere. Tests reach it with CUPS_SERVER=<dir>/cups.sock.
set -eu
action=$1 dir=$2
case "$action" in
start)
    if [ -f "$dir/cupsd.pid" ] && kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then
        exit 0
    fi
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
        if [ $i -gt 100 ]; then
            echo "cupsd did not come up in $dir" >&2
            cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 || true
            exit 1
        fi
        sleep 0.1
    done
    for queue in Alpha beta_queue; do
        lpadmin -p "$queue" -v file:///dev/null -E -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null
    done
    ;;
stop)
    if [ -f "$dir/cupsd.pid" ]; then
        kill "$(cat "$dir/cupsd.pid")" 2>/dev/null || true
        rm -f "$dir/cupsd.pid"
    fi
    ;;
*)
    echo "usage: $0 start|stop <dir>" >&2
    exit 2
    ;;
esac
