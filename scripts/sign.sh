#!/usr/bin/env bash
# Signs Windows files in place with Authenticode (osslsigncode), when a
# certificate is given; does nothing otherwise:
#   ZEMLA_SIGN_CERT  the certificate, PEM (with its chain, if any)
#   ZEMLA_SIGN_KEY   its private key, PEM
#   ZEMLA_SIGN_PASSFILE       (optional) a file holding the key's password
#   ZEMLA_SIGN_TIMESTAMP_URL  (optional) an RFC 3161 time-stamp server
# Without a time-stamp server the signature carries the commit's time
# (SOURCE_DATE_EPOCH), so that one commit signed with one key gives the same
# bytes. scripts/sign.sh FILE...
set -euo pipefail
[[ -n ${ZEMLA_SIGN_CERT:-} ]] || exit 0
[[ -n ${ZEMLA_SIGN_KEY:-} ]] || { echo "ZEMLA_SIGN_CERT is set but ZEMLA_SIGN_KEY is not" >&2; exit 1; }
options=(-certs "$ZEMLA_SIGN_CERT" -key "$ZEMLA_SIGN_KEY" -h sha256 -n "Zemla Pop-Ups")
[[ -n ${ZEMLA_SIGN_PASSFILE:-} ]] && options+=(-readpass "$ZEMLA_SIGN_PASSFILE")
if [[ -n ${ZEMLA_SIGN_TIMESTAMP_URL:-} ]]; then
  options+=(-ts "$ZEMLA_SIGN_TIMESTAMP_URL")
else
  options+=(-time "${SOURCE_DATE_EPOCH:-$(date +%s)}")
fi
for file in "$@"; do
  osslsigncode sign "${options[@]}" -in "$file" -out "$file.signed" >/dev/null
  mv -f "$file.signed" "$file"
done
