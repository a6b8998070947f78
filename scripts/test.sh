#!/bin/sh
# Installs what Quorlet needs, builds it with the sanitizers and warnings as errors, and runs
# every test.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORLET_SANITIZE=ON -DQUORLET_WERROR=ON >/dev/null
cmake --build build
cd build
ctest --output-on-failure --parallel 2 --label-exclude bench
