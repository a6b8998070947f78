#!/bin/sh
# cups.sh setup|cleanup — a running CUPS scheduler with the test queues:
#   quorlet-pdf   prints through cups-pdf (a real PDF printer),
#   quorlet-held  the same, but disabled: jobs stay in the spool, where the tests read what the
#                 office sent (cups-pdf's own output has fonts whose text cannot be extracted),
#   quorlet-refusing  takes no jobs at all.
# Starts cupsd when it is not running (a fresh CI machine runs nothing). Needs root, as lpadmin does.
set -eu
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd

running() { lpstat -r 2>/dev/null | grep -q "is running"; }

case "${1:-}" in
setup)
    if ! running; then
        /usr/sbin/cupsd
        i=0
        until running; do
            i=$((i + 1))
            if [ $i -gt 100 ]; then
                echo "cupsd did not come up" >&2
                exit 1
            fi
            sleep 0.1
        done
    fi
    for queue in quorlet-pdf quorlet-held quorlet-refusing; do
        lpadmin -p "$queue" -v cups-pdf:/ -E -P "$ppd"
    done
    cupsdisable quorlet-held
    cupsreject quorlet-refusing
    cancel -a quorlet-held 2>/dev/null || true
    # A system default printer, so that the tests can see it stay what it was.
    if lpstat -d 2>&1 | grep -q "no system default"; then
        lpadmin -d quorlet-pdf
    fi
    ;;
cleanup)
    cancel -a quorlet-held 2>/dev/null || true
    ;;
*)
    echo "usage: $0 setup|cleanup" >&2
    exit 2
    ;;
esac
