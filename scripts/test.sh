#!/usr/bin/env bash
# Runs every test: builds both configurations, runs the native tests (with
# ASan/UBSan), a bounded fuzz run, and the Windows tests under Wine.
set -euo pipefail
VV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$VV_ROOT"

scripts/install-deps.sh

echo "== native build"
cmake --preset native >/dev/null
cmake --build --preset native
echo "== native tests"
ctest --preset native

# Before the Windows run, so that ctest's summary closes the output.
echo "== fuzzing"
bash scripts/fuzz.sh

echo "== windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows
echo "== windows tests (Wine)"
. scripts/wine-env.sh
trap wine_stop EXIT
wine_start
ctest --preset windows
wine_stop
trap - EXIT

