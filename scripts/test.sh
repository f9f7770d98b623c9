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

echo "== Fuzzing (a few seconds each; scripts/fuzz.sh 180 for a longer run)"
bash scripts/fuzz.sh 3

echo "== Windows tests under Wine"
source scripts/wine-env.sh build/win
trap zemla_stop_wine EXIT
# A fresh server: the harness's local servers must not meet a registration
# that an earlier, broken run left behind.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
zemla_start_wine
# Wine's X11 driver now and then aborts a test process on an X error about a
# window already gone ("BadWindow" in X_ChangeProperty) while test windows
# come and go; such a process gets one more run. A test that fails twice
# fails the run.
ctest --test-dir build/win --output-on-failure --repeat until-pass:2

echo "== The run command as the README gives it, in fresh prefixes and in the tests' own"
bash tests/app/run_command_test.sh 1 3

echo "== The setup program: built and signed, then installed and removed in a fresh prefix"
# A throw-away certificate: the packages are signed as a release is, and
# their signatures checked.
mkdir -p build/sign
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Zemla Pop-Ups test signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout build/sign/key.pem -out build/sign/cert.pem 2>/dev/null
export ZEMLA_SIGN_CERT=$root/build/sign/cert.pem ZEMLA_SIGN_KEY=$root/build/sign/key.pem
bash scripts/package.sh
bash tests/package/signature_test.sh
bash tests/package/install_test.sh
bash tests/package/msi_test.sh
