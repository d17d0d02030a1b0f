#!/usr/bin/env bash
# Makes throw-away development signing certificates:
#   root.pem    a self-signed root CA (put it in the anchor store, BM_CODESIGN_ANCHORS)
#   chain.pem   the signing leaf, then the intermediate CA that issued it
#   leaf.key    the leaf's private key
# The intermediate carries the developer CA marker 1.2.840.113635.100.6.2.6, the leaf the
# application marker 1.2.840.113635.100.6.1.13, the code-signing key usage and OU=<team>.
# The CA keys are thrown away. Does nothing when OUTDIR already holds the three files.
#
# Usage: make-dev-certs.sh OUTDIR [OU]     (OU defaults to Q8H2K6N4R0)
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ -z "$1" ]; then
    echo "usage: $(basename "$0") OUTDIR [OU]" >&2
    exit 2
fi
outdir=$1
ou=${2:-Q8H2K6N4R0}
case $ou in
    *[!A-Za-z0-9._-]*|'') echo "$(basename "$0"): OU must be letters, digits, '.', '_' or '-'" >&2; exit 2 ;;
esac

if [ -f "$outdir/root.pem" ] && [ -f "$outdir/chain.pem" ] && [ -f "$outdir/leaf.key" ]; then
    exit 0
fi

mkdir -p "$outdir"
work=$(mktemp -d "$outdir/.devcerts.XXXXXX")
trap 'rm -rf "$work"' EXIT
umask 077

days=3650
cat >"$work/openssl.cnf" <<CNF
[req]
distinguished_name = dn
[dn]

[root]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[intermediate]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
1.2.840.113635.100.6.2.6 = ASN1:NULL

[leaf]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
1.2.840.113635.100.6.1.13 = ASN1:NULL
CNF

# openssl chatters on standard error even when all is well; show it only when a step fails.
run() {
    if ! "$@" 2>"$work/log"; then
        cat "$work/log" >&2
        echo "$(basename "$0"): failed: $*" >&2
        exit 1
    fi
}
key() { run openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1"; }
serial() { echo "0x$(openssl rand -hex 16)"; }
org="/O=Brindlemesh Development"

key "$work/root.key"
run openssl req -new -x509 -config "$work/openssl.cnf" -extensions root -sha256 -days "$days" \
    -key "$work/root.key" -set_serial "$(serial)" -subj "$org/CN=Brindlemesh Development Root CA" \
    -out "$work/root.pem"

key "$work/intermediate.key"
run openssl req -new -config "$work/openssl.cnf" -key "$work/intermediate.key" \
    -subj "$org/CN=Brindlemesh Development Signing CA" -out "$work/intermediate.csr"
run openssl x509 -req -in "$work/intermediate.csr" -sha256 -days "$days" -set_serial "$(serial)" \
    -CA "$work/root.pem" -CAkey "$work/root.key" \
    -extfile "$work/openssl.cnf" -extensions intermediate -out "$work/intermediate.pem"

key "$work/leaf.key"
run openssl req -new -config "$work/openssl.cnf" -key "$work/leaf.key" \
    -subj "$org/OU=$ou/CN=Brindlemesh Development Signing ($ou)" -out "$work/leaf.csr"
run openssl x509 -req -in "$work/leaf.csr" -sha256 -days "$days" -set_serial "$(serial)" \
    -CA "$work/intermediate.pem" -CAkey "$work/intermediate.key" \
    -extfile "$work/openssl.cnf" -extensions leaf -out "$work/leaf.pem"

cat "$work/leaf.pem" "$work/intermediate.pem" >"$work/chain.pem"
chmod 644 "$work/root.pem" "$work/chain.pem"
chmod 600 "$work/leaf.key"
# The key last: the three files only count as made once leaf.key is there.
mv "$work/root.pem" "$outdir/root.pem"
mv "$work/chain.pem" "$outdir/chain.pem"
mv "$work/leaf.key" "$outdir/leaf.key"
