#!/bin/sh
# Builds the libFuzzer targets with clang under ASan and UBSan, and runs each for RUNS inputs
# (default one million) from a corpus seeded with the test fixtures. Exits non-zero when any target
# finds a crash, a leak, a time-out or a sanitizer report; the input is kept in build-fuzz/artifacts.
#   scripts/fuzz.sh [RUNS] [TARGET...]
set -eu
cd "$(dirname "$0")/.."
# RUNS may be left out: a first argument that is not a number is a target.
RUNS=1000000
case "${1:-}" in
'' | *[!0-9]*) ;;
*)
    RUNS=$1
    shift
    ;;
esac
./scripts/setup-debian.sh
# clang (with its libFuzzer runtime) is needed here only, so the build and test setup leaves it out.
if ! command -v clang++ >/dev/null; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    echo "Installing: clang"
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends clang
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DQUORLET_FUZZ=ON -DQUORLET_BUILD_TESTS=OFF >/dev/null
targets=${*:-$(cd build-fuzz && ls fuzz/*.seeds | sed 's|fuzz/||; s|\.seeds$||')}
# shellcheck disable=SC2086
cmake --build build-fuzz --target $targets
mkdir -p build-fuzz/artifacts
status=0
for t in $targets; do
    corpus=build-fuzz/corpus/$t
    mkdir -p "$corpus"
    seeds=$(grep -v '^$' "build-fuzz/fuzz/$t.seeds" || true)
    exe=$(find build-fuzz/fuzz -type f -name "$t" -perm -u+x | head -1)
    echo "== $t: $RUNS runs"
    start=$(date +%s)
    # shellcheck disable=SC2086
    # A smaller quarantine and no fill of fresh memory: with the defaults, page faults took most of the time.
    if ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:max_malloc_fill_size=0} QT_QPA_PLATFORM=offscreen "$exe" -runs="$RUNS" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix=build-fuzz/artifacts/"$t"- "$corpus" $seeds >build-fuzz/"$t".log 2>&1; then
        result=ok
    else
        result=FAILED
        status=1
    fi
    end=$(date +%s)
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' build-fuzz/"$t".log | grep -o '[0-9]*$' || echo "?")
    cov=$(grep -o 'cov: [0-9]*' build-fuzz/"$t".log | tail -1 || true)
    echo "$t: $result, $execs inputs in $((end - start)) s, $cov, corpus $(ls "$corpus" | wc -l) files (log: build-fuzz/$t.log)"
done
exit $status
