#!/usr/bin/env bash
# Installs what is missing, builds both trees and runs every test: the
# portable core natively (with sanitizers), then the Windows side under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh
bash scripts/build.sh all

echo "== Native tests"
ctest --test-dir build/native --output-on-failure -j2

echo "== Windows tests under Wine"
source scripts/wine-env.sh build/win
trap zemla_stop_wine EXIT
zemla_start_wine
ctest --test-dir build/win --output-on-failure
