#!/bin/sh
# Installs what Quorlet needs, makes a release build that talks to the loopback stand-in of the
# callsign site, and runs every benchmark once. Prints every figure and message the benchmarks
# report (their whole output stays in build-bench/bench.log) and CTest's summary, and exits
# non-zero when a benchmark fails. Options go to ctest:  scripts/bench.sh -R bench_site
set -eu
cd "$(dirname "$0")/.."
./scripts/setup-debian.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORLET_SITE_BASE_ADDRESS=https://127.0.0.1:47443 -DQUORLET_EXTRA_CA_FILE="$PWD/tests/site/data/ca.pem" \
    -DQUORLET_HAMQTH_ADDRESS=https://127.0.0.1:47444/xml.php -DQUORLET_QRZXML_ADDRESS=https://127.0.0.1:47445/xml/current/ \
    >/dev/null
cmake --build build-bench
log=build-bench/bench.log
status=0
ctest --test-dir build-bench --label-regex bench --verbose "$@" >"$log" 2>&1 || status=$?
# QtTest's messages (benchmark results with their "per iteration" lines, qInfo figures, warnings,
# failures, skips) without its PASS lines and CTest's set-up chatter; then CTest's verdict.
grep -E '^[0-9]+: (RESULT|QINFO|QWARN|QDEBUG|QCRITICAL|QFATAL|QSYSTEM|FAIL!|XFAIL|XPASS|SKIP|BPASS|BFAIL|Totals|   Loc:)|per iteration' "$log" || true
sed -n '/tests passed,\|tests failed/,$p' "$log"
[ "$status" -eq 0 ] || echo "bench.sh: a benchmark failed (ctest exit status $status); see $log" >&2
exit "$status"
