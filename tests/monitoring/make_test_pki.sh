#!/usr/bin/env bash
# The certificates the test broker uses, made for each run: a certificate
# authority and the broker's certificate for 127.0.0.1 and localhost, a
# certificate for another name from the same authority, and a second
# authority that signed none of them.
#
# usage: make_test_pki.sh FOLDER
set -euo pipefail
cd "$1"

key() { openssl ecparam -name prime256v1 -genkey -noout -out "$1" 2>/dev/null; }
authority() {
    key "$1.key"
    openssl req -x509 -new -key "$1.key" -subj "/CN=$2" -days 2 -out "$1.pem" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
}
server() {  # name, subject alternative names
    key "$1.key"
    openssl req -new -key "$1.key" -subj "/CN=Kestrane test broker" -out "$1.csr"
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$2" >"$1.ext"
    openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile "$1.ext" \
        -out "$1.pem" 2>/dev/null
}

authority ca "Kestrane test authority"
authority other-ca "Another authority"
server broker "IP:127.0.0.1,DNS:localhost"
server elsewhere "DNS:elsewhere.example"
chmod 600 ./*.key
