#!/bin/sh
# Installs what Quorlet needs, builds it with the sanitizers and warnings as errors, and runs
# every test.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup-debian.sh
# The test build talks to loopback stand-ins of the callsign site and the XML services, whose test CA it trusts.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORLET_SANITIZE=ON -DQUORLET_WERROR=ON \
    -DQUORLET_SITE_BASE_ADDRESS=https://127.0.0.1:47443 -DQUORLET_EXTRA_CA_FILE="$PWD/tests/site/data/ca.pem" \
    -DQUORLET_HAMQTH_ADDRESS=https://127.0.0.1:47444/xml.php -DQUORLET_QRZXML_ADDRESS=https://127.0.0.1:47445/xml/current/ \
    >/dev/null
cmake --build build
cd build
ctest --output-on-failure --parallel 2 --label-exclude bench
