#!/bin/sh
# Installs what Quorlet needs, makes a release build that talks to the loopback stand-in of the
# callsign site, and runs every benchmark once, printing their figures.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup-debian.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORLET_SITE_BASE_ADDRESS=https://127.0.0.1:47443 -DQUORLET_EXTRA_CA_FILE="$PWD/tests/site/data/ca.pem" \
    >/dev/null
cmake --build build-bench
ctest --test-dir build-bench --label-regex bench --verbose 2>&1 | grep -E "RESULT|msecs|per iteration|^[0-9]+: +[a-zA-Z ].* (ms|MiB)|Figures|ratio|Passed|Failed|median|p95"
