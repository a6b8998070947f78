#!/bin/sh
# Installs what Quorlet needs, builds it and starts it.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup-debian.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORLET_BUILD_TESTS=OFF >/dev/null
cmake --build build-release
exec ./build-release/quorlet "$@"
